// The PDF writer lives in a module of its own, loaded only when a PDF is asked for, so that the
// converter's other commands start without loading Qt.
#pragma once
#include <string>

#include "reports/PrintedReport.h"

namespace reports {

// Both sides are built together; a module of another build is refused by this number.
constexpr int kPdfModuleAbi = 2;
constexpr const char* kPdfModuleFile = "desksunduk-pdf.so";
constexpr const char* kPdfModuleEntry = "desksunduk_write_report_pdf";

// Writes the report to path through the module: beside the program in the build tree, in the
// library folder when installed. Throws std::runtime_error when the module cannot be loaded or
// the file cannot be written.
void WriteReportPdfFile(const PrintedReport& report, const std::string& path);

}  // namespace reports

extern "C" {
// Returns null when the file is written, else the error text (valid until the next call).
using DeskSundukWriteReportPdf = const char* (*)(int abi, const reports::PrintedReport* report, const char* path);
}
