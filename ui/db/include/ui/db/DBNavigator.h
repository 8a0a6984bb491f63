#pragma once
#include <QWidget>
#include <array>
#include <initializer_list>

#include "store/DataSource.h"

class QAbstractButton;
class QToolButton;

namespace ui {

enum NavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };

// The ten buttons that move and edit a data source's table, enabled as the table's position and
// state allow. Deleting asks first. Table errors go to the error box. The navigator is one stop of
// the Tab key: Left and Right move its mark among the shown buttons, Space presses the marked one.
class DBNavigator : public QWidget, public store::DataLink {
    Q_OBJECT
public:
    static constexpr int kButtonCount = 10;

    explicit DBNavigator(QWidget* parent = nullptr);
    ~DBNavigator() override;

    void setDataSource(store::DataSource* ds);  // nullptr unbinds; the source must outlive the binding
    store::DataSource* dataSource() const { return ds_; }
    void setVisibleButtons(std::initializer_list<NavigateBtn> buttons);  // default: all ten
    QAbstractButton* button(NavigateBtn b) const;
    void setConfirmDelete(bool on) { confirmDelete_ = on; }

    // Does what the button does, as a click would.
    void BtnClick(NavigateBtn b);
    // The button that the arrow keys have come to and Space presses.
    NavigateBtn FocusedButton() const { return focused_; }
    void setFocusedButton(NavigateBtn b);

    // store::DataLink
    void ActiveChanged() override { updateButtons(); }
    void DataSetChanged() override { updateButtons(); }
    void DataSetScrolled() override { updateButtons(); }
    void StateChanged() override { updateButtons(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void updateButtons();
    void moveFocusedButton(int step);  // to the next shown button that way, if there is one
    void markFocusedButton();

    store::DataSource* ds_ = nullptr;
    std::array<QToolButton*, kButtonCount> buttons_{};
    bool confirmDelete_ = true;
    NavigateBtn focused_ = nbFirst;
};

}  // namespace ui
