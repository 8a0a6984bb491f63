#pragma once
#include <QString>
#include <vector>

class QAbstractButton;
class QWidget;

namespace ui {

// The window's keys around the controls, one set for every window of the program:
//   Tab, Shift+Tab              next / previous control; inside a grid, next / previous cell
//   Ctrl+Tab, Ctrl+Shift+Tab    next / previous control from anywhere, out of a grid too
//   Ctrl+PgDn, Ctrl+PgUp        next / previous tab (PageControl)
//   Alt+letter                  the button or check box whose caption has that letter underlined

// The control that holds the keyboard focus of w: w itself, or the outermost of its ancestors
// that takes the Tab key (a grid for the editor open in one of its cells, a drop-down list for
// its own text box). nullptr for nullptr.
QWidget* controlOf(QWidget* w);

// The control that Tab reaches after (forward) or before `from` in its window's focus chain,
// passing over hidden, disabled and inner ones; `from` itself when it is the only one.
QWidget* nextControl(QWidget* from, bool forward);

// Ctrl+Tab and Ctrl+Shift+Tab in window move the focus to the next and previous control.
void installControlKeys(QWidget* window);

// Gives every button and check box under root whose caption has no accelerator yet the first
// letter of its caption that no other control shown with it uses (word initials first), marked
// with "&". Controls of different pages of a PageControl may share a letter; controls outside any
// page are shown with every page. Taken letters, the ones already marked included, are kept.
void assignAccelerators(QWidget* root);

// The caption as it is shown: without the accelerator's mark.
QString shownCaption(const QAbstractButton* button);

}  // namespace ui
