#pragma once
#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

class QStackedWidget;

namespace ui {

// Tab control whose captions wrap onto several rows when they do not fit on one, so every
// caption stays readable without scrolling (QTabBar scrolls instead). As in the classic
// multi-row tab control, the row holding the current tab sits next to the page and the rows
// are justified to the full width. The control itself takes no keyboard focus; Ctrl+PgDn and
// Ctrl+PgUp anywhere inside it turn the pages.
class PageControl : public QWidget {
    Q_OBJECT
public:
    explicit PageControl(QWidget* parent = nullptr);

    int addPage(QWidget* page, const QString& caption);  // takes ownership; returns the index
    int count() const { return static_cast<int>(tabs_.size()); }
    QWidget* page(int index) const;
    int indexOf(const QWidget* page) const;
    QString tabText(int index) const;

    int currentIndex() const { return current_; }
    QWidget* currentPage() const { return page(current_); }
    void setCurrentIndex(int index);
    void setCurrentPage(QWidget* page) { setCurrentIndex(indexOf(page)); }
    void selectNextPage(bool forward);

    int rowCount() const { return rows_; }
    int tabRow(int index) const;    // row from the top as shown, 0-based
    QRect tabRect(int index) const; // in this control's coordinates
    int tabAt(const QPoint& pos) const;  // -1 when none
    QRect pageRect() const;         // where the pages show

    // The control that takes the focus when the user turns to the page: the first of the page's
    // own controls in the window's focus order.
    static QWidget* firstTabStopOf(QWidget* page);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void currentChanged(int index);

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    struct Tab {
        QString caption;
        QWidget* page;
        QRect rect;
        int logicalRow = 0;
    };

    void relayout();
    int naturalTabWidth(const Tab& tab) const;
    int rowHeight() const;
    int tabAreaHeight() const;
    void focusFirstChildOf(QWidget* page);

    std::vector<Tab> tabs_;
    QStackedWidget* stack_;
    int current_ = -1;
    int rows_ = 1;
};

}  // namespace ui
