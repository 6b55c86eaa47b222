/*
 * Helpers that let label tests look at printer output as pictures. A TSPL byte stream is parsed
 * back into pages, each with its command lines and the image its bitmap would print. Such a page
 * can be compared with a golden stored as run lengths, checked for ink outside an area, or handed
 * to zbarimg. A pixel counts as ink when its grey value is below 128, in writing a golden as well
 * as in comparing.
 */
#include "infrastructure/label_canvas/canvas_label_pages.h"

#include "support/widget_screenshot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace korvane::test {

namespace {

QString canvasGoldenPath(const QString &name)
{
    // The source directory is a string literal joined in at compile time, so goldens are read
    // from, and updated in, the source tree.
    return QStringLiteral(KORVANE_TEST_SOURCE_DIR "/infrastructure/label_canvas/golden/")
           + name + QStringLiteral(".rle");
}

// A page as text: its size, then per row the lengths of alternating white and black runs,
// starting with white. Small enough to keep beside the tests and readable in a diff.
QByteArray canvasRunLengths(const QImage &page)
{
    QByteArray out = QByteArray::number(page.width()) + ' ' + QByteArray::number(page.height()) + '\n';
    for (int y = 0; y < page.height(); ++y) {
        // Every row starts as white, so one that begins with ink gets a leading 0: three black
        // dots and then five white ones become "0 3 5".
        bool black = false;
        int run = 0;
        QByteArrayList runs;
        for (int x = 0; x < page.width(); ++x) {
            const bool ink = qGray(page.pixel(x, y)) < 128;
            if (ink != black) {
                runs.append(QByteArray::number(run));
                black = ink;
                run = 0;
            }
            ++run;
        }
        // The last run has no colour change after it to close it, so it is added here. The numbers
        // of a row therefore add up to the page width.
        runs.append(QByteArray::number(run));
        out += runs.join(' ') + '\n';
    }
    return out;
}

QImage canvasFromRunLengths(const QByteArray &text)
{
    const QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty())
        return {};
    const QList<QByteArray> size = lines[0].split(' ');
    // A damaged header gives a null image, whose size of 0×0 then fails the size check in
    // compareWithGolden.
    if (size.size() != 2)
        return {};
    QImage image(size[0].toInt(), size[1].toInt(), QImage::Format_RGB32);
    image.fill(Qt::white);
    // Rows missing from the text stay white, and the empty piece after the final line break is not
    // reached, as the height ends the loop.
    for (int y = 0; y < image.height() && y + 1 < lines.size(); ++y) {
        int x = 0;
        bool black = false;
        for (const QByteArray &run : lines[y + 1].split(' ')) {
            const int n = run.toInt();
            // The bound on x keeps a run that is too long from writing past the end of the row.
            for (int i = 0; i < n && x < image.width(); ++i, ++x)
                if (black)
                    image.setPixel(x, y, qRgb(0, 0, 0));
            // The colour flips after every run, one of length 0 included, which is how a leading 0
            // makes the row start in black.
            black = !black;
        }
    }
    return image;
}

} // namespace

// Walks the stream command by command and returns the pages closed by a PRINT. On malformed input
// it records a test failure and returns the pages read so far, so callers should check the count
// before indexing.
QList<TsplCanvasPage> readCanvasPages(const QByteArray &tspl)
{
    QList<TsplCanvasPage> pages;
    TsplCanvasPage page;
    qsizetype pos = 0;
    static const QRegularExpression bitmapHead(QStringLiteral("^BITMAP (\\d+),(\\d+),(\\d+),(\\d+),0,"));
    while (pos < tspl.size()) {
        // Bitmap data is binary and may contain CR LF by chance, so this command is measured by
        // the length in its head and not by searching for the line end.
        if (tspl.mid(pos, 7) == "BITMAP ") {
            // "BITMAP x,y,bytes,rows,mode," then the data: the head ends at its fifth comma.
            qsizetype comma = pos;
            for (int i = 0; i < 5 && comma >= 0; ++i)
                comma = tspl.indexOf(',', comma + 1);
            const QString head = QString::fromLatin1(tspl.mid(pos, comma + 1 - pos));
            const QRegularExpressionMatch m = bitmapHead.match(head);
            if (!m.hasMatch()) {
                ADD_FAILURE() << "bad BITMAP head " << head.toStdString();
                return pages;
            }
            const int bytesPerRow = m.captured(3).toInt();
            const int rows = m.captured(4).toInt();
            const qsizetype dataStart = comma + 1;
            const QByteArray data = tspl.mid(dataStart, qsizetype(bytesPerRow) * rows);
            // The slice comes out short when the stream ends early, and the CR LF right behind it
            // shows that the head gave the true length.
            if (data.size() != qsizetype(bytesPerRow) * rows
                || tspl.mid(dataStart + data.size(), 2) != "\r\n") {
                ADD_FAILURE() << "BITMAP data of the wrong length";
                return pages;
            }
            page.commands.append(head + QStringLiteral("<data>"));
            // The width comes from whole bytes, so the image includes the padding dots: 13 bytes
            // per row make it 104 wide.
            page.image = QImage(bytesPerRow * 8, rows, QImage::Format_RGB32);
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < bytesPerRow * 8; ++x) {
                    // A cleared bit is a printed dot and the highest bit is the leftmost, so the
                    // byte 0F prints its four left dots.
                    const bool printed = !(uchar(data[y * bytesPerRow + x / 8]) & (0x80 >> (x % 8)));
                    page.image.setPixel(x, y, printed ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
                }
            pos = dataStart + data.size() + 2;
            continue;
        }
        const qsizetype end = tspl.indexOf("\r\n", pos);
        if (end < 0) {
            ADD_FAILURE() << "a command line without CR LF";
            return pages;
        }
        const QString line = QString::fromLatin1(tspl.mid(pos, end - pos));
        page.commands.append(line);
        pos = end + 2;
        // PRINT closes a page. Setup commands such as SIZE come before it and so belong to the
        // page they precede.
        if (line.startsWith(QStringLiteral("PRINT "))) {
            pages.append(page);
            page = {};
        }
    }
    // Commands left over here would never be printed, so they count as a failure and not as a
    // page.
    if (!page.commands.isEmpty())
        ADD_FAILURE() << "commands after the last PRINT";
    return pages;
}

int inkOutside(const QImage &page, const QRect &area)
{
    int count = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (!area.contains(x, y) && qGray(page.pixel(x, y)) < 128)
                ++count;
    return count;
}

QString savePagePicture(const QImage &page, const QString &name)
{
    const QString path = QDir(screenshotDir()).filePath(name + QStringLiteral(".png"));
    page.save(path);
    return path;
}

// Returns an empty string on a match and otherwise the reason. The picture is saved first, so it
// is there to look at whatever the outcome.
QString compareWithGolden(const QImage &page, const QString &name)
{
    savePagePicture(page, name);
    const QString path = canvasGoldenPath(name);
    // In update mode the golden is overwritten and the call succeeds without comparing anything,
    // so such a run proves nothing about the layout.
    if (qEnvironmentVariableIntValue("KORVANE_UPDATE_GOLDENS") == 1) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write ") + path;
        file.write(canvasRunLengths(page));
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("no golden ") + path + QStringLiteral(" (run with KORVANE_UPDATE_GOLDENS=1)");
    const QImage golden = canvasFromRunLengths(file.readAll());
    if (golden.size() != page.size())
        return QStringLiteral("size %1×%2, golden %3×%4")
                .arg(page.width()).arg(page.height()).arg(golden.width()).arg(golden.height());
    int differing = 0;
    int goldenInk = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const bool a = qGray(page.pixel(x, y)) < 128;
            const bool b = qGray(golden.pixel(x, y)) < 128;
            // The bools add up as 0 or 1, which counts pixels without branching.
            goldenInk += b;
            differing += a != b;
        }
    // Glyph edges move by a dot between rasteriser versions; a changed layout moves thousands.
    const int allowed = std::max(40, goldenInk / 50);
    // The limit is 2% of the golden's ink but at least 40 dots: 5000 black dots allow 100
    // differences, while a sparse page with 500 allows 40, not 10.
    if (differing > allowed)
        return QStringLiteral("%1 pixels differ from the golden (allowed %2)").arg(differing).arg(allowed);
    return {};
}

QStringList scanWithZbar(const QImage &page, const QString &name, const QStringList &extraArguments)
{
    const QString path = savePagePicture(page, name);
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"),
               QStringList{QStringLiteral("-q")} + extraArguments + QStringList{path});
    // Waits at most 30 seconds. If zbarimg is not installed or finds no code, the output is empty
    // and so is the returned list.
    zbar.waitForFinished(30000);
    // With the default arguments zbarimg prints one line per symbol, type first, such as
    // "CODE-128:8690000000012".
    return QString::fromUtf8(zbar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace korvane::test
