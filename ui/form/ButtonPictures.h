#pragma once
#include <QPixmap>

namespace ui {

// The 16 x 16 pictures of the Export/Import tab's buttons, painted from small pixel maps.
QPixmap folderTreePicture();
QPixmap handPointingRightPicture();
QPixmap blankSheetPicture();

}  // namespace ui
