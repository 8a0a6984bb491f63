#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace cli {

// True when args (without the program name) ask for the report command.
bool isReportCommand(const std::vector<std::string>& args);

// desksunduk-convert report ...: the exit status; CSV and --help to out, errors to err.
int runReportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

extern const char* const kReportHelp;

}  // namespace cli
