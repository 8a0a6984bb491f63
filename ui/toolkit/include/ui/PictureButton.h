#pragma once
#include <QPixmap>
#include <QPushButton>

namespace ui {

// Push button with a small picture beside its caption (or alone, without one). The disabled
// state shows a greyed copy of the picture.
class PictureButton : public QPushButton {
public:
    enum class GlyphSide { Left, Right };

    explicit PictureButton(QWidget* parent = nullptr);
    PictureButton(const QString& caption, const QPixmap& glyph, GlyphSide side,
                  QWidget* parent = nullptr);

    void setGlyph(const QPixmap& glyph);
    QPixmap glyph() const { return glyph_; }
    void setGlyphSide(GlyphSide side);
    GlyphSide glyphSide() const { return side_; }

    QSize sizeHint() const override;

    static QPixmap greyed(const QPixmap& glyph);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap glyph_;
    QPixmap disabledGlyph_;
    GlyphSide side_ = GlyphSide::Left;
};

}  // namespace ui
