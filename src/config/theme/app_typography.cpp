#include "config/theme/app_typography.h"

#include "config/theme/app_colors.h"

namespace korvane {

namespace {

struct StyleSpec
{
    bool display;
    int pixelSize;
    int weight;
    bool mutedColour;
};

// The adjusted styles of the theme; the others keep the toolkit's light defaults.
StyleSpec specOf(AppTextStyle style)
{
    switch (style) {
    case AppTextStyle::displayLarge:
        return { true, 32, 700, false };
    case AppTextStyle::displayMedium:
        return { true, 45, 400, false };
    case AppTextStyle::displaySmall:
        return { true, 36, 400, false };
    case AppTextStyle::headlineLarge:
        return { true, 28, 700, false };
    case AppTextStyle::headlineMedium:
        return { true, 24, 700, false };
    case AppTextStyle::headlineSmall:
        return { true, 20, 600, false };
    case AppTextStyle::titleLarge:
        return { true, 18, 600, false };
    case AppTextStyle::titleMedium:
        return { true, 16, 500, false };
    case AppTextStyle::titleSmall:
        return { true, 14, 500, false };
    case AppTextStyle::bodyLarge:
        return { false, 16, 400, false };
    case AppTextStyle::bodyMedium:
        return { false, 14, 400, true };
    case AppTextStyle::bodySmall:
        return { false, 12, 400, true };
    case AppTextStyle::labelLarge:
        return { false, 14, 600, false };
    case AppTextStyle::labelMedium:
        return { false, 12, 500, true };
    case AppTextStyle::labelSmall:
        return { false, 11, 500, false };
    }
    return { false, 14, 400, false };
}

} // namespace

QFont AppTypography::make(const QString &family, int pixelSize, int weight)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QFont AppTypography::font(AppTextStyle style)
{
    const StyleSpec spec = specOf(style);
    QFont font = make(spec.display ? displayFamily() : textFamily(), spec.pixelSize, spec.weight);
    if (spec.display)
        font.setLetterSpacing(QFont::AbsoluteSpacing, -0.25);
    return font;
}

QColor AppTypography::color(AppTextStyle style)
{
    return specOf(style).mutedColour ? AppColors::muted : AppColors::ink;
}

} // namespace korvane
