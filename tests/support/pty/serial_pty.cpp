#include "support/pty/serial_pty.h"

#include <QFileInfo>

namespace korvane::test {

QString serialPortNameOfPty(const QString &linkPath)
{
    // The library takes only names under "/dev/" and looks each up under /sys/class/tty by the
    // part after "/dev/"; a pty has no entry there, so the name climbs from there back to the
    // link, which the lookup then finds.
    return QStringLiteral("/dev/../../..") + QFileInfo(linkPath).absoluteFilePath();
}

} // namespace korvane::test
