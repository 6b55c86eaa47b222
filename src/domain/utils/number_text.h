#pragma once

// Reading numbers out of text the way the legacy records always have (surrounding white space
// ignored, decimal only, no locale), and the text form a stored real had when older versions
// turned it into text.

#include <QString>

#include <optional>

namespace korvane {

// A decimal integer with an optional sign ("42", " -7 ", "+3"); nullopt for anything else,
// including fractions and values beyond 64 bits.
std::optional<qint64> parseDecimalInteger(const QString &text);

// A finite real in plain or exponent notation ("2.5", ".5", "-1e3", " 7 "); nullopt for anything
// else. "NaN" and "Infinity" are refused: no stored amount or quantity may hold them.
std::optional<double> parseFiniteReal(const QString &text);

// A real truncated toward zero; values at or beyond the 64-bit limits saturate, NaN gives 0.
qint64 truncateToInt64(double value);

// The shortest text that reads back to the same double, with at least one decimal
// ("10.0", "0.1", "1e+21", "1.5e-7", "-0.0", "NaN", "Infinity").
QString realText(double value);

} // namespace korvane
