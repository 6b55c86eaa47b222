#pragma once

#include <QString>

namespace korvane::test {

// The name under which the serial-port library opens the pty that `linkPath` (a link to a
// /dev/pts entry, such as socat's or the terminal simulator's) points to.
QString serialPortNameOfPty(const QString &linkPath);

} // namespace korvane::test
