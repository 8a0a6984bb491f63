// The converter's command line as given: the command, the store, its operands and options.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace cli {

constexpr const char* kProgram = "desksunduk-convert";

struct Invocation {
    std::string command;
    std::optional<std::string> storeFile, dataDir;
    std::vector<std::string> operands;
    bool help = false, version = false;
    std::optional<std::string> format, output;  // dump
    bool replace = false;                       // load
    std::optional<std::string> table;           // find
    bool dryRun = false, rows = false;          // import, restore
};

// Stops the command before any store is opened; said with a pointer to --help.
struct UsageError {
    std::string message;
};

// The commands but report (see ReportCommand). Throws UsageError for an unknown command or
// option, a missing value or operand, and options that belong to another command.
Invocation parseInvocation(const std::vector<std::string>& args);

}  // namespace cli
