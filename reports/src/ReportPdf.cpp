#include "reports/ReportPdf.h"

#include "sheets/FileTexts.h"

#include <QFont>
#include <QFontMetricsF>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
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

// Greedy breaking at spaces; a word wider than the width alone is broken between letters, so that
// nothing is ever cut off.
std::vector<QString> wrapLines(const QString& text, const QFontMetricsF& fm, double width) {
    std::vector<QString> lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (fm.horizontalAdvance(joined) <= width || line.isEmpty()) {
            line = joined;
        } else {
            lines.push_back(line);
            line = word;
        }
        while (fm.horizontalAdvance(line) > width && line.size() > 1) {
            qsizetype fit = 1;
            while (fit < line.size() && fm.horizontalAdvance(line.left(fit + 1)) <= width) ++fit;
            lines.push_back(line.left(fit));
            line = line.mid(fit);
        }
    }
    if (!line.isEmpty() || lines.empty()) lines.push_back(line);
    return lines;
}

double widestWord(const QString& text, const QFontMetricsF& fm) {
    double w = 0;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) w = std::max(w, fm.horizontalAdvance(word));
    return w;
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

bool wrappable(const PrintedReport& report, std::size_t column) {
    return column < report.wrappable.size() && report.wrappable[column];
}

// How the table goes on the page: every column as wide as its widest text; when that is wider than
// the page, the page turns to landscape, then the font goes from 8 to 7 pt, then captions break at
// their spaces and names over two lines (or more, when even that is too wide).
struct TableLayout {
    bool landscape = false;
    double pointSize = 8;
    bool wrapped = false;
    std::vector<double> widths;  // in device units, padding included
};

double pageWidthOf(const QPagedPaintDevice& device, QPageLayout::Orientation orientation) {
    QPageLayout layout = device.pageLayout();
    layout.setOrientation(orientation);
    return layout.paintRectPixels(device.logicalDpiX()).width();
}

QFont cellFontOf(const QFont& base, double points, bool bold) {
    QFont f = base;
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

TableLayout layoutTable(const QPagedPaintDevice& device, const QFont& base, const PrintedReport& report,
                        const PrintedTable& table) {
    const std::size_t n = table.header.size();
    // Each size is measured once, and each distinct text of a column once (names repeat).
    struct Measured {
        std::vector<double> natural, least;
    };
    std::map<double, Measured> measured;
    auto measure = [&](double points) -> const Measured& {
        auto found = measured.find(points);
        if (found != measured.end()) return found->second;
        const QFontMetricsF cell(cellFontOf(base, points, true), &device);  // totals are bold: the widest
        const double pad = cell.height() * 0.3;
        // Metrics before painting may differ from those while painting by a rounding: a little slack.
        const double slack = cell.height() * 0.15;
        Measured m{std::vector<double>(n), std::vector<double>(n)};
        for (std::size_t i = 0; i < n; ++i) {
            double widest = 0, word = widestWord(table.header[i], cell);
            QHash<QString, bool> seen;
            for (const auto& row : table.rows) {
                if (seen.contains(row[i])) continue;
                seen.insert(row[i], true);
                widest = std::max(widest, cell.horizontalAdvance(row[i]));
                if (wrappable(report, i)) word = std::max(word, widestWord(row[i], cell));
            }
            m.natural[i] = std::max(widest, cell.horizontalAdvance(table.header[i])) + 2 * pad + slack;
            m.least[i] = (wrappable(report, i) ? std::max(word, widest / 2) : std::max(word, widest)) + 2 * pad + slack;
        }
        return measured.emplace(points, std::move(m)).first->second;
    };
    auto widthsAt = [&](double points, bool wrap, double pageWidth) {
        const Measured& m = measure(points);
        const std::vector<double>& natural = m.natural;
        const std::vector<double>& least = m.least;
        if (!wrap) return natural;
        double fixed = 0, free = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (wrappable(report, i)) free += natural[i];
            else fixed += least[i];
        }
        // Names share what the figures leave, in proportion to their widths, none below its least.
        const double room = pageWidth - fixed;
        std::vector<double> w = least;
        if (free > 0 && room > 0)
            for (std::size_t i = 0; i < n; ++i)
                if (wrappable(report, i)) w[i] = std::clamp(natural[i] * room / free, least[i], natural[i]);
        return w;
    };
    auto sum = [](const std::vector<double>& w) {
        double t = 0;
        for (double x : w) t += x;
        return t;
    };
    TableLayout out;
    const double portrait = pageWidthOf(device, QPageLayout::Portrait);
    const double landscape = pageWidthOf(device, QPageLayout::Landscape);
    struct Step {
        bool landscape;
        double points;
        bool wrap;
    };
    for (const Step& step : {Step{false, 8, false}, Step{true, 8, false}, Step{true, 7, false}, Step{true, 7, true}}) {
        const double page = step.landscape ? landscape : portrait;
        out = {step.landscape, step.points, step.wrap, widthsAt(step.points, step.wrap, page)};
        if (sum(out.widths) <= page) return out;
    }
    // More figures than a landscape page holds at 7 pt: a smaller font rather than a cut figure.
    for (int i = 0; i < 8 && sum(out.widths) > landscape; ++i) {
        out.pointSize = std::max(2.0, out.pointSize * landscape / sum(out.widths) * 0.98);
        out.widths = widthsAt(out.pointSize, true, landscape);
    }
    return out;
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

    // Legend across the top, then the note of what the chart merged.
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
    if (!chart.note.empty()) {
        for (const QString& l : wrapLines(text(chart.note), fm, area.width())) {
            y += line * 1.2;
            painter.drawText(QPointF(area.left(), y + fm.ascent()), l);
        }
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
        labelRoom = std::min(labelRoom + line * 0.5, rest.width() * 0.4);
        plot = QRectF(rest.left() + labelRoom, rest.top(), rest.width() - labelRoom - valueRoom / 2,
                      rest.height() - line * 1.5);
    } else {
        // Room below for labels of up to three lines.
        const double groupWidth = (rest.width() - valueRoom) / static_cast<double>(std::max<std::size_t>(1, chart.categories.size()));
        std::size_t lines = 1;
        for (const auto& c : chart.categories) {
            const auto wrapped = wrapLines(text(c), fm, std::max(groupWidth - line * 0.4, line));
            if (wrapped.size() <= 3 && widestWord(text(c), fm) <= groupWidth - line * 0.4) lines = std::max(lines, wrapped.size());
        }
        plot = QRectF(rest.left() + valueRoom, rest.top(), rest.width() - valueRoom,
                      rest.height() - line * (0.5 + static_cast<double>(lines)));
    }

    const std::size_t groups = chart.categories.size(), perGroup = chart.series.size();
    const double along = chart.horizontal ? plot.height() : plot.width();
    const double across = chart.horizontal ? plot.width() : plot.height();
    const double group = along / static_cast<double>(groups);
    const double bar = group * 0.8 / static_cast<double>(perGroup);
    auto toAcross = [&](double v) { return (v - lo) / (hi - lo) * across; };

    // Labels wrapped to their margin (horizontal bars) or to their bar group (at most three lines);
    // when they still need more room than a group has, every k-th is written, the first and the
    // last always.
    constexpr std::size_t kMostLabelLines = 3;
    std::vector<std::vector<QString>> labels;
    double need = 0;
    bool oneLine = false;
    for (const auto& c : chart.categories) {
        if (chart.horizontal) {
            labels.push_back(wrapLines(text(c), fm, labelRoom - line * 0.3));
            need = std::max(need, line * static_cast<double>(labels.back().size()));
            continue;
        }
        labels.push_back(wrapLines(text(c), fm, std::max(group - line * 0.4, line)));
        if (labels.back().size() > kMostLabelLines || widestWord(text(c), fm) > group - line * 0.4) oneLine = true;
    }
    if (!chart.horizontal && oneLine) {
        for (std::size_t g = 0; g < groups; ++g) {
            labels[g] = {text(chart.categories[g])};
            need = std::max(need, fm.horizontalAdvance(labels[g][0]) + line * 0.5);
        }
    }
    // A label wider than its group is pushed inside the plot at the two ends; twice its room
    // between labels keeps the pushed ones clear of their neighbours.
    const std::size_t every = need <= group ? 1 : static_cast<std::size_t>(std::ceil(2 * need / group));
    auto labelled = [&](std::size_t g) {
        if (g + 1 == groups || g == 0) return true;
        return g % every == 0 && g + every < groups;  // one that would crowd the last is left out
    };

    if (chart.lines && !chart.horizontal) {
        // A point at the middle of each category, joined; a value that is not a number breaks the line.
        for (std::size_t s = 0; s < perGroup; ++s) {
            painter.setPen(QPen(seriesColour(s), line * 0.15));
            QPolygonF points;
            auto flush = [&] {
                if (points.size() > 1) painter.drawPolyline(points);
                for (const QPointF& p : points) painter.fillRect(QRectF(p.x() - line * 0.15, p.y() - line * 0.15, line * 0.3, line * 0.3), seriesColour(s));
                points.clear();
            };
            for (std::size_t g = 0; g < groups; ++g) {
                const double v = chart.series[s].values[g];
                if (!std::isfinite(v)) {
                    flush();
                    continue;
                }
                points << QPointF(plot.left() + group * (static_cast<double>(g) + 0.5), plot.bottom() - toAcross(v));
            }
            flush();
        }
    }
    painter.setPen(QPen(Qt::black, 0));
    for (std::size_t g = 0; g < groups; ++g) {
        for (std::size_t s = 0; s < perGroup && !chart.lines; ++s) {
            double v = chart.series[s].values[g];
            if (!std::isfinite(v)) continue;
            double a0 = toAcross(std::min(0.0, v)), a1 = toAcross(std::max(0.0, v));
            double pos = group * static_cast<double>(g) + group * 0.1 + bar * static_cast<double>(s);
            QRectF r = chart.horizontal ? QRectF(plot.left() + a0, plot.top() + pos, a1 - a0, bar)
                                        : QRectF(plot.left() + pos, plot.bottom() - a1, bar, a1 - a0);
            painter.fillRect(r, seriesColour(s));
        }
        if (!labelled(g)) continue;
        const double mid = group * (static_cast<double>(g) + 0.5);
        if (chart.horizontal) {
            const std::vector<QString>& lines = labels[g];
            const double height = line * static_cast<double>(lines.size());
            double ly = std::clamp(plot.top() + mid - height / 2, plot.top(), std::max(plot.top(), plot.bottom() - height));
            for (const QString& l : lines) {
                painter.drawText(QRectF(rest.left(), ly, labelRoom - line * 0.3, line), Qt::AlignRight | Qt::AlignVCenter, l);
                ly += line;
            }
        } else {
            double ly = plot.bottom() + line * 0.2;
            for (const QString& l : labels[g]) {
                const double w = fm.horizontalAdvance(l);
                const double left = std::clamp(plot.left() + mid - w / 2, plot.left(), std::max(plot.left(), rest.right() - w));
                painter.drawText(QPointF(left, ly + fm.ascent()), l);
                ly += line;
            }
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

void PaintReport(QPagedPaintDevice& device, const PrintedReport& report) {
    const PrintedTable table = printedTable(report);
    // The desktop's scalable font, not the window's: paper is set in print sizes.
    const QFont base = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const TableLayout layout = layoutTable(device, base, report, table);
    if (!device.setPageOrientation(layout.landscape ? QPageLayout::Landscape : QPageLayout::Portrait))
        throw std::runtime_error(kCannotPaint);

    QPainter painter;
    if (!painter.begin(&device)) throw std::runtime_error(kCannotPaint);
    const QRectF page(0, 0, device.width(), device.height());

    QFont titleFont = base;
    titleFont.setPointSizeF(14);
    titleFont.setBold(true);
    QFont bodyFont = base;
    bodyFont.setPointSizeF(9);
    const QFont cellFont = cellFontOf(base, layout.pointSize, false);
    const QFont boldFont = cellFontOf(base, layout.pointSize, true);
    QFont footFont = base;
    footFont.setPointSizeF(7);

    const QFontMetricsF titleMetrics(titleFont, &device), bodyMetrics(bodyFont, &device);
    const QFontMetricsF cellMetrics(cellFont, &device), boldMetrics(boldFont, &device), footMetrics(footFont, &device);
    const double pad = boldMetrics.height() * 0.3;
    const double lineHeight = boldMetrics.height();
    // Each page ends in a line of the title and its number.
    const double bottom = page.bottom() - footMetrics.height() * 1.8;

    // Every cell broken into its lines: names where the layout wraps, captions at their spaces.
    auto cellLines = [&](const QString& cell, std::size_t column, const QFontMetricsF& fm, bool header) {
        const double width = layout.widths[column] - 2 * pad;
        if ((header || wrappable(report, column)) && fm.horizontalAdvance(cell) > width) return wrapLines(cell, fm, width);
        return std::vector<QString>{cell};
    };
    std::vector<std::vector<QString>> headerLines;
    std::size_t headerCount = 1;
    for (std::size_t i = 0; i < table.header.size(); ++i) {
        headerLines.push_back(cellLines(table.header[i], i, boldMetrics, true));
        headerCount = std::max(headerCount, headerLines.back().size());
    }
    const double headerHeight = lineHeight * static_cast<double>(headerCount) + 2 * pad;
    // Totals and the headings of groups (a price list's categories) are in bold.
    auto bold = [&](std::size_t r) {
        return r >= report.firstTotalRow || std::binary_search(report.groupRows.begin(), report.groupRows.end(), r);
    };
    std::vector<std::vector<std::vector<QString>>> rowLines;
    std::vector<double> rowHeights;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const QFontMetricsF& fm = bold(r) ? boldMetrics : cellMetrics;
        auto& cells = rowLines.emplace_back();
        std::size_t count = 1;
        for (std::size_t i = 0; i < table.rows[r].size(); ++i) {
            cells.push_back(cellLines(table.rows[r][i], i, fm, false));
            count = std::max(count, cells.back().size());
        }
        rowHeights.push_back(lineHeight * static_cast<double>(count) + 2 * pad);
    }

    // What comes before the table on page 1, then where each column of rows goes, so that every
    // page can say how many there are.
    double top = titleMetrics.height() * 1.4 + bodyMetrics.height() * 1.2 * static_cast<double>(report.optionLines.size()) +
                 bodyMetrics.height() * 0.5;
    const bool hasChart = report.firstTotalRow > 0 && !report.chart.categories.empty();
    QRectF chartArea;
    if (hasChart) {
        double height = page.height() * (layout.landscape ? 0.45 : 0.35);
        if (report.chart.horizontal)  // a line per bar, and room for two-line names
            height = std::clamp(footMetrics.height() * 2.4 * static_cast<double>(report.chart.categories.size()) +
                                    footMetrics.height() * 6,
                                page.height() * 0.25, page.height() * 0.6);
        chartArea = QRectF(page.left(), top, page.width(), height);
        top = chartArea.bottom() + bodyMetrics.height();
    }

    double total = 0;
    for (double w : layout.widths) total += w;
    // A narrow list fills the left half of a page, then the right one.
    const double gap = cellMetrics.height() * 2;
    const bool twoColumns = report.mayUseTwoColumns && total <= (page.width() - gap) / 2;

    // A run of rows under its own header: one per page, or two side by side.
    struct Slot {
        std::size_t first, page;
        double left, top;
    };
    std::vector<Slot> runs{{0, 0, page.left(), top}};
    double lowest = top + headerHeight;  // of the last page
    {
        double y = top + headerHeight;
        for (std::size_t r = 0; r < rowHeights.size(); ++r) {
            if (y + rowHeights[r] > bottom && r > runs.back().first) {
                const Slot last = runs.back();  // a copy: the push below may move the runs
                if (twoColumns && last.left == page.left())
                    runs.push_back({r, last.page, page.left() + (page.width() + gap) / 2, last.top});
                else
                    runs.push_back({r, last.page + 1, page.left(), page.top()});
                if (runs.back().page != last.page) lowest = page.top();
                y = runs.back().top + headerHeight;
            }
            y += rowHeights[r];
            lowest = std::max(lowest, y);
        }
    }
    if (report.firstTotalRow == 0 && table.rows.empty()) lowest += bodyMetrics.height();
    // Notes under the table, wrapped, never cut: a list of rates is as long as the store has currencies.
    struct Note {
        QString text;
        std::size_t page;
        double top, height;
    };
    std::vector<Note> notes;
    {
        std::size_t notePage = runs.back().page;
        double y = lowest + pad;
        for (const std::string& l : report.noteLines) {
            const QString note = text(l);
            const double height =
                bodyMetrics.boundingRect(QRectF(0, 0, page.width(), page.height()), Qt::TextWordWrap, note).height();
            if (y + height > bottom && y > page.top()) {
                ++notePage;
                y = page.top();
            }
            notes.push_back({note, notePage, y, height});
            y += height + bodyMetrics.height() * 0.2;
        }
    }
    const std::size_t pages = std::max(runs.back().page, notes.empty() ? 0 : notes.back().page) + 1;

    double y = page.top();
    double left = page.left();
    auto drawRow = [&](const std::vector<std::vector<QString>>& cells, const QFont& font, bool header, double height) {
        painter.setFont(font);
        const QFontMetricsF fm(font, &device);
        double x = left;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const double width = layout.widths[i] - 2 * pad;
            double ly = y + pad;
            for (const QString& l : cells[i]) {
                const double w = fm.horizontalAdvance(l);
                const double left = header ? x + pad + (width - w) / 2
                                    : report.rightAligned[i] ? x + pad + width - w
                                                             : x + pad;
                painter.drawText(QPointF(left, ly + fm.ascent()), l);
                ly += lineHeight;
            }
            x += layout.widths[i];
        }
        y += height;
        painter.drawLine(QPointF(left, y), QPointF(left + total, y));
    };
    auto footer = [&](std::size_t number) {
        painter.setFont(footFont);
        const double base = page.bottom() - footMetrics.descent();
        painter.drawText(QPointF(page.left(), base), text(report.title));
        const QString n = QStringLiteral("Стр. %1 из %2").arg(number).arg(pages);
        painter.drawText(QPointF(page.right() - footMetrics.horizontalAdvance(n), base), n);
    };

    painter.setFont(titleFont);
    painter.drawText(QPointF(page.left(), y + titleMetrics.ascent()), text(report.title));
    y += titleMetrics.height() * 1.4;
    painter.setFont(bodyFont);
    for (const std::string& l : report.optionLines) {
        painter.drawText(QPointF(page.left(), y + bodyMetrics.ascent()), text(l));
        y += bodyMetrics.height() * 1.2;
    }
    if (hasChart) {
        painter.save();
        PaintBarChart(painter, chartArea, report);
        painter.restore();
    }
    for (std::size_t p = 0; p < pages; ++p) {
        if (p > 0 && !device.newPage()) throw std::runtime_error(kCannotPaint);
        for (std::size_t s = 0; s < runs.size(); ++s) {
            if (runs[s].page != p) continue;
            left = runs[s].left;
            y = runs[s].top;
            drawRow(headerLines, boldFont, true, headerHeight);
            const std::size_t end = s + 1 < runs.size() ? runs[s + 1].first : table.rows.size();
            for (std::size_t r = runs[s].first; r < end; ++r)
                drawRow(rowLines[r], bold(r) ? boldFont : cellFont, false, rowHeights[r]);
            if (report.firstTotalRow == 0 && table.rows.empty()) {
                painter.setFont(bodyFont);
                painter.drawText(QPointF(page.left(), y + bodyMetrics.ascent() + pad), QStringLiteral("Нет данных"));
            }
        }
        painter.setFont(bodyFont);
        for (const Note& n : notes) {
            if (n.page != p) continue;
            painter.drawText(QRectF(page.left(), n.top, page.width(), n.height), Qt::AlignLeft | Qt::TextWordWrap,
                             n.text);
        }
        footer(p + 1);
    }
    if (!painter.end()) throw std::runtime_error(kCannotPaint);
}

void WriteReportPdf(const PrintedReport& report, const std::string& path) {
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
        PaintReport(writer, report);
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
