#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace cli {

// Exit statuses of desksunduk-convert.
constexpr int kExitOk = 0;
constexpr int kExitSomeFilesFailed = 1;  // some file steps failed; their tables are empty
constexpr int kExitError = 2;            // usage error, store refused, import rolled back

// The command-line converter: args without the program name. The result is the exit status;
// dump and --help write to out, everything else (status texts, errors) to err.
int runConverter(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

extern const char* const kConverterHelp;

}  // namespace cli
