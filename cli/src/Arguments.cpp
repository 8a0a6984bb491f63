/*
 * Turns the argument list into an Invocation in one pass from left to right, then checks the
 * result as a whole. The pass only sorts arguments into options, command and operands; whether
 * they fit together is decided afterwards, because options may stand before the command they
 * belong to. Failures leave as UsageError, so an Invocation returned without help or version has a
 * known command and the right number of operands.
 */
#include "Arguments.h"

#include "sheets/SheetFormats.h"

namespace cli {

namespace {

void checkSheetOptions(const Invocation& inv) {
    if ((inv.format || inv.output) && inv.command != "dump")
        throw UsageError{"--format and --output belong to dump"};
    if (inv.replace && inv.command != "load") throw UsageError{"--replace belongs to load"};
    if (inv.table && inv.command != "find") throw UsageError{"--table belongs to find"};
    if ((inv.dryRun || inv.rows) && inv.command != "import" && inv.command != "restore")
        throw UsageError{"--dry-run and --rows belong to import and restore"};
    if (inv.rows && !inv.dryRun) throw UsageError{"--rows needs --dry-run"};
    // run() takes the value of the same lookup without testing it, so an unknown name has to stop
    // here.
    if (inv.format && !sheets::sheetFormatNamed(*inv.format)) throw UsageError{"unknown format " + *inv.format};
    if (inv.format && *inv.format == "xlsx" && !inv.output) throw UsageError{"--format xlsx needs --output FILE"};
}

}  // namespace

Invocation parseInvocation(const std::vector<std::string>& args) {
    Invocation inv;
    bool optionsEnd = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An empty value would open SQLite's private temporary store, or none at all.
        auto value = [&](const std::string& name) -> std::string {
            // --store=a.mdb gives a.mdb by cutting off the name and the sign; --store a.mdb takes
            // the next argument and moves i past it, so the loop does not read it again. --store=
            // and a final --store both leave v empty and are refused.
            std::string v;
            if (a.size() > name.size() && a.compare(0, name.size() + 1, name + "=") == 0) v = a.substr(name.size() + 1);
            else if (a == name && i + 1 < args.size()) v = args[++i];
            if (v.empty()) throw UsageError{name + " needs a value"};
            return v;
        };
        // --stores matches neither form of --store and so ends as an unknown option.
        auto is = [&](const std::string& name) { return a == name || a.rfind(name + "=", 0) == 0; };
        if (!optionsEnd && (a == "--help" || a == "-h")) {
            inv.help = true;
        } else if (!optionsEnd && a == "--version") {
            inv.version = true;
        } else if (!optionsEnd && a == "--") {
            // Later arguments are the command or operands whatever they start with: find -- -5
            // searches for -5.
            optionsEnd = true;
        } else if (!optionsEnd && is("--store")) {
            if (inv.storeFile) throw UsageError{"--store given twice"};
            inv.storeFile = value("--store");
        } else if (!optionsEnd && is("--data-dir")) {
            if (inv.dataDir) throw UsageError{"--data-dir given twice"};
            inv.dataDir = value("--data-dir");
        } else if (!optionsEnd && is("--format")) {
            if (inv.format) throw UsageError{"--format given twice"};
            inv.format = value("--format");
        } else if (!optionsEnd && is("--output")) {
            if (inv.output) throw UsageError{"--output given twice"};
            inv.output = value("--output");
        } else if (!optionsEnd && is("--table")) {
            if (inv.table) throw UsageError{"--table given twice"};
            inv.table = value("--table");
        } else if (!optionsEnd && a == "--replace") {
            inv.replace = true;
        } else if (!optionsEnd && a == "--dry-run") {
            inv.dryRun = true;
        } else if (!optionsEnd && a == "--rows") {
            inv.rows = true;
        } else if (!optionsEnd && a.size() > 1 && a[0] == '-') {
            // A lone - does not come here but counts as a command or operand; --replace=1 does,
            // since flags take no value.
            throw UsageError{"unknown option " + a};
        } else if (inv.command.empty()) {
            inv.command = a;
        } else {
            inv.operands.push_back(a);
        }
    }
    // Help and version need no command, so they return before the checks below; a bad option has
    // already thrown in the loop.
    if (inv.help || inv.version) return inv;
    if (inv.command.empty()) throw UsageError{"no command given"};
    if (inv.storeFile && inv.dataDir) throw UsageError{"give either --store or --data-dir, not both"};
    // An unknown command also gets a count of one here, but it is refused before the count is
    // compared.
    std::size_t wanted = inv.command == "clear" || inv.command == "backups" ? 0 : inv.command == "load" ? 2 : 1;
    if (inv.command != "import" && inv.command != "export" && inv.command != "clear" && inv.command != "dump" &&
        inv.command != "backups" && inv.command != "restore" && inv.command != "load" &&
        inv.command != "find")
        throw UsageError{"unknown command " + inv.command};
    if (inv.operands.size() != wanted) {
        const char* what = inv.command == "dump"      ? "one TABLE"
                           : inv.command == "find"    ? "one TEXT"
                           : inv.command == "restore" ? "one NAME"
                           : inv.command == "load"    ? "a TABLE and a FILE"
                           : wanted == 0              ? "no operand"
                                                      : "one FOLDER";
        throw UsageError{inv.command + " takes " + what};
    }
    checkSheetOptions(inv);
    return inv;
}

}  // namespace cli
