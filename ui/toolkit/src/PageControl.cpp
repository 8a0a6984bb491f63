#include "ui/PageControl.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <algorithm>

namespace ui {

namespace {
constexpr int kTabPadding = 6;   // blank on each side of a caption
constexpr int kSideMargin = 2;   // room for the current tab to stand out
constexpr int kTopMargin = 2;
constexpr int kFrameWidth = 4;   // between the frame's edge and the page
}  // namespace

PageControl::PageControl(QWidget* parent) : QWidget(parent), stack_(new QStackedWidget(this)) {
    setFocusPolicy(Qt::NoFocus);
    stack_->setObjectName(QStringLiteral("Pages"));
    auto addTurn = [this](QKeyCombination keys, bool forward) {
        auto* s = new QShortcut(QKeySequence(keys), this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, [this, forward] { selectNextPage(forward); });
    };
    // Ctrl+Tab is the way out of a control that takes Tab itself (ui/Keyboard.h).
    addTurn(Qt::CTRL | Qt::Key_PageDown, true);
    addTurn(Qt::CTRL | Qt::Key_PageUp, false);
}

int PageControl::addPage(QWidget* page, const QString& caption) {
    tabs_.push_back(Tab{caption, page, {}, 0});
    stack_->addWidget(page);
    if (current_ < 0) {
        current_ = 0;
        stack_->setCurrentIndex(0);
    }
    relayout();
    updateGeometry();
    return count() - 1;
}

QWidget* PageControl::page(int index) const {
    return index >= 0 && index < count() ? tabs_[index].page : nullptr;
}

int PageControl::indexOf(const QWidget* page) const {
    for (int i = 0; i < count(); ++i)
        if (tabs_[i].page == page) return i;
    return -1;
}

QString PageControl::tabText(int index) const {
    return index >= 0 && index < count() ? tabs_[index].caption : QString();
}

void PageControl::setCurrentIndex(int index) {
    if (index < 0 || index >= count() || index == current_) return;
    QWidget* focus = window()->focusWidget();
    const bool focusWasOnPage = focus && currentPage() && currentPage()->isAncestorOf(focus);
    current_ = index;
    stack_->setCurrentIndex(index);
    relayout();
    update();
    if (focusWasOnPage) focusFirstChildOf(currentPage());
    emit currentChanged(index);
}

void PageControl::selectNextPage(bool forward) {
    if (count() < 2) return;
    setCurrentIndex((current_ + (forward ? 1 : count() - 1)) % count());
}

int PageControl::naturalTabWidth(const Tab& tab) const {
    // The style's own room around a caption, so that it draws the caption whole.
    QStyleOptionTab opt;
    opt.initFrom(this);
    opt.shape = QTabBar::RoundedNorth;
    opt.text = tab.caption;
    const QSize text(fontMetrics().horizontalAdvance(tab.caption), fontMetrics().height());
    const int styled = style()->sizeFromContents(QStyle::CT_TabBarTab, &opt, text, this).width();
    return std::max(styled, text.width() + 2 * kTabPadding);
}

int PageControl::rowHeight() const { return fontMetrics().height() + 7; }

int PageControl::tabAreaHeight() const { return kTopMargin + rows_ * rowHeight(); }

QRect PageControl::pageRect() const {
    return rect().adjusted(kFrameWidth, tabAreaHeight() + kFrameWidth, -kFrameWidth, -kFrameWidth);
}

namespace {

// Rows of consecutive tabs, none wider than `limit`; a tab wider than that gets a row of its own.
std::vector<std::vector<int>> fillRows(const std::vector<int>& widths, int limit) {
    std::vector<std::vector<int>> rows(1);
    int used = 0;
    for (int i = 0; i < static_cast<int>(widths.size()); ++i) {
        if (!rows.back().empty() && used + widths[i] > limit) {
            rows.emplace_back();
            used = 0;
        }
        rows.back().push_back(i);
        used += widths[i];
    }
    return rows;
}

}  // namespace

void PageControl::relayout() {
    const int available = std::max(1, width() - 2 * kSideMargin);
    std::vector<int> widths;
    for (const Tab& tab : tabs_) widths.push_back(naturalTabWidth(tab));

    // As few rows as fit, with the captions shared out evenly over them: the narrowest limit
    // that still needs no more rows than filling the full width does.
    std::vector<std::vector<int>> rows = fillRows(widths, available);
    if (rows.size() > 1) {
        int low = *std::max_element(widths.begin(), widths.end()), high = available;
        while (low < high) {
            const int mid = (low + high) / 2;
            if (fillRows(widths, mid).size() <= rows.size())
                high = mid;
            else
                low = mid + 1;
        }
        rows = fillRows(widths, high);
    }
    rows_ = static_cast<int>(rows.size());

    const int currentRow = [&] {
        for (int r = 0; r < rows_; ++r)
            if (std::find(rows[r].begin(), rows[r].end(), current_) != rows[r].end()) return r;
        return 0;
    }();

    const int h = rowHeight();
    for (int r = 0; r < rows_; ++r) {
        // The current tab's row sits next to the page; the others follow it upwards in order.
        const int fromBottom = (r - currentRow + rows_) % rows_;
        const int top = kTopMargin + (rows_ - 1 - fromBottom) * h;
        int natural = 0;
        for (int i : rows[r]) natural += widths[i];
        const int extra = rows_ > 1 ? std::max(0, available - natural) : 0;
        const int n = static_cast<int>(rows[r].size());
        int x = kSideMargin;
        for (int k = 0; k < n; ++k) {
            Tab& tab = tabs_[rows[r][k]];
            int w = widths[rows[r][k]] + extra / n + (k < extra % n ? 1 : 0);
            tab.rect = QRect(x, top, w, h);
            tab.logicalRow = r;
            x += w;
        }
    }
    stack_->setGeometry(pageRect());
}

int PageControl::tabRow(int index) const {
    if (index < 0 || index >= count()) return -1;
    return (tabs_[index].rect.top() - kTopMargin) / rowHeight();
}

QRect PageControl::tabRect(int index) const {
    return index >= 0 && index < count() ? tabs_[index].rect : QRect();
}

int PageControl::tabAt(const QPoint& pos) const {
    for (int i = 0; i < count(); ++i)
        if (tabs_[i].rect.contains(pos)) return i;
    return -1;
}

QSize PageControl::sizeHint() const {
    QSize page = stack_->sizeHint().expandedTo(QSize(200, 100));
    return QSize(page.width() + 2 * kFrameWidth, page.height() + tabAreaHeight() + 2 * kFrameWidth);
}

QSize PageControl::minimumSizeHint() const {
    // Two rows of captions whatever the width now: the rows follow the width, so counting the
    // current ones would let a narrow start-up width hold the window tall for good.
    QSize page = stack_->minimumSizeHint().expandedTo(QSize(50, 20));
    return QSize(page.width() + 2 * kFrameWidth, page.height() + kTopMargin + 2 * rowHeight() + 2 * kFrameWidth);
}

bool PageControl::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
        relayout();
        updateGeometry();
        update();
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

void PageControl::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const int rowsBefore = rows_;
    relayout();
    if (rows_ != rowsBefore) updateGeometry();
}

void PageControl::paintEvent(QPaintEvent*) {
    QStylePainter p(this);

    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    frame.shape = QTabBar::RoundedNorth;
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    frame.rect = QRect(0, tabAreaHeight(), width(), height() - tabAreaHeight());
    if (current_ >= 0) frame.selectedTabRect = tabs_[current_].rect;
    frame.tabBarRect = QRect(0, 0, width(), tabAreaHeight());
    p.drawPrimitive(QStyle::PE_FrameTabWidget, frame);

    auto drawTab = [&](int i) {
        const Tab& tab = tabs_[i];
        QStyleOptionTab opt;
        opt.initFrom(this);
        opt.state &= ~QStyle::State_HasFocus;
        opt.rect = tab.rect;
        opt.text = tab.caption;
        opt.shape = QTabBar::RoundedNorth;
        opt.row = tab.logicalRow;
        const bool first = tab.rect.left() == kSideMargin;
        const bool last = tab.rect.right() + 1 >= width() - kSideMargin ||
                          (i + 1 < count() && tabs_[i + 1].logicalRow != tab.logicalRow) ||
                          i + 1 == count();
        opt.position = first && last ? QStyleOptionTab::OnlyOneTab
                       : first       ? QStyleOptionTab::Beginning
                       : last        ? QStyleOptionTab::End
                                     : QStyleOptionTab::Middle;
        if (i == current_) {
            opt.state |= QStyle::State_Selected;
        } else if (i + 1 == current_ && tabs_[current_].logicalRow == tab.logicalRow) {
            opt.selectedPosition = QStyleOptionTab::NextIsSelected;
        } else if (i - 1 == current_ && tabs_[current_].logicalRow == tab.logicalRow) {
            opt.selectedPosition = QStyleOptionTab::PreviousIsSelected;
        }
        // Some styles paint a selected tab well past its foot; only its joint with the frame shows.
        p.save();
        p.setClipRect(tab.rect.adjusted(-1, -kTopMargin, 1, i == current_ ? 2 : 0));
        p.drawControl(QStyle::CE_TabBarTab, opt);
        p.restore();
    };
    // Upper rows first, so each lower row covers the foot of the row above; the current tab last.
    for (int row = 0; row < rows_; ++row)
        for (int i = 0; i < count(); ++i)
            if (i != current_ && tabRow(i) == row) drawTab(i);
    if (current_ >= 0) drawTab(current_);
}

void PageControl::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    const int i = tabAt(e->position().toPoint());
    if (i >= 0) setCurrentIndex(i);
}

QWidget* PageControl::firstTabStopOf(QWidget* page) {
    if (!page) return nullptr;
    // The window's focus chain is a ring in which each page's controls follow one another; the
    // page's first control is where its run begins, after a control of some other page.
    auto takesTab = [](const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled(); };
    // An editor that a grid opens inside itself comes late in the chain and does not count.
    auto isTabStop = [&](QWidget* w) {
        if (!takesTab(w)) return false;
        for (QWidget* p = w->parentWidget(); p && p != page; p = p->parentWidget())
            if (takesTab(p)) return false;
        return true;
    };
    QWidget* firstFound = nullptr;
    bool afterOther = false;
    QWidget* w = page;
    for (int lap = 0; lap < 2; ++lap) {
        do {
            w = w->nextInFocusChain();
            if (!isTabStop(w)) continue;
            const bool inPage = page->isAncestorOf(w);
            if (inPage && !firstFound) firstFound = w;
            if (inPage && afterOther) return w;
            afterOther = !inPage;
        } while (w != page);
    }
    return firstFound;
}

void PageControl::focusFirstChildOf(QWidget* page) {
    if (QWidget* w = firstTabStopOf(page)) w->setFocus(Qt::TabFocusReason);
}

}  // namespace ui
