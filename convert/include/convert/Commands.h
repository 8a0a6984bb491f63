// The export, import and clearing commands, shared by the window and the converter.
#pragma once
#include <stdexcept>
#include <string>

#include "exchange/Exchange.h"
#include "store/CommandUi.h"
#include "store/DataModule.h"
#include "store/Table.h"

namespace convert {

// Rows the table presents (those that pass its filter), exactly the rows an export walk meets.
// A pending edit is stored first, as the walk would store it. DeskSunduk walks from the last row
// back and leaves the table on its first row.
int countRows(store::TDM& dm, store::Table& table);

// DeskSundukKD: silences the new-row and deletion handlers and the bound controls. Used as one
// pair around a whole command; BatchMode below makes sure the pair is closed on every way out.
void EnterBatchMode(store::TDM& dm);
void LeaveBatchMode(store::TDM& dm);

// Batch mode for the life of a command where the build has it.
class BatchMode {
public:
    explicit BatchMode(store::TDM& dm);
    ~BatchMode();  // leaves batch mode if still on; never throws
    BatchMode(const BatchMode&) = delete;
    BatchMode& operator=(const BatchMode&) = delete;
    void leave();  // leaves now, letting a failure of the bound controls pass on

private:
    store::TDM& dm_;
    bool on_ = false;
};

struct Outcome {
    int failedFiles = 0;   // file steps whose file could not be opened or created
    bool refused = false;  // stopped before any step (no folder given, or none to import from); nothing changed
    std::string notCompacted;  // why the store file was not compacted after the import succeeded
    exchange::Changes replacedEdits{};  // import: the desktop edits since the last exchange it replaced
    std::string backup;                 // import: the copy that holds the tables as they were
};

// An import that was rolled back; the message names the file and the record.
class ImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the eight handheld files into folder. A file that cannot be created, or a table with a
// row holding a value that does not fit its column (named with the table, ID and column), gets
// its error box, keeps what it held, and the command goes on. A table failure inside a callback
// passes on (no partial file is left).
Outcome ExportCommand(store::TDM& dm, const std::string& folder, store::CommandUi& ui);

// The window's question before an export that would write eight empty files (every table presents
// no row): those files empty the handheld at its next synchronisation. No is the default; true
// when the export may go on (the user said Yes, or there are rows to export).
bool ConfirmExportOfEmptyTables(store::TDM& dm, store::CommandUi& ui);

// Why an import from folder is refused before anything changes (no folder given, no such folder,
// none of the eight files in it); empty when it may go ahead.
std::string ImportFolderRefusal(const std::string& folder);

// Replaces the eight tables with the records of the files in folder, all or nothing. A folder that
// does not exist or holds none of the files is refused with one box. A missing or unopenable file
// gets its error box and leaves its table empty. A compaction that fails after the commit is a
// warning box after the final status text, not a failure. Anything raised while the files
// are read (a damaged file, a bad record) rolls every table back to what it held and throws
// ImportError; batch mode is left and the counters are primed in every case.
Outcome ImportCommand(store::TDM& dm, const std::string& folder, store::CommandUi& ui);

// Empties the eight tables after the confirmation (unless ask is false); false when the user
// said No. A compaction that fails afterwards is a warning box after the final status text.
// DeskSundukKD reopens the tables (counters 0); DeskSunduk keeps its counters.
bool ClearCommand(store::TDM& dm, store::CommandUi& ui, bool ask = true);

// DeskSundukKD: one deletion statement per table in one transaction, then the store is compacted
// without being let go and its tables opened again, which primes the counters. Returns why the
// file could not be compacted (the tables are empty either way), or the empty text.
std::string EmptyAllTables(store::TDM& dm);

}  // namespace convert
