/*
 * Turns three character maps into 16 x 16 pixmaps. Each public function hands its own map to
 * paint(), which starts from a transparent pixmap and fills one pixel for each character other
 * than a full stop, with colourOf() giving the colour. Nothing is cached, so a call paints a new
 * pixmap. QPixmap needs the GUI application object, so call these functions after it has been
 * made.
 */
#include "ButtonPictures.h"

#include <QPainter>

namespace ui {

namespace {

// Serves as the number of rows in a map and as the side of the pixmap. A map needs all 16 strings,
// because paint() reads through each row pointer and an omitted one would be null.
constexpr int kSize = 16;
using PixelMap = const char* const[kSize];

// Colours of the classic 16-colour palette; '.' is transparent.
QColor colourOf(char c) {
    switch (c) {
    case 'K': return QColor(0x00, 0x00, 0x00);  // black
    case 'W': return QColor(0xFF, 0xFF, 0xFF);  // white
    case 'S': return QColor(0xC0, 0xC0, 0xC0);  // silver
    case 'G': return QColor(0x80, 0x80, 0x80);  // grey
    case 'Y': return QColor(0xFF, 0xFF, 0x00);  // yellow
    case 'N': return QColor(0x00, 0x00, 0x80);  // navy
    case 'B': return QColor(0x00, 0x00, 0xFF);  // blue
    default: return QColor(Qt::transparent);
    }
}

// A row shorter than 16 characters ends at its terminating zero and the rest stays transparent;
// characters past the sixteenth are ignored. An unknown letter gets the transparent colour, which
// leaves the pixel as it was.
QPixmap paint(const PixelMap& rows) {
    QPixmap pixmap(kSize, kSize);
    // A new QPixmap has undefined pixels, and those of '.' are not painted later, so they get
    // their transparency here.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize && rows[y][x]; ++x)
            if (rows[y][x] != '.') p.fillRect(x, y, 1, 1, colourOf(rows[y][x]));
    return pixmap;
}

PixelMap kFolderTree = {
    ".KKK............",
    "KWYYKKKK........",
    "KYYYYYYK........",
    "KYYYYYYK........",
    "KKKKKKKK........",
    "..G.............",
    "..G.....KKK.....",
    "..G....KWYYKKKK.",
    "..GGGGGKYYYYYYK.",
    "..G....KKKKKKKK.",
    "..G.............",
    "..G.....KKK.....",
    "..G....KWYYKKKK.",
    "..GGGGGKYYYYYYK.",
    ".......KKKKKKKK.",
    "................",
};

PixelMap kHandPointingRight = {
    "................",
    "................",
    "................",
    "......KKKK......",
    "NNN.KKWWWWKKKKK.",
    "NBNKWWWWWWWWWWWK",
    "NBNKWWWWWKKKKKK.",
    "NBNKWWWWWWWWK...",
    "NBNKWWWWWKKKK...",
    "NBNKWWWWWWWWK...",
    "NBNKWWWWWKKK....",
    "NBNKSWWWWWWK....",
    "NNN.KSSSSKK.....",
    ".....KKKK.......",
    "................",
    "................",
};

PixelMap kBlankSheet = {
    "..KKKKKKKKK.....",
    "..KWWWWWWWKK....",
    "..KWWWWWWWKWK...",
    "..KWWWWWWWKWWK..",
    "..KWWWWWWWKKKKK.",
    "..KWWWWWWWWWWSK.",
    "..KWWWWWWWWWWSK.",
    "..KWWWWWWWWWWSK.",
    "..KWWWWWWWWWWSK.",
    "..KWWWWWWWWWWSK.",
    "..KWWWWWWWWWWSK.",
    "..KWWWWWWWWWWSK.",
    "..KWWWWWWWWWWSK.",
    "..KWWWWWWWWWWSK.",
    "..KSSSSSSSSSSSK.",
    "..KKKKKKKKKKKKK.",
};

}  // namespace

QPixmap folderTreePicture() { return paint(kFolderTree); }
QPixmap handPointingRightPicture() { return paint(kHandPointingRight); }
QPixmap blankSheetPicture() { return paint(kBlankSheet); }

}  // namespace ui
