/*
 * Paints a push button whose picture and caption are centred together as one unit, with the
 * picture on either side. setGlyph keeps the picture next to a grey copy worked out once, and
 * paintEvent picks one of the two by the enabled state. sizeHint and paintEvent measure picture,
 * gap and caption in the same way, so a change to one has to be made in the other. The bevel and
 * the metrics come from the current style.
 */
#include "ui/PictureButton.h"

#include <QImage>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace ui {

namespace {
constexpr int kSpacing = 4;  // between picture and caption
}

PictureButton::PictureButton(QWidget* parent) : QPushButton(parent) {}

PictureButton::PictureButton(const QString& caption, const QPixmap& glyph, GlyphSide side,
                             QWidget* parent)
    : QPushButton(caption, parent), side_(side) {
    setGlyph(glyph);
}

void PictureButton::setGlyph(const QPixmap& glyph) {
    glyph_ = glyph;
    disabledGlyph_ = greyed(glyph);
    updateGeometry();
    update();
}

// A repaint is enough: sizeHint adds up the same widths whichever side the picture is on.
void PictureButton::setGlyphSide(GlyphSide side) {
    side_ = side;
    update();
}

QPixmap PictureButton::greyed(const QPixmap& glyph) {
    if (glyph.isNull()) return {};
    // The loop below reads each scan line as QRgb values, which needs 32-bit pixels with alpha
    // that is not premultiplied.
    QImage image = glyph.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Halving and adding 128 maps 0..255 to 128..255: black becomes 128, white stays 255.
            // Alpha is kept, so transparent parts stay transparent.
            const int grey = 128 + qGray(line[x]) / 2;  // lighter, as disabled pictures are
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]));
        }
    }
    return QPixmap::fromImage(image);
}

QSize PictureButton::sizeHint() const {
    const QSize text = fontMetrics().size(Qt::TextShowMnemonic, this->text());
    int w = glyph_.isNull() ? 0 : glyph_.width();
    if (!text.isEmpty()) w += (w ? kSpacing : 0) + text.width();
    const int h = qMax(glyph_.isNull() ? 0 : glyph_.height(), text.height());
    QStyleOptionButton opt;
    initStyleOption(&opt);
    return style()->sizeFromContents(QStyle::CT_PushButton, &opt, QSize(w, h), this);
}

void PictureButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QString caption = opt.text;
    opt.text.clear();
    opt.icon = QIcon();
    p.drawControl(QStyle::CE_PushButtonBevel, opt);

    const QRect content = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this);
    const QPixmap& picture = isEnabled() ? glyph_ : disabledGlyph_;
    const int textWidth = caption.isEmpty() ? 0 : fontMetrics().size(Qt::TextShowMnemonic, caption).width();
    const int pictureWidth = picture.isNull() ? 0 : picture.width();
    // The gap counts only when both parts are there. A 16-pixel picture and a 60-pixel caption
    // make 80; in a content 100 wide they start 10 pixels in, the second part 20 further on.
    const int total = pictureWidth + textWidth + (pictureWidth && textWidth ? kSpacing : 0);
    int x = content.left() + (content.width() - total) / 2;
    // A pressed button shifts its content, as the classic bevelled buttons do.
    int shiftX = 0, shiftY = 0;
    if (opt.state & (QStyle::State_Sunken | QStyle::State_On)) {
        shiftX = style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &opt, this);
        shiftY = style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &opt, this);
    }
    x += shiftX;
    const int midY = content.top() + content.height() / 2 + shiftY;

    auto drawPicture = [&](int left) {
        if (!picture.isNull()) p.drawPixmap(left, midY - picture.height() / 2, picture);
    };
    auto drawCaption = [&](int left) {
        if (caption.isEmpty()) return;
        const QRect r(left, content.top() + shiftY, textWidth, content.height());
        style()->drawItemText(&p, r, Qt::AlignCenter | Qt::TextShowMnemonic, opt.palette,
                              isEnabled(), caption, QPalette::ButtonText);
    };
    if (side_ == GlyphSide::Left) {
        drawPicture(x);
        drawCaption(x + pictureWidth + (pictureWidth ? kSpacing : 0));
    } else {
        drawCaption(x);
        drawPicture(x + textWidth + (textWidth ? kSpacing : 0));
    }

    if (opt.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        // Copies just the base part of the button's option, such as state and palette; the
        // rectangle is replaced next.
        focus.QStyleOption::operator=(opt);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &opt, this);
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

}  // namespace ui
