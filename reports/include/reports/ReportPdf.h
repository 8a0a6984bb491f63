#pragma once
#include <memory>
#include <string>
#include <vector>

#include "reports/PrintedReport.h"

class QGuiApplication;
class QPagedPaintDevice;
class QPainter;
class QRectF;

namespace reports {

// Lays a report out on the pages of device: the title, the option lines, the chart on the first
// page, then the table with its header repeated on every page and the totals per currency.
// Throws std::runtime_error when the device cannot be painted on.
void PaintReport(QPagedPaintDevice& device, const PrintedReport& report);

// The plain bar chart of the printed report: bars, value axis, category labels and a legend.
void PaintBarChart(QPainter& painter, const QRectF& area, const PrintedReport& report);

// Writes the report as an A4 PDF file. Throws std::runtime_error naming the file when it cannot
// be written.
void WriteReportPdf(const PrintedReport& report, const std::string& path);

// Fonts and painting need a GUI application object. A program without one (the converter) holds
// this while it paints: it makes one on the offscreen platform unless QT_QPA_PLATFORM says
// otherwise, and nothing when an application object exists already.
class GuiForPainting {
public:
    GuiForPainting();
    ~GuiForPainting();
    GuiForPainting(const GuiForPainting&) = delete;
    GuiForPainting& operator=(const GuiForPainting&) = delete;

private:
    std::unique_ptr<QGuiApplication> app_;
};

}  // namespace reports
