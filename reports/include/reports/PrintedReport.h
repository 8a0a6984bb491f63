// A report as plain data for the page painter, which needs nothing of the store or the reports.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace reports {

// The figures a report's chart shows: one bar group per category, one bar per series.
struct ChartData {
    bool horizontal = false;
    std::string valueTitle;
    std::vector<std::string> categories;
    struct Series {
        std::string name;
        std::vector<double> values;  // one per category
    };
    std::vector<Series> series;
    bool lines = false;  // each series a line through its categories (a quantity over time), not bars
    std::string note;  // what the chart merged or left to the table; empty when it shows every row
};

struct PrintedReport {
    std::string title;
    std::vector<std::string> optionLines;
    std::vector<std::string> header;  // column captions
    std::vector<bool> rightAligned;   // one per column: the numbers
    std::vector<bool> wrappable;      // one per column: names, which may break over lines
    std::vector<std::vector<std::string>> rows;  // the report's rows, then one totals row per currency
    std::size_t firstTotalRow = 0;
    std::vector<std::string> noteLines;  // under the table
    std::vector<std::size_t> groupRows;  // rows that head a group (a category), in bold
    bool mayUseTwoColumns = false;       // a narrow list: two columns of rows on each page
    ChartData chart;
    // Ends of the chart's value scale (0 included) and their texts as the table writes numbers.
    double chartLow = 0, chartHigh = 1;
    std::string chartLowText, chartHighText;
};

}  // namespace reports
