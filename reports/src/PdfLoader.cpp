/*
 * Loads the PDF module when the first report is written and hands the report to its C entry point.
 * The first candidate path that exists is opened, and its entry point is kept for later calls.
 */
#include "reports/PdfModule.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace reports {

namespace fs = std::filesystem;

namespace {

// Found from the program's own place, never from PATH or the working folder.
std::vector<fs::path> moduleCandidates() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const fs::path dir = exe.parent_path();
    return {dir / kPdfModuleFile, (dir / DESKSUNDUK_PDF_MODULE_DIR / kPdfModuleFile).lexically_normal()};
}

DeskSundukWriteReportPdf loadWriter() {
    // Set only once the entry point is found, so after a failure the next call searches again.
    static DeskSundukWriteReportPdf writer = nullptr;
    if (writer) return writer;
    const std::string refusal = "cannot write PDF: ";
    std::string looked;
    for (const fs::path& file : moduleCandidates()) {
        looked += (looked.empty() ? "" : ", ") + file.string();
        std::error_code ec;
        // An error while checking counts as absent; a file that exists but won't load ends the
        // search.
        if (!fs::exists(file, ec)) continue;
        // Kept loaded to the end: Qt does not take kindly to being unloaded.
        void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* e = dlerror();
            throw std::runtime_error(refusal + "cannot load " + file.string() + ": " + (e ? e : "unknown error"));
        }
        writer = reinterpret_cast<DeskSundukWriteReportPdf>(dlsym(module, kPdfModuleEntry));
        if (!writer) throw std::runtime_error(refusal + file.string() + " has no " + kPdfModuleEntry);
        return writer;
    }
    throw std::runtime_error(refusal + "the module " + kPdfModuleFile + " is not installed (looked for " + looked + ")");
}

}  // namespace

void WriteReportPdfFile(const PrintedReport& report, const std::string& path) {
    // Null means success. The text belongs to the module, which overwrites it at its next failure,
    // so the exception takes a copy.
    if (const char* error = loadWriter()(kPdfModuleAbi, &report, path.c_str())) throw std::runtime_error(error);
}

}  // namespace reports
