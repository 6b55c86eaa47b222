#pragma once

#include <QColor>
#include <QFont>
#include <QString>

namespace korvane {

// The theme's named text styles. Display, headline and title styles are set in Outfit, body and
// label styles in Inter; sizes are logical pixels.
enum class AppTextStyle {
    displayLarge,
    displayMedium,
    displaySmall,
    headlineLarge,
    headlineMedium,
    headlineSmall,
    titleLarge,
    titleMedium,
    titleSmall,
    bodyLarge,
    bodyMedium,
    bodySmall,
    labelLarge,
    labelMedium,
    labelSmall,
};

struct AppTypography
{
    static QString textFamily() { return QStringLiteral("Inter"); }
    static QString displayFamily() { return QStringLiteral("Outfit"); }

    // The style's face, size and weight (and the display styles' tighter letter spacing).
    static QFont font(AppTextStyle style);
    // The style's own colour: ink, or muted for the secondary body and label styles.
    static QColor color(AppTextStyle style);

    // A font of `family` at `pixelSize` and `weight`, the base of every style.
    static QFont make(const QString &family, int pixelSize, int weight);
};

} // namespace korvane
