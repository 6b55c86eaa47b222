#pragma once

#include "config/theme/app_typography.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

class QLabel;
class QWidget;

namespace korvane {

// Labels in the theme's text styles. The colour goes through the palette and the face through
// setFont; the application style sheet leaves labels alone, so both hold.
struct KitText
{
    // `style`'s font, optionally with another weight and letter spacing.
    static QFont font(AppTextStyle style,
                      std::optional<int> weight = std::nullopt,
                      std::optional<qreal> letterSpacing = std::nullopt);

    static QLabel *
    label(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);
    static QLabel *label(const QString &text, AppTextStyle style, QWidget *parent = nullptr);

    static void setColor(QWidget *widget, const QColor &color);

    // `font` made smaller so that `text` fits in `width` on one line, but never below
    // `minScale` of its size (the caller cuts what still does not fit).
    static QFont shrunkToFit(QFont font, const QString &text, int width, qreal minScale = 0.0);
};

} // namespace korvane
