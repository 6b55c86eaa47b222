#pragma once

#include <QColor>
#include <QString>

#include <optional>

class QWidget;

namespace korvane {

// The hazelnut screens' display forms and the one reader of typed numbers.
struct HazelnutFormats
{
    static inline const QColor successGreen { 0x08, 0x6B, 0x48 };
    static inline const QColor failureRed { 0xDC, 0x26, 0x26 };

    // "12.345,5": "." between thousands, "," and at most three decimals (no unit).
    static QString kg(double kg);
    // "12.345,5 kg".
    static QString kgWithUnit(double kg);
    // "52.3 R": one decimal after a point.
    static QString rendiment(double rendiment);

    // `text` for a button, check box or radio: a "&" shown as itself, not as a shortcut mark.
    static QString buttonText(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

    // The shortest plain decimal that always has a fractional part: "1500.0", "52.5".
    static QString plainDecimal(double value);

    // A typed number: trimmed, every "," read as "."; a point is always a decimal point, so
    // "1.500" is 1.5. "NaN" and "Infinity" are read as what they say (the forms refuse them by
    // their own rules). None for a text that is no number.
    static std::optional<double> parseTyped(const QString &text);
    // The typed number when it is finite, else `fallback` (live figures of half-typed fields).
    static double finiteOr(const QString &text, double fallback);

    // Short notices of the hazelnut screens: green for success, red with "Hata: " for failure.
    static void notifySuccess(const QString &text);
    static void notifyFailure(const QString &errorText);
    // A red notice with its own text (print failures name what failed instead of "Hata: ").
    static void notifyFailureText(const QString &text);
    // The text after "Hata: " for the exception being handled.
    static QString currentErrorText();

    // Where a hazelnut dialog opens over `widget`: the screen under the notification strip when
    // there is one (so the strip's messages stay readable above the backdrop), else its window.
    static QWidget *dialogHost(QWidget *widget);
};

} // namespace korvane
