#include "presentation/widgets/kit_text.h"

#include <QFontMetrics>
#include <QLabel>

namespace korvane {

QFont KitText::font(AppTextStyle style, std::optional<int> weight, std::optional<qreal> spacing)
{
    QFont f = AppTypography::font(style);
    if (weight)
        f.setWeight(QFont::Weight(*weight));
    if (spacing)
        f.setLetterSpacing(QFont::AbsoluteSpacing, *spacing);
    return f;
}

QLabel *KitText::label(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    setColor(label, color);
    return label;
}

QLabel *KitText::label(const QString &text, AppTextStyle style, QWidget *parent)
{
    return label(text, AppTypography::font(style), AppTypography::color(style), parent);
}

void KitText::setColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QFont KitText::shrunkToFit(QFont font, const QString &text, int width, qreal minScale)
{
    const int advance = QFontMetrics(font).horizontalAdvance(text);
    if (advance <= width || width <= 0)
        return font;
    const qreal scale = qMax(minScale, qreal(width) / advance);
    // The theme's fonts are sized in pixels; others in points.
    if (font.pixelSize() > 0)
        font.setPixelSize(qMax(1, int(font.pixelSize() * scale)));
    else
        font.setPointSizeF(qMax(1.0, font.pointSizeF() * scale));
    return font;
}

} // namespace korvane
