#pragma once

#include <QList>

namespace korvane {

// The legacy core holds money as real lira. Every sum and comparison passes through whole kuruş
// so the inexact fractions of reals never decide whether something is paid.
struct SafeMoney
{
    // amount × 100 rounded to the nearest integer, halves away from zero, on the real value as
    // computed (1.005 has 100 kuruş because 1.005 × 100 is 100.4999… as a real, 2.675 has 267).
    // Not-a-number and
    // infinite amounts count as 0; amounts beyond ±(2^62 − 1) kuruş count as that bound, so a sum
    // of two cannot overflow.
    static qint64 toCents(double amount);

    // value × factor as computed, rounded to the nearest integer with halves away from zero
    // (2.675 × 100 computes to exactly 267.5 and gives 268). Non-finite in, non-finite out.
    static double roundedProduct(double value, double factor);

    static double add(double a, double b);
    static double subtract(double a, double b);
    static bool isZero(double amount);
    static bool isPositive(double amount);
    static bool isGreaterOrEqual(double a, double b);

    // Splits a financed amount into `parts` installments: whole lira each where that leaves more
    // than zero, the last part taking the remainder so the parts add up to the total in kuruş.
    // Fewer than one part gives none; a total of zero or less gives zeros.
    static QList<double> splitInstallments(double total, int parts);
};

} // namespace korvane
