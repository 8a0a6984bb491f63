#pragma once
#include <QStatusBar>

class QLabel;

namespace ui {

// Status bar with one simple text panel. The text stays until it is set again: hovering
// controls with status tips cannot wipe it, unlike QStatusBar::showMessage.
class StatusBar : public QStatusBar {
public:
    explicit StatusBar(QWidget* parent = nullptr);

    QString SimpleText() const;
    // Paints at once, so progress shows while a command keeps the event loop busy.
    void SetSimpleText(const QString& text);

private:
    QLabel* panel_;
};

}  // namespace ui
