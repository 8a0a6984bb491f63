#include "ui/StatusBar.h"

#include <QLabel>

namespace ui {

StatusBar::StatusBar(QWidget* parent) : QStatusBar(parent), panel_(new QLabel(this)) {
    panel_->setObjectName(QStringLiteral("SimplePanel"));
    panel_->setTextFormat(Qt::PlainText);
    panel_->setContentsMargins(2, 0, 2, 0);
    // A long text is cut at the window's edge instead of widening the window.
    panel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    addWidget(panel_, 1);
}

QString StatusBar::SimpleText() const { return panel_->text(); }

void StatusBar::SetSimpleText(const QString& text) {
    panel_->setText(text);
    if (panel_->isVisible()) panel_->repaint();
}

}  // namespace ui
