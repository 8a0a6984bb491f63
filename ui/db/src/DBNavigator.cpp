/*
 * Shows a strip of ten tool buttons and turns a click, or Space on the marked button, into one
 * call on the table behind the data source. Both ways meet in BtnClick(), which runs the call and
 * then lets updateButtons() enable or disable the buttons from the table's state. One number ties
 * the parts together: a button's NavigateBtn value is also its place in the hints, the names and
 * buttons_. The keyboard mark is kept apart from the enabled state and shows only while the
 * navigator has the focus.
 */
#include "ui/db/DBNavigator.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QToolButton>

#include "store/Table.h"
#include "ui/Toolkit.h"

namespace ui {

using store::Table;

namespace {

// The order must follow NavigateBtn, and a new button needs an entry here and in kNames. The text
// is UTF-8, hence fromUtf8() in the constructor.
const char* const kHints[DBNavigator::kButtonCount] = {
    "Первая запись", "Предыдущая запись", "Следующая запись", "Последняя запись", "Добавить",
    "Удалить",       "Редактировать",     "Запомнить",        "Отменить",         "Обновить",
};

const char* const kNames[DBNavigator::kButtonCount] = {
    "nbFirst", "nbPrior", "nbNext", "nbLast", "nbInsert", "nbDelete", "nbEdit", "nbPost", "nbCancel", "nbRefresh",
};

constexpr int kGlyph = 16;

// The classic glyphs, drawn rather than taken from a font that may lack them.
QIcon glyph(NavigateBtn b) {
    QPixmap pm(kGlyph, kGlyph);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x20, 0x20, 0x20);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // The base is upright from y 3 to y 13 and the tip lies at y 8, so the two x values alone set
    // the direction: tip 4.5 with base 11 points left, tip 11.5 with base 5 points right.
    auto triangle = [&](qreal tipX, qreal baseX) {
        QPainterPath path;
        path.moveTo(tipX, 8);
        path.lineTo(baseX, 3);
        path.lineTo(baseX, 13);
        path.closeSubpath();
        p.drawPath(path);
    };
    switch (b) {
    case nbFirst:
        p.drawRect(QRectF(3, 3, 2, 10));
        triangle(5.5, 12);
        break;
    case nbPrior: triangle(4.5, 11); break;
    case nbNext: triangle(11.5, 5); break;
    case nbLast:
        triangle(10.5, 4);
        p.drawRect(QRectF(11, 3, 2, 10));
        break;
    case nbInsert:
        p.drawRect(QRectF(7, 3, 2, 10));
        p.drawRect(QRectF(3, 7, 10, 2));
        break;
    case nbDelete: p.drawRect(QRectF(3, 7, 10, 2)); break;
    case nbEdit: {
        QPainterPath path;
        path.moveTo(8, 4);
        path.lineTo(13, 12);
        path.lineTo(3, 12);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case nbPost: {
        p.setPen(QPen(QColor(0x00, 0x70, 0x00), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Without this the ink brush would fill the open tick as if it were a closed shape.
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        path.moveTo(3, 8.5);
        path.lineTo(6.5, 12);
        path.lineTo(13, 4);
        p.drawPath(path);
        break;
    }
    case nbCancel:
        p.setPen(QPen(QColor(0xA0, 0x00, 0x00), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case nbRefresh: {
        p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The
        // arc starts at 60 degrees and sweeps 280 to end at 340, leaving a gap of 80; the
        // arrowhead sits on its starting end.
        p.drawArc(QRectF(3.5, 3.5, 9, 9), 60 * 16, 280 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        QPainterPath head;
        head.moveTo(9, 1.5);
        head.lineTo(13.5, 3.8);
        head.lineTo(9.5, 6.8);
        head.closeSubpath();
        p.drawPath(head);
        break;
    }
    }
    return QIcon(pm);
}

// A button that never takes the focus itself: the navigator holds it and marks the button the
// arrow keys have come to.
class NavButton : public QToolButton {
public:
    using QToolButton::QToolButton;
    bool marked = false;

protected:
    void paintEvent(QPaintEvent* event) override {
        QToolButton::paintEvent(event);
        if (!marked) return;
        QStylePainter p(this);
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // Must follow initFrom(), which sets the rectangle to the whole button.
        focus.rect = rect().adjusted(3, 3, -3, -3);
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
};

}  // namespace

DBNavigator::DBNavigator(QWidget* parent) : QWidget(parent) {
    // One stop of the Tab key, as the classic navigator; the arrow keys go from button to button.
    setFocusPolicy(Qt::TabFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < kButtonCount; ++i) {
        const auto b = static_cast<NavigateBtn>(i);
        auto* button = new NavButton(this);
        button->setObjectName(QString::fromLatin1(kNames[i]));
        button->setIcon(glyph(b));
        button->setIconSize(QSize(kGlyph, kGlyph));
        button->setToolTip(QString::fromUtf8(kHints[i]));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setFocusPolicy(Qt::NoFocus);
        // Nothing can be clicked until updateButtons() finds an active table.
        button->setEnabled(false);
        connect(button, &QToolButton::clicked, this, [this, b] { BtnClick(b); });
        layout->addWidget(button);
        // markFocusedButton() casts these pointers back to NavButton, so nothing else may be
        // stored here.
        buttons_[static_cast<std::size_t>(i)] = button;
    }
}

DBNavigator::~DBNavigator() {
    if (ds_) ds_->RemoveLink(this);
}

// Setting the same source again does nothing, so the navigator is never linked twice by it. The
// old link goes before ds_ is overwritten; a null source is allowed and leaves all buttons
// disabled.
void DBNavigator::setDataSource(store::DataSource* ds) {
    if (ds == ds_) return;
    if (ds_) ds_->RemoveLink(this);
    ds_ = ds;
    if (ds_) ds_->AddLink(this);
    updateButtons();
}

void DBNavigator::setVisibleButtons(std::initializer_list<NavigateBtn> buttons) {
    for (QToolButton* b : buttons_) b->setVisible(false);
    for (NavigateBtn b : buttons) buttons_[static_cast<std::size_t>(b)]->setVisible(true);
    // isHidden() tells what was just asked of the button, while isVisible() would also be false as
    // long as the navigator itself is not on screen.
    if (buttons_[static_cast<std::size_t>(focused_)]->isHidden()) moveFocusedButton(+1);
}

void DBNavigator::setFocusedButton(NavigateBtn b) {
    focused_ = b;
    markFocusedButton();
}

// The step is +1 or -1; a step of 0 from a hidden button would loop for ever. With focused_ at 2
// and buttons 3 and 4 hidden, +1 lands on 5. There is no wrapping: with no shown button left on
// that side the mark stays.
void DBNavigator::moveFocusedButton(int step) {
    // Hidden buttons are passed over, disabled ones are not: the mark stays where the user put it.
    for (int i = focused_ + step; i >= 0 && i < kButtonCount; i += step) {
        if (!buttons_[static_cast<std::size_t>(i)]->isHidden()) {
            setFocusedButton(static_cast<NavigateBtn>(i));
            return;
        }
    }
}

void DBNavigator::markFocusedButton() {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        auto* b = static_cast<NavButton*>(buttons_[i]);
        // Tying the mark to hasFocus() lets one function both set and clear it. Only buttons whose
        // mark changes are repainted, so a move touches two at most.
        const bool marked = hasFocus() && static_cast<int>(i) == focused_;
        if (b->marked != marked) {
            b->marked = marked;
            b->update();
        }
    }
}

void DBNavigator::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left: moveFocusedButton(-1); return;
    case Qt::Key_Right: moveFocusedButton(+1); return;
    case Qt::Key_Space:
        // BtnClick() does not look at the enabled state, so a key press has to check it here; a
        // mouse click is already stopped by Qt on a disabled button.
        if (buttons_[static_cast<std::size_t>(focused_)]->isEnabled()) BtnClick(focused_);
        return;
    default: QWidget::keyPressEvent(event);
    }
}

void DBNavigator::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // When the focus moves between widgets, Qt changes hasFocus() before it sends the event, so
    // the mark comes out right here and in focusOutEvent().
    markFocusedButton();
}

void DBNavigator::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    markFocusedButton();
}

QAbstractButton* DBNavigator::button(NavigateBtn b) const { return buttons_[static_cast<std::size_t>(b)]; }

void DBNavigator::BtnClick(NavigateBtn b) {
    if (!ds_) return;
    Table& t = ds_->DataSet();
    guarded([&] {
        switch (b) {
        case nbFirst: t.First(); break;
        case nbPrior: t.Prior(); break;
        case nbNext: t.Next(); break;
        case nbLast: t.Last(); break;
        case nbInsert: t.Insert(); break;
        case nbDelete:
            // The question is asked only when confirmDelete_ is on. Answering No leaves just the
            // lambda, so updateButtons() below still runs.
            if (confirmDelete_ && dialogs().MessageBox(QStringLiteral("Удалить запись?"), Application::Title(),
                                                       MB_YESNO | MB_ICONQUESTION) != IDYES)
                return;
            t.Delete();
            break;
        case nbEdit: t.Edit(); break;
        case nbPost: t.Post(); break;
        case nbCancel: t.Cancel(); break;
        case nbRefresh: t.Refresh(); break;
        }
    });
    updateButtons();  // Next at the last row moves nothing but reaches the end
}

void DBNavigator::updateButtons() {
    Table* t = ds_ ? &ds_->DataSet() : nullptr;
    const bool active = t && t->Active() && isEnabled();
    auto set = [&](NavigateBtn b, bool on) { buttons_[static_cast<std::size_t>(b)]->setEnabled(on); };
    if (!active) {
        // An inactive table is asked nothing further: its state, flags and rows are read only past
        // this return.
        for (QToolButton* b : buttons_) b->setEnabled(false);
        return;
    }
    const bool editingRow = t->GetState() == Table::State::Edit || t->GetState() == Table::State::Insert;
    // The ends as the table's flags say, and never while rows lie beyond the current one: a row
    // stored by a grid's move leaves the flags of the move before it.
    const int row = t->ViewCurrentRow(), rows = t->ViewRowCount();
    // With Bof() still set on row 3 of 10, row > 0 keeps First and Prior on; with Eof() set there,
    // 3 < 9 keeps Next and Last on. A row of -1 adds nothing, which leaves the flags to decide.
    // Delete goes by the flags alone: both set at once count as an empty table.
    const bool up = !t->Bof() || row > 0, down = !t->Eof() || (row >= 0 && row < rows - 1);
    set(nbFirst, up);
    set(nbPrior, up);
    set(nbNext, down);
    set(nbLast, down);
    set(nbDelete, !(t->Bof() && t->Eof()));
    set(nbInsert, true);
    set(nbEdit, !editingRow);
    set(nbPost, editingRow);
    set(nbCancel, editingRow);
    set(nbRefresh, true);
}

}  // namespace ui
