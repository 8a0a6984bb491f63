/*
 * Replaces the combo box's own popup with a framed list that is built at the first opening and
 * reused after it. showPopup() sizes and places the frame, then gives the list the focus; a click
 * or a key caught by eventFilter() ends in choose() or hidePopup(). The combo's model has to be
 * set before the first opening, since the list takes it only then.
 */
#include "LookupComboBox.h"

#include <QFrame>
#include <QKeyEvent>
#include <QListView>
#include <QScreen>
#include <QVBoxLayout>

namespace ui {

LookupComboBox::LookupComboBox(QWidget* parent) : QComboBox(parent) {}

void LookupComboBox::showPopup() {
    if (!popup_) {
        popup_ = new QFrame(this, Qt::Popup);
        popup_->setFrameStyle(QFrame::Box | QFrame::Plain);
        popup_->setLineWidth(1);
        auto* layout = new QVBoxLayout(popup_);
        layout->setContentsMargins(0, 0, 0, 0);
        list_ = new QListView(popup_);
        list_->setObjectName(QStringLiteral("lookupList"));
        list_->setFrameStyle(QFrame::NoFrame);
        list_->setUniformItemSizes(true);
        list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list_->setSelectionMode(QAbstractItemView::SingleSelection);
        list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list_->setMinimumSize(1, 1);  // a short list is as low as its rows, not as its scroll bar
        list_->setModel(model());
        list_->installEventFilter(this);
        layout->addWidget(list_);
        connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { choose(index.row()); });
    }
    // Polishing applies style and font first, so the row height and frame width measured below are
    // the final ones.
    popup_->ensurePolished();
    list_->ensurePolished();
    const int rowHeight = count() > 0 ? std::max(1, list_->sizeHintForRow(0)) : fontMetrics().height() + 2;
    // With a maximum of 8, 5000 names give 8 rows, 3 names give 3 and an empty list still gives 1.
    // The inner max() keeps the upper bound of clamp() from falling below the lower.
    const int rows = std::clamp(std::min(maxVisibleItems(), count()), 1, std::max(1, maxVisibleItems()));
    const int frame = 2 * popup_->frameWidth();
    QRect r(mapToGlobal(QPoint(0, height())), QSize(std::max(width(), 100), rows * rowHeight + frame));
    if (const QScreen* s = screen()) {
        const QRect avail = s->availableGeometry();
        if (r.bottom() > avail.bottom()) r.moveBottom(mapToGlobal(QPoint(0, 0)).y() - 1);  // above the cell
        if (r.right() > avail.right()) r.moveRight(avail.right());
    }
    popup_->setGeometry(r);
    // A current index of -1 gives an invalid index: nothing is selected and no scrolling is done.
    const QModelIndex current = model()->index(currentIndex(), modelColumn());
    list_->setCurrentIndex(current);
    popup_->show();
    if (current.isValid()) list_->scrollTo(current, QAbstractItemView::PositionAtCenter);
    list_->setFocus(Qt::PopupFocusReason);
}

void LookupComboBox::hidePopup() {
    if (popup_) popup_->hide();
    QComboBox::hidePopup();
}

void LookupComboBox::choose(int row) {
    hidePopup();
    if (row < 0 || row >= count()) return;
    setCurrentIndex(row);
    // setCurrentIndex() does not emit activated(), yet the delegate commits on that signal, so it
    // is sent by hand, also when the same row is chosen again.
    emit activated(row);
}

bool LookupComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        // With no current row this passes -1, which choose() ignores after closing.
        case Qt::Key_Enter: choose(list_->currentIndex().row()); return true;
        case Qt::Key_Escape:
        case Qt::Key_F4: hidePopup(); return true;
        default: break;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

}  // namespace ui
