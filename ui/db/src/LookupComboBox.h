#pragma once
#include <QComboBox>
#include <QPointer>

class QFrame;
class QListView;

namespace ui {

// The drop-down of a lookup cell: a list of the lookup table's names, as many rows high as the
// column asks, right below the cell. Qt's own popup measures every item before it opens, which
// a table of thousands of products makes slow; this one reads only the rows it shows.
class LookupComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit LookupComboBox(QWidget* parent = nullptr);

    void showPopup() override;
    void hidePopup() override;
    QListView* popupList() const { return list_; }  // nullptr until first shown

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choose(int row);

    QPointer<QFrame> popup_;
    QListView* list_ = nullptr;
};

}  // namespace ui
