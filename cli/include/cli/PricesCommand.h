#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace cli {

// True when args (without the program name) ask for the prices command.
bool isPricesCommand(const std::vector<std::string>& args);

// desksunduk-convert prices ...: the exit status; the count (and with --dry-run the changes) and
// --help to out, errors to err.
int runPricesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

extern const char* const kPricesHelp;

}  // namespace cli
