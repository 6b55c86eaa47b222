#pragma once

#include "support/printer_sink_process.h"
#include "support/widget_screenshot.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace korvane::test {

// Printer dots across the paper, as the decoder draws them.
inline int printE2eDots(int paperWidthMm)
{
    return paperWidthMm == 58 ? 384 : 576;
}

// Draws printer bytes as the printer would into <screenshotDir>/<name>.png and answers the
// decoder's transcript ("" when it failed).
inline QString printE2ePicture(const QByteArray &bytes, const QString &name, int paperWidthMm)
{
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("job.bin"));
    QFile file(input);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    file.close();
    return PrinterSinkProcess::decode(input,
                                      QDir(screenshotDir()).filePath(name + QStringLiteral(".png")),
                                      printE2eDots(paperWidthMm));
}

// What zbarimg reads from a picture of screenshotDir(), one symbol a line ("" when none).
inline QString printE2eScan(const QString &name)
{
    QProcess zbar;
    zbar.start(QStringLiteral("/usr/bin/zbarimg"),
               { QStringLiteral("--raw"), QStringLiteral("-q"),
                 QDir(screenshotDir()).filePath(name + QStringLiteral(".png")) });
    if (!zbar.waitForFinished(30000))
        return {};
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

} // namespace korvane::test
