#include "reports/ReportPdf.h"

#include "sheets/FileTexts.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace reports {

namespace {

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

const char* const kCannotPaint = "Отчёт не удаётся нарисовать. Проверьте принтер или место на диске и повторите.";

const QColor kSeriesColours[] = {QColor(0x20, 0x5f, 0xa8), QColor(0x3a, 0x9a, 0x48), QColor(0xd0, 0x7a, 0x1c),
                                 QColor(0xa8, 0x32, 0x32), QColor(0x6e, 0x4a, 0x9e), QColor(0x2a, 0x9d, 0x9d)};

// A second round of the colours is lighter, so that twelve series still differ.
QColor seriesColour(std::size_t i) {
    const std::size_t n = std::size(kSeriesColours);
    return (i / n) % 2 ? kSeriesColours[i % n].lighter(150) : kSeriesColours[i % n];
}

// The table as printed, in Qt's texts.
struct PrintedTable {
    std::vector<QString> header;
    std::vector<std::vector<QString>> rows;
};

PrintedTable printedTable(const PrintedReport& report) {
    PrintedTable t;
    for (const std::string& c : report.header) t.header.push_back(text(c));
    for (const auto& row : report.rows) {
        std::vector<QString>& cells = t.rows.emplace_back();
        for (const std::string& cell : row) cells.push_back(text(cell));
    }
    return t;
}

}  // namespace

void PaintBarChart(QPainter& painter, const QRectF& area, const PrintedReport& report) {
    const ChartData& chart = report.chart;
    painter.save();
    QFont font = painter.font();
    font.setPointSizeF(7);
    painter.setFont(font);
    const QFontMetricsF fm(font, painter.device());
    const double line = fm.height();

    // Legend across the top.
    double x = area.left(), y = area.top();
    for (std::size_t s = 0; s < chart.series.size(); ++s) {
        const QString name = text(chart.series[s].name);
        const double w = line + fm.horizontalAdvance(name) + line;
        if (x + w > area.right() && x > area.left()) x = area.left(), y += line * 1.2;
        painter.fillRect(QRectF(x, y + line * 0.15, line * 0.7, line * 0.7), seriesColour(s));
        painter.setPen(Qt::black);
        painter.drawText(QPointF(x + line, y + fm.ascent()), name);
        x += w;
    }
    const QRectF rest(area.left(), y + line * 1.6, area.width(), area.bottom() - y - line * 1.6);
    if (chart.categories.empty() || chart.series.empty() || rest.height() < line * 3) {
        painter.restore();
        return;
    }

    const double lo = report.chartLow, hi = report.chartHigh;
    const QString loText = text(report.chartLowText), hiText = text(report.chartHighText);

    // Category labels take a margin: below the plot (vertical bars) or left of it (horizontal).
    double labelRoom = 0;
    for (const auto& c : chart.categories) labelRoom = std::max(labelRoom, fm.horizontalAdvance(text(c)));
    const double valueRoom = std::max(fm.horizontalAdvance(loText), fm.horizontalAdvance(hiText)) + line;
    QRectF plot;
    if (chart.horizontal) {
        labelRoom = std::min(labelRoom + line * 0.5, rest.width() * 0.35);
        plot = QRectF(rest.left() + labelRoom, rest.top(), rest.width() - labelRoom - valueRoom / 2,
                      rest.height() - line * 1.5);
    } else {
        plot = QRectF(rest.left() + valueRoom, rest.top(), rest.width() - valueRoom, rest.height() - line * 1.5);
    }

    const std::size_t groups = chart.categories.size(), perGroup = chart.series.size();
    const double along = chart.horizontal ? plot.height() : plot.width();
    const double across = chart.horizontal ? plot.width() : plot.height();
    const double group = along / static_cast<double>(groups);
    const double bar = group * 0.8 / static_cast<double>(perGroup);
    auto toAcross = [&](double v) { return (v - lo) / (hi - lo) * across; };

    painter.setPen(QPen(Qt::black, 0));
    for (std::size_t g = 0; g < groups; ++g) {
        for (std::size_t s = 0; s < perGroup; ++s) {
            double v = chart.series[s].values[g];
            if (!std::isfinite(v)) continue;
            double a0 = toAcross(std::min(0.0, v)), a1 = toAcross(std::max(0.0, v));
            double pos = group * static_cast<double>(g) + group * 0.1 + bar * static_cast<double>(s);
            QRectF r = chart.horizontal ? QRectF(plot.left() + a0, plot.top() + pos, a1 - a0, bar)
                                        : QRectF(plot.left() + pos, plot.bottom() - a1, bar, a1 - a0);
            painter.fillRect(r, seriesColour(s));
        }
        const QString label = text(chart.categories[g]);
        const double mid = group * (static_cast<double>(g) + 0.5);
        if (chart.horizontal) {
            QRectF r(rest.left(), plot.top() + mid - line / 2, labelRoom - line * 0.3, line);
            painter.drawText(r, Qt::AlignRight | Qt::AlignVCenter, fm.elidedText(label, Qt::ElideRight, r.width()));
        } else {
            QRectF r(plot.left() + group * static_cast<double>(g), plot.bottom() + line * 0.2, group, line);
            painter.drawText(r, Qt::AlignHCenter | Qt::AlignTop, fm.elidedText(label, Qt::ElideRight, r.width()));
        }
    }
    // Axes: the zero line and the two ends of the value scale.
    const double zero = toAcross(0);
    if (chart.horizontal) {
        painter.drawLine(QPointF(plot.left() + zero, plot.top()), QPointF(plot.left() + zero, plot.bottom()));
        painter.drawLine(plot.bottomLeft(), plot.bottomRight());
        painter.drawText(QRectF(plot.left() - valueRoom / 2, plot.bottom(), valueRoom, line), Qt::AlignCenter,
                         loText);
        painter.drawText(QRectF(plot.right() - valueRoom / 2, plot.bottom(), valueRoom, line), Qt::AlignCenter,
                         hiText);
    } else {
        painter.drawLine(QPointF(plot.left(), plot.bottom() - zero), QPointF(plot.right(), plot.bottom() - zero));
        painter.drawLine(plot.topLeft(), plot.bottomLeft());
        painter.drawText(QRectF(rest.left(), plot.top() - line / 2, valueRoom - line * 0.3, line),
                         Qt::AlignRight | Qt::AlignVCenter, hiText);
        painter.drawText(QRectF(rest.left(), plot.bottom() - line / 2, valueRoom - line * 0.3, line),
                         Qt::AlignRight | Qt::AlignVCenter, loText);
    }
    painter.restore();
}

void PaintReport(QPagedPaintDevice& device, const PrintedReport& report, const ChartPainter& chart) {
    QPainter painter;
    if (!painter.begin(&device)) throw std::runtime_error(kCannotPaint);
    const QRectF page(0, 0, device.width(), device.height());

    QFont titleFont = painter.font();
    titleFont.setPointSizeF(14);
    titleFont.setBold(true);
    QFont bodyFont = painter.font();
    bodyFont.setPointSizeF(9);
    QFont boldFont = bodyFont;
    boldFont.setBold(true);
    QFont cellFont = bodyFont;
    cellFont.setPointSizeF(8);
    QFont totalFont = cellFont;
    totalFont.setBold(true);

    double y = page.top();
    painter.setFont(titleFont);
    const QFontMetricsF titleMetrics(titleFont, &device);
    painter.drawText(QPointF(page.left(), y + titleMetrics.ascent()), text(report.title));
    y += titleMetrics.height() * 1.4;

    painter.setFont(bodyFont);
    const QFontMetricsF bodyMetrics(bodyFont, &device);
    for (const std::string& l : report.optionLines) {
        painter.drawText(QPointF(page.left(), y + bodyMetrics.ascent()), text(l));
        y += bodyMetrics.height() * 1.2;
    }
    y += bodyMetrics.height() * 0.5;

    if (report.firstTotalRow > 0 && !report.chart.categories.empty()) {
        const QRectF chartArea(page.left(), y, page.width(), page.height() * 0.35);
        painter.save();
        if (chart) chart(painter, chartArea);
        else PaintBarChart(painter, chartArea, report);
        painter.restore();
        y = chartArea.bottom() + bodyMetrics.height();
    }

    // Column widths from their widest texts, narrowed together when the page is too small.
    const PrintedTable table = printedTable(report);
    const QFontMetricsF cellMetrics(totalFont, &device), headerMetrics(boldFont, &device);
    const double pad = cellMetrics.height() * 0.3;
    std::vector<double> widths(table.header.size());
    for (std::size_t i = 0; i < widths.size(); ++i) {
        widths[i] = headerMetrics.horizontalAdvance(table.header[i]);
        for (const auto& row : table.rows) widths[i] = std::max(widths[i], cellMetrics.horizontalAdvance(row[i]));
        widths[i] += 2 * pad;
    }
    double total = 0;
    for (double w : widths) total += w;
    if (total > page.width())
        for (double& w : widths) w *= page.width() / total;
    const double rowHeight = headerMetrics.height() * 1.35;

    // A narrow list fills the left half of a page, then the right one.
    const double gap = cellMetrics.height() * 2;
    const bool twoColumns = report.mayUseTwoColumns && total <= (page.width() - gap) / 2;
    double left = page.left(), tableTop = y, lowest = y;

    auto drawRow = [&](const std::vector<QString>& cells, const QFont& font, bool header) {
        painter.setFont(font);
        const QFontMetricsF fm(font, &device);
        double x = left;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            QRectF cell(x + pad, y, widths[i] - 2 * pad, rowHeight);
            int align = (header ? Qt::AlignHCenter : report.rightAligned[i] ? Qt::AlignRight : Qt::AlignLeft) |
                        Qt::AlignVCenter;
            painter.drawText(cell, align, fm.elidedText(cells[i], Qt::ElideRight, cell.width()));
            x += widths[i];
        }
        y += rowHeight;
        painter.drawLine(QPointF(left, y), QPointF(left + std::min(total, page.width()), y));
        lowest = std::max(lowest, y);
    };
    auto header = [&] { drawRow(table.header, boldFont, true); };

    header();
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        if (y + rowHeight > page.bottom()) {
            if (twoColumns && left == page.left()) {
                left = page.left() + (page.width() + gap) / 2;
                y = tableTop;
            } else {
                if (!device.newPage()) throw std::runtime_error(kCannotPaint);
                left = page.left();
                y = tableTop = lowest = page.top();
            }
            header();
        }
        const bool bold = r >= report.firstTotalRow ||
                          std::binary_search(report.groupRows.begin(), report.groupRows.end(), r);
        drawRow(table.rows[r], bold ? totalFont : cellFont, false);
    }
    left = page.left();
    y = lowest;
    if (report.firstTotalRow == 0) {
        painter.setFont(bodyFont);
        painter.drawText(QPointF(page.left(), y + bodyMetrics.ascent() + pad), QStringLiteral("Нет данных"));
        y += bodyMetrics.height();
    }
    painter.setFont(bodyFont);
    y += pad;
    // Wrapped, never cut: a list of rates is as long as the store has currencies.
    for (const std::string& l : report.noteLines) {
        const QString note = text(l);
        const double height =
            bodyMetrics.boundingRect(QRectF(0, 0, page.width(), page.height()), Qt::TextWordWrap, note).height();
        if (y + height > page.bottom() && y > page.top()) {
            if (!device.newPage()) throw std::runtime_error(kCannotPaint);
            y = page.top();
        }
        painter.drawText(QRectF(page.left(), y, page.width(), height), Qt::AlignLeft | Qt::TextWordWrap, note);
        y += height + bodyMetrics.height() * 0.2;
    }
    if (!painter.end()) throw std::runtime_error(kCannotPaint);
}

void WriteReportPdf(const PrintedReport& report, const std::string& path, const ChartPainter& chart) {
    // Into a file beside the target that replaces it only when whole: a failure keeps the old one.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error(sheets::cannotCreateText(path, file.errorString().toStdString()));
    {
        QPdfWriter writer(&file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        writer.setResolution(300);
        writer.setTitle(text(report.title));
        writer.setCreator(QStringLiteral("DeskSunduk"));
        PaintReport(writer, report, chart);
    }
    if (!file.commit()) throw std::runtime_error(sheets::cannotWriteText(path, file.errorString().toStdString()));
}

namespace {

QtMessageHandler earlierHandler = nullptr;

// While the application object is made, Qt looks in the session's runtime folder for a sign of a
// sandbox and, with XDG_RUNTIME_DIR unset, says so on standard error. Painting a PDF never uses
// that folder, so a command-line run need not hear about it; every other message goes on.
void withoutRuntimeFolderNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: "))) return;
    if (earlierHandler) earlierHandler(type, context, message);
    else std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

GuiForPainting::GuiForPainting() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "desksunduk-convert";
    static char* argv[] = {name, nullptr};
    earlierHandler = qInstallMessageHandler(withoutRuntimeFolderNotes);
    app_ = std::make_unique<QGuiApplication>(argc, argv);
    qInstallMessageHandler(earlierHandler);
}

GuiForPainting::~GuiForPainting() = default;

}  // namespace reports
