// The module's one entry point: the painting of the printed report, on the offscreen platform.
#include "reports/PdfModule.h"

#include <exception>

#include "reports/ReportPdf.h"

extern "C" __attribute__((visibility("default"))) const char* desksunduk_write_report_pdf(
    int abi, const reports::PrintedReport* report, const char* path) {
    static std::string error;
    if (abi != reports::kPdfModuleAbi) return (error = "the PDF module belongs to another build of the program").c_str();
    try {
        reports::GuiForPainting gui;
        reports::WriteReportPdf(*report, path);
        return nullptr;
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "отчёт не удаётся записать в PDF";
    }
    return error.c_str();
}
