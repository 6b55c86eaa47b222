#pragma once

#include <QString>

namespace korvane {

// A real written with exactly `decimals` decimals, correctly rounded from the exact binary value
// with a halfway case away from zero ("0.13" for 0.125, "2.67" for 2.675, which is stored just
// below 2.675). printf and to_chars round halfway cases to even, which is not what a trader's
// paper rounding expects. Not-a-number and infinite values give "0" with the decimals.
QString fixedDecimals(double value, int decimals);

// fixedDecimals read back as a real: the value rounded to `decimals` places.
double roundToDecimals(double value, int decimals);

} // namespace korvane
