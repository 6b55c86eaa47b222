#include "presentation/widgets/kit_text.h"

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

} // namespace korvane
