/*
 * Takes a command line from its raw arguments to an exit status. The report and prices commands
 * are handed on before parsing; the rest becomes an Invocation, and run() resolves its table
 * names, picks the kind of store and its location, opens it in the mode the command needs, carries
 * the command out and closes the store. Listing backups and dry runs branch off before that
 * opening. StreamUi sends the commands' messages to the error stream, which leaves the output
 * stream to results. Exceptions that leave parsing or run() end in runConverter as status 2.
 */
#include "cli/Converter.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>

#include "Arguments.h"
#include "BackupCommands.h"
#include "FindCommand.h"
#include "backups/Backups.h"
#include "convert/Commands.h"
#include "convert/Preview.h"
#include "exchange/Exchange.h"
#include "cli/SheetCommands.h"
#include "cli/PricesCommand.h"
#include "cli/ReportCommand.h"
#include "sheets/TableDump.h"
#include "store/BuildTraits.h"
#include "store/DataModule.h"
#include "store/Errors.h"
#include "store/Schema.h"
#include "store/Store.h"

namespace cli {

// The extern declaration in the header gives this constant external linkage, which a const at
// namespace scope would not have by itself. The raw literal is printed exactly as it stands, line
// breaks included, and ends at the first closing parenthesis followed by a double quote, so the
// text must not hold that pair.
const char* const kConverterHelp =
    R"(Usage:
  desksunduk-convert import [--store FILE | --data-dir DIR] [--dry-run [--rows]] FOLDER
  desksunduk-convert export [--store FILE | --data-dir DIR] FOLDER
  desksunduk-convert clear  [--store FILE | --data-dir DIR]
  desksunduk-convert dump   [--store FILE | --data-dir DIR] [--format csv|excel-csv|xlsx] [--output FILE] TABLE
  desksunduk-convert load   [--store FILE | --data-dir DIR] [--replace] TABLE FILE
  desksunduk-convert report [--store FILE | --data-dir DIR] KIND [options]
                            [--format csv|pdf] [--output FILE]
  desksunduk-convert prices [--store FILE | --data-dir DIR] --percent P [options]
  desksunduk-convert backups [--store FILE | --data-dir DIR]
  desksunduk-convert restore [--store FILE | --data-dir DIR] [--dry-run [--rows]] NAME
  desksunduk-convert find   [--store FILE | --data-dir DIR] [--table TABLE] TEXT
  desksunduk-convert --help | --version

Converts between the desktop store of DeskSunduk and the eight handheld database files
ZN_Products.pdb ... ZN_Customers.pdb of a folder, with the same commands as the window.

Commands:
  import   replaces the eight tables with the records of the files in FOLDER, all or nothing:
           a missing file leaves its table empty; a damaged file or a bad record rolls every
           table back to what it held. A FOLDER that does not exist or holds none of the
           files is refused and nothing changes. When rows were edited on the computer
           since the last import or export, it says how many it replaced, per table, and
           the copy that keeps them (restore NAME brings them back); it still exits 0.
           --dry-run reads and checks the files exactly as import does and changes nothing:
           it prints per table how many rows the import would change, add, remove and keep
           ("Products: 3 changed, 1 added, 0 removed, 61 unchanged") and the rows edited on
           the computer since the last exchange; --rows adds each such row, a changed one as
           NAME: old → new per column (values as dump writes them). A file the import would
           refuse is refused with the same words and status.
           Each import also notes in the store, for every store and product whose stock it
           changed, the quantity before and after (report movement lists them); the newest
           1000 imports are kept.
  export   writes the eight files into FOLDER, replacing files of the same names (a
           symbolic link is followed and kept). A file the user may not write, or one that
           is no regular file, fails its step and stays as it was.
  clear    empties all eight tables (asks nothing).
  dump     prints the rows of TABLE as CSV to standard output. TABLE is one of Products,
           Categories, Currencies, StoresState, StoresList, ReqPos, Requests, Customers.
           --format excel-csv writes what a Russian-locale spreadsheet opens with a double
           click (UTF-8 with a byte-order mark, ';', CRLF, decimal comma, DD.MM.YYYY HH:MM:SS,
           Да/Нет; values with a comma quoted; a text starting with =, +, -, @, a tab or
           CR gets a leading apostrophe, so that no spreadsheet takes it for a formula);
           --format xlsx writes a workbook and needs --output FILE.
           --output FILE is written as export writes its files: whole or not at all, a
           symbolic link followed and kept; a folder, a pipe or device, a file the user may
           not write, and the store's own files (its journal too) are refused and kept.
           Example: desksunduk-convert dump --format xlsx --output products.xlsx Products
  load     reads FILE into TABLE, all or nothing: a CSV file, or the first sheet of an
           Excel (.xlsx) or LibreOffice (.ods) workbook, told by its content, not its name
           (any other file is refused, saying which formats are read). FILE is a regular
           file of at most 256 MiB (a full table of 65535 rows of 4 KiB each); a pipe or
           device is refused.
           The header names stored columns in any order and case; lookup columns, which a
           saved grid carries (Category1Name ...), and empty unnamed ones are passed over,
           and a file naming no stored column (in a keyed table: none besides ID) is
           refused. Keyed tables merge by ID (an existing ID updates the file's columns, a
           new one adds the row, an empty one takes the next ID); StoresState and ReqPos add
           every row. --replace empties the table first. A load that would leave more than
           65535 rows in the table (what a handheld file holds) is refused. Any dialect dump
           writes is read, and Windows-1251 files with ';' and decimal commas too; the text
           is UTF-8 or Windows-1251 as a whole, and a file mixing them is refused naming the
           line and byte. Values are taken as the window's grid takes them: reals the
           handheld holds (up to 3.4028235e38 either way, and nan as dump writes it; inf or
           1e39 are refused), texts without a NUL byte; booleans as 1/0, Да/Нет,
           ИСТИНА/ЛОЖЬ or TRUE/FALSE in any case. A workbook's cells are taken as they hold
           numbers, dates, booleans and texts. In a ';' CSV (excel-csv) the apostrophe that
           dump puts before a text starting with =, +, -, @, a tab or CR is taken away again.
           A bad value stops it with the file, line and column (in a workbook: the sheet
           and cell, B7), and nothing changes. It says which columns it took and passed
           over, then how many rows were updated and added.
           Example: desksunduk-convert load Products prices.csv
  prices   changes the prices of the products (or of one category) by a percentage, a
           sum, a multiple or a markup on the cost, rounded, optionally into another
           currency, and prints how many changed ('prices --help' says more).
           Example: desksunduk-convert prices --percent 7.5 --category-id 2 --round 99
  backups  lists the copies of the store, oldest first, one a line: the NAME, a tab, then
           the rows per table (Products=N Categories=N ...). import, clear, load, prices and
           restore copy the store into the folder Backups beside the store file (or beside
           the data folder), and onto the disk, before they change a row (load once FILE has
           been read and checked), named by date, time and command
           ("2026-12-20 14-05-09 import"). A command that fails or changes no row takes its
           copy away again. Stores side by side share Backups; each lists, restores and
           keeps only its own copies, the newest 20 (copies that do not name their store
           are those of Sundukon14.mdb, or of a data folder Data). A copy that cannot be
           made (a full disk) stops the command before anything changes.
  find     prints every cell whose text, as the window's grid shows it, holds TEXT, as CSV
           lines table,id,column,value under that header: the columns the grids show, names
           of lookups included, letters compared regardless of case and with ё read as е; the
           tables in the order of the window's tabs, or only TABLE with --table. The id is the
           row's ID, or in StoresState and ReqPos (which have none) the row's number in table
           order. Nothing found prints the header alone.
  restore  puts the store's copy NAME back in place of all eight tables, all or nothing,
           after copying the current state ("... restore"). A copy of another store, or
           one that cannot be read, is refused before anything is copied or changed. The
           stock history stays as it is and notes the restore like an import.
           --dry-run [--rows] prints what putting the copy back would change, as import's.

The sync cycle:
  The handheld is synced, import reads its files, prices and stock are edited here, export
  writes the files, the next sync puts them on the handheld. The store remembers its last
  import or export, so an import that comes before the export (it was forgotten, or the
  files were not installed) does not throw away the edits unnoticed: the window asks first,
  the converter says what it replaced and which copy keeps it. Check with import --dry-run.

Store:
  --store FILE     a DeskSundukKD store file (default: Sundukon14.mdb in the working folder)
  --data-dir DIR   a DeskSunduk data folder
  Only import and restore create a store that does not exist yet (empty). export, dump,
  find, load and clear need an existing store: a missing store file, data folder or table file
  is an error naming it (exit 2) and nothing is created. dump opens the store read-only and
  writes nothing, so it works on a read-only file. A DeskSunduk table file given as
  --store, or a DeskSundukKD store given as --data-dir, is refused and left as it is.

Output:
  The status texts and the error texts of the steps go to standard error, as the window
  shows them. dump writes CSV (RFC 4180, UTF-8, LF line ends): a header row of the stored
  column names in table order, then the rows in table order; integers in decimal; floats in
  the shortest form that reads back to the same double; booleans 0/1; date-times as
  YYYY-MM-DD HH:MM:SS; texts as stored, quoted when they hold a comma, quote, CR or LF
  (quotes doubled); empty values as empty fields.

Exit status:
  0  every step succeeded; a store file that could not be compacted afterwards (no room on
     the disk) is only a warning on standard error: the rows are all in it
  1  some file steps failed (their tables are empty, as in the window)
  2  nothing was changed: usage error, store refused, no files to import, import rolled
     back; or another error,
     which is written to standard error
)";

namespace {

// The converter's face: texts to standard error, questions answered No.
class StreamUi : public store::CommandUi {
public:
    // Only a reference to the stream is kept, so err must outlive this object.
    explicit StreamUi(std::ostream& err) : err_(err) {}
    void SetStatus(const std::string& text) override { err_ << text << '\n'; }
    // The title is dropped, since a stream has no place for it. A box with the yes/no flag is
    // answered IDNO without waiting for input, so a command that asks before going on gets a
    // refusal; any other box is answered IDOK.
    int MessageBox(const std::string& text, const std::string&, int flags) override {
        err_ << text << '\n';
        // The icon is compared under its mask, so the button bits in the same flags do not disturb
        // the test.
        if ((flags & store::MB_ICONMASK) == store::MB_ICONWARNING) warned = true;
        return (flags & store::MB_YESNO) ? store::IDNO : store::IDOK;
    }
    void MessageBeep(int) override {}
    void StepFailureReason(const std::string& reason) override {
        // The indent sets the reason under the status text it explains; an empty reason prints no
        // blank line.
        if (!reason.empty()) err_ << "  " << reason << '\n';
    }

    // Set by the first warning box and not cleared again; run() reads it after closing the store,
    // so as not to warn a second time about compaction.
    bool warned = false;

private:
    std::ostream& err_;
};

// Only an import (or putting a copy back) may make a store; the other commands read, merge into or
// empty one that must be there, and a dump only reads it.
store::OpenMode openModeOf(const std::string& command) {
    // Dry runs of these two commands do not come through here: dryRun() opens the store read-only
    // itself.
    if (command == "import" || command == "restore") return store::OpenMode::CreateIfMissing;
    if (command == "dump" || command == "find") return store::OpenMode::ReadOnly;
    // Left for export, clear and load, which have nothing to work on without a store.
    return store::OpenMode::MustExist;
}

// A refusal outranks failed files: a refused outcome gives 2 whatever its count says, and
// otherwise two failed files give 1 and none gives 0.
int statusOf(const convert::Outcome& o) {
    if (o.refused) return kExitError;
    return o.failedFiles > 0 ? kExitSomeFilesFailed : kExitOk;
}

// The desktop edits an import would replace, after its table lines.
void printEdits(store::TDM* dm, std::ostream& out) {
    // dm is null when an import was previewed without a store. The null test has to come first,
    // because the second test already reads through dm. Without a known exchange there is nothing
    // to compare with, so the line says that in place of a count.
    if (!dm || !exchange::exchangeKnown(dm->store().db(), dm->traits())) {
        out << "Desktop edits since the last exchange: no exchange known\n";
        return;
    }
    const exchange::Changes edits = exchange::desktopEdits(dm->store().db(), dm->traits());
    // The breakdown in parentheses appears only when something differs; with no edits the line
    // ends in a plain 0.
    out << "Desktop edits since the last exchange: " << exchange::totalDiffering(edits);
    if (exchange::totalDiffering(edits) > 0) out << " (" << exchange::editsByTable(edits, false) << ")";
    out << '\n';
}

// import or restore --dry-run: the store is opened for reading only, or not at all when an import
// would make it.
int dryRun(const Invocation& inv, const store::BuildTraits& traits, const std::string& location, std::ostream& out,
           std::ostream& err) {
    // Stays null only for an import whose store does not exist yet. A restore creates it in every
    // case, which is what lets the PreviewRestore call below dereference it.
    std::unique_ptr<store::TDM> dm;
    // With an error code, exists() returns false where it would otherwise throw, so a location
    // that cannot be examined is previewed like one without a store.
    std::error_code ec;
    if (inv.command == "restore" || std::filesystem::exists(location, ec)) {
        // Read-only mode together with OpenForReading, in place of DMCreate, keeps the preview
        // from being the thing that changes the store.
        dm = std::make_unique<store::TDM>(traits, store::makeStore(traits, location, store::OpenMode::ReadOnly));
        dm->OpenForReading();
        if (!dm->store().openingNote().empty()) err << kProgram << ": " << dm->store().openingNote() << '\n';
    }
    StreamUi ui(err);
    convert::Preview preview = inv.command == "import"
                                   ? convert::PreviewImport(dm.get(), traits, inv.operands[0], ui, inv.rows)
                                   : convert::PreviewRestore(*dm, inv.operands[0], inv.rows);
    // Nothing has gone to out yet, so a refused preview leaves the output empty; the unique_ptr
    // then releases the store if one was opened.
    if (preview.refused) return kExitError;
    out << exchange::describeChanges(preview.changes, inv.rows);
    // Only for import: a restore preview ends with the table lines.
    if (inv.command == "import") printEdits(dm.get(), out);
    // Closed explicitly, as run() does, so that a failure to close reaches the caller as an
    // exception.
    if (dm) dm->DMDestroy();
    // The same statuses a real import would give through statusOf(), so a script can test a dry
    // run in the same way.
    return preview.failedFiles > 0 ? kExitSomeFilesFailed : kExitOk;
}

// Relies on parseInvocation having checked inv: the operands are indexed below without a size
// test, operands[1] for load included. Names and the import folder are checked before a store is
// opened, so a mistyped table touches no data.
int run(const Invocation& inv, std::ostream& out, std::ostream& err) {
    // Set for dump and load, null for every other command. Only the last two branches of the
    // command chain below use it, and those are load and dump.
    const store::TableDef* dumped = nullptr;
    if (inv.command == "dump" || inv.command == "load") {
        dumped = store::findTable(inv.operands[0]);
        if (!dumped) throw UsageError{"unknown table " + inv.operands[0]};
    }
    // Left empty without --table, and passed to FindCommand that way to mean no restriction to one
    // table.
    std::optional<store::TableId> searched;
    if (inv.table) {
        const store::TableDef* def = store::findTable(*inv.table);
        if (!def) throw UsageError{"unknown table " + *inv.table};
        searched = def->id;
    }
    // The option itself decides the kind of store: --data-dir selects the Sunduk traits, while
    // --store or neither option selects KD. At most one of the two options is set here, since
    // parseInvocation refuses both together.
    const store::BuildTraits& traits = inv.dataDir ? store::BuildTraits::Sunduk() : store::BuildTraits::KD();
    std::string location = inv.dataDir ? *inv.dataDir : inv.storeFile.value_or(store::EmbeddedStore::kDefaultFile);
    if (inv.command == "backups") return printBackups(traits, location, out);  // the store may be in use
    // A refused import must not leave a new empty store behind either.
    if (inv.command == "import") {
        // Stands ahead of the dry-run branch, so a preview refuses a bad folder with the same text
        // and status as a real import. An empty string means that the folder is accepted.
        if (const std::string refusal = convert::ImportFolderRefusal(inv.operands[0]); !refusal.empty()) {
            err << refusal << '\n';
            return kExitError;
        }
    }
    // Must come before the store is opened below, where import and restore use the mode that may
    // create one. The flag can be set only for those two commands, which are the ones dryRun()
    // tells apart.
    if (inv.dryRun) return dryRun(inv, traits, location, out, err);
    // The TDM is a local object, so an exception from a command below still destroys it on the way
    // to runConverter.
    store::TDM dm(traits, store::makeStore(traits, location, openModeOf(inv.command)));
    if (inv.command == "dump" || inv.command == "find") dm.OpenForReading();  // issues no IDs
    else dm.DMCreate();
    // Printed before the command starts, so the note about opening comes ahead of the command's
    // own status texts on the error stream.
    if (!dm.store().openingNote().empty()) err << kProgram << ": " << dm.store().openingNote() << '\n';

    StreamUi ui(err);
    // Only import and export assign another value. The results of the other calls are not looked
    // at, so a failure there changes the exit status only by being thrown.
    int status = kExitOk;
    if (inv.command == "import") {
        // The outcome is kept because it serves twice: for the status and for the message about
        // replaced edits. That message does not touch the status, so an import that replaced three
        // edited rows with no failed file still gives 0.
        const convert::Outcome outcome = convert::ImportCommand(dm, inv.operands[0], ui);
        status = statusOf(outcome);
        // Scripts go on as ever; the user hears what went and where it is kept.
        if (exchange::totalDiffering(outcome.replacedEdits) > 0)
            err << kProgram << ": " << exchange::replacedEditsWarning(outcome.replacedEdits, outcome.backup) << '\n';
    }
    else if (inv.command == "export") status = statusOf(convert::ExportCommand(dm, inv.operands[0], ui));
    else if (inv.command == "clear") convert::ClearCommand(dm, ui, /*ask*/ false);
    else if (inv.command == "restore") backups::RestoreCommand(dm, inv.operands[0], ui);
    else if (inv.command == "find") FindCommand(dm, inv.operands[0], searched, out);
    else if (inv.command == "load") LoadCommand(dm, dumped->id, inv.operands[1], inv.replace, err);
    else DumpCommand(dm, dumped->id, sheets::sheetFormatNamed(inv.format.value_or("csv")).value(), inv.output, out);
    // Reached only when the command did not throw. A compaction failure is caught here and becomes
    // at most a warning, left out when a warning box has already been shown; any other failure to
    // close goes on to runConverter and gives status 2.
    try {
        dm.DMDestroy();  // here, not in the destructor, so that a failure to close is reported
    } catch (const store::CompactionError& e) {
        // The command's work is all in the store; only the space was not given back.
        if (!ui.warned) err << kProgram << ": файл базы данных не удалось сжать: " << e.what() << '\n';
    }
    // Still the command's own result: a compaction failure does not alter it, so an import with
    // one failed file gives 1 either way.
    return status;
}

}  // namespace

// Both special commands have to be recognised on the raw arguments, because parseInvocation knows
// neither their names nor their options and would refuse them. They are called outside the try
// block, so the handlers below do not cover them.
int runConverter(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (isReportCommand(args)) return runReportCommand(args, out, err);
    if (isPricesCommand(args)) return runPricesCommand(args, out, err);
    try {
        Invocation inv = parseInvocation(args);
        // Tested before version, so a command line with both options prints the help. Neither
        // opens a store.
        if (inv.help) {
            out << kConverterHelp;
            return kExitOk;
        }
        if (inv.version) {
            out << kProgram << " " << DESKSUNDUK_VERSION << '\n';
            return kExitOk;
        }
        // An unknown table name found inside run() is thrown as UsageError too and gets the same
        // hint as a parsing error.
        return run(inv, out, err);
    } catch (const UsageError& e) {
        // UsageError does not derive from std::exception, so the handler below would not catch it;
        // it has its own, which adds the pointer to --help.
        err << kProgram << ": " << e.message << "\nTry '" << kProgram << " --help'.\n";
        return kExitError;
    } catch (const std::exception& e) {
        // Covers what opening, running or closing throws, such as output that could not be written
        // in printBackups. The text goes out under the program name, without the hint, as the
        // command line itself was in order.
        err << kProgram << ": " << e.what() << '\n';
        return kExitError;
    }
}

}  // namespace cli
