/*
 * Sizes an order label's page and checks laid-out pages. MediaProfile turns the media width into
 * printable dots, and determineTargetSize compares a measured ContentSize with that width and with
 * the label height to pick a page count or a continuous length. validatePageLayout takes the boxes
 * of one page and collects a text for each box outside the usable area. Unusable media or too wide
 * content raises PrintLayoutException, while overflow on a page only reaches the report and the
 * debug log. Nothing here keeps state between calls.
 */
#include "infrastructure/printing/labels/label_media.h"

#include "platform/json/json.h"


#include <algorithm>
#include <cmath>

namespace korvane {

// The order content measurement logs to this category too, so one filter rule covers both.
Q_LOGGING_CATEGORY(lcDynamicLabelEngine, "DynamicLabelEngine")

namespace {

// One decimal with exact halves rounded away from zero, as the label texts have always read.
QString labelMediaFixed1(double value)
{
    // For example 0.25 becomes 2.5, rounds to 3 and reads "0.3"; -0.25 reads "-0.3".
    return QString::number(std::round(value * 10) / 10, 'f', 1);
}

// Running past the end wins: a box that sticks out on both sides reports only the "+" amount, so a
// "-" means it sticks out at the start alone.
QString labelMediaOverflowAmount(double beyondEnd, double beforeStart)
{
    if (beyondEnd > 0)
        return u'+' + labelMediaFixed1(beyondEnd);
    if (beforeStart > 0)
        return u'-' + labelMediaFixed1(beforeStart);
    return QStringLiteral("0.0");
}

} // namespace

QString mediaModeText(MediaMode mode)
{
    return mode == MediaMode::gap ? QStringLiteral("MediaMode.gap")
                                  : QStringLiteral("MediaMode.continuous");
}

double labelDotsPerMm(int dpi)
{
    // 203 dpi gives about 7.99 dots per mm and 300 dpi about 11.81; a dpi of 0 also gives 7.99, so
    // callers can divide by the result.
    return (dpi >= 100 ? dpi : 203) / 25.4;
}

int MediaProfile::maxPhysicalDots() const
{
    const double d = dotsPerMm();
    int dots = int(std::round(widthMm * d));
    // At 203 dpi a 50 mm label is 400 dots wide but is cut to 384, the dots of 48 mm; a 40 mm
    // label keeps its 320.
    if (widthMm <= 54)
        dots = std::min(dots, int(std::round(48 * d)));
    return dots;
}

int MediaProfile::effectivePrintableDots() const
{
    const int dots = maxPhysicalDots();
    // The configured width can only narrow the result. A value of 100 or less is ignored, and one
    // above the physical width has no effect: 400 on 50 mm media at 203 dpi still gives 384.
    if (printableWidthDots && *printableWidthDots > 100)
        return std::min(dots, *printableWidthDots);
    return dots;
}

QString MediaProfile::toString() const
{
    // Width and height are cut to whole millimetres here, so 57.5 shows as 57. The mid(10) drops
    // the ten characters of "MediaMode.", so the prefix in mediaModeText must keep that length.
    return QStringLiteral("MediaProfile(%1×%2 mm, gap: %3mm, dpi: %4, mode: %5)")
            .arg(qint64(widthMm))
            .arg(qint64(heightMm))
            .arg(QString::fromStdString(json::dartNumber(gapMm)))
            .arg(dpi)
            .arg(mediaModeText(mode).mid(10));
}

QString TargetPageSize::toString() const
{
    return QStringLiteral("TargetPageSize(%1×%2 mm, pages: %3, mode: %4)")
            .arg(labelMediaFixed1(widthMm), labelMediaFixed1(heightMm))
            .arg(pages)
            .arg(mediaModeText(mode).mid(10));
}

QString ContentSize::toString() const
{
    return QStringLiteral("ContentSize(%1×%2 mm, dots: %3×%4)")
            .arg(labelMediaFixed1(widthMm), labelMediaFixed1(heightMm))
            .arg(qint64(widthDots))
            .arg(qint64(heightDots));
}

bool ElementBoundingBox::exceedsBounds(double usableLeft, double usableTop, double usableRight,
                                       double usableBottom) const
{
    return left < usableLeft - 0.01 || top < usableTop - 0.01 || right() > usableRight + 0.01
           || bottom() > usableBottom + 0.01;
}

QString ElementBoundingBox::formatOverflow(double usableLeft, double usableTop, double usableRight,
                                           double usableBottom) const
{
    const QString x = labelMediaOverflowAmount(right() - usableRight, usableLeft - left);
    const QString y = labelMediaOverflowAmount(bottom() - usableBottom, usableTop - top);
    return QStringLiteral("OVERFLOW DETECTED: [") + name + QStringLiteral("]\n")
           + QStringLiteral("  Left:   %1 (usableLeft: %2)\n")
                     .arg(labelMediaFixed1(left), labelMediaFixed1(usableLeft))
           + QStringLiteral("  Top:    %1 (usableTop: %2)\n")
                     .arg(labelMediaFixed1(top), labelMediaFixed1(usableTop))
           + QStringLiteral("  Right:  %1 (usableRight: %2)\n")
                     .arg(labelMediaFixed1(right()), labelMediaFixed1(usableRight))
           + QStringLiteral("  Bottom: %1 (usableBottom: %2)\n")
                     .arg(labelMediaFixed1(bottom()), labelMediaFixed1(usableBottom))
           + QStringLiteral("  OverflowX: ") + x + u'\n' + QStringLiteral("  OverflowY: ") + y;
}

QString ElementBoundingBox::toString() const
{
    return name
           + QStringLiteral("(L:%1, T:%2, R:%3, B:%4)")
                     .arg(labelMediaFixed1(left), labelMediaFixed1(top),
                          labelMediaFixed1(right()), labelMediaFixed1(bottom()));
}

QString LayoutValidationReport::toString() const
{
    return QStringLiteral("LayoutValidationReport(valid: %1, elements: %2, errors: %3)")
            .arg(valid ? QStringLiteral("true") : QStringLiteral("false"))
            .arg(elements.size())
            .arg(errors.size());
}

// The base class is initialised before the members, so the what() text is built from both strings
// before they are moved from.
PrintLayoutException::PrintLayoutException(QString code, QString message)
    : AppError(QStringLiteral("PrintLayoutException(") + code + QStringLiteral("): ") + message)
    , m_code(std::move(code))
    , m_detail(std::move(message))
{}

TargetPageSize DynamicLabelSizeEngine::determineTargetSize(const ContentSize &content,
                                                           const MediaProfile &media)
{
    if (media.widthMm <= 0)
        throw PrintLayoutException(QStringLiteral("invalid_media_width"),
                                   QStringLiteral("Media width must be greater than 0 mm."));
    const double printable = media.printableWidthMm();
    // All three conditions must hold, so content between the printable width and 54 mm passes on
    // narrow media, and wider media never raise this error.
    if (content.widthMm > printable + 1 && media.widthMm <= 54 && content.widthMm > 54)
        throw PrintLayoutException(
                QStringLiteral("content_exceeds_printable_width"),
                QStringLiteral("Content width (%1mm) exceeds printable media width (%2mm).")
                        .arg(labelMediaFixed1(content.widthMm), labelMediaFixed1(printable)));
    if (media.mode == MediaMode::gap && media.gapMm > 0) {
        const double d = media.dotsPerMm();
        const double labelDots = std::round(media.heightMm * d);
        const double margin = media.heightMm > 30 ? 1.5 : 2.5;
        int pages = 1;
        // On a 30 mm label at 203 dpi labelDots is 240 and the margin 2.5 mm, so content up to
        // about 230 dots stays on one page. Beyond that a page is counted as holding only three
        // quarters of its usable height, about 165 dots: 400 dots need 2.42 pages, hence 3.
        if (content.heightDots > labelDots - margin * d * 0.5) {
            const double perPage = (labelDots - margin * d) * 0.75;
            pages = std::clamp(int(std::ceil(content.heightDots / perPage)), 2, 20);
        }
        return {media.widthMm, media.heightMm, pages, MediaMode::gap};
    }
    // Gap media with a gap of 0 land here too and come back as continuous. The length is the
    // content plus 2 mm, rounded up to a tenth: 41.23 mm gives 43.3, and 10 mm is raised to 15.
    const double height = std::clamp(content.heightMm + 2, 15.0, 300.0);
    return {media.widthMm, std::ceil(height * 10) / 10, 1, MediaMode::continuous};
}

LayoutValidationReport DynamicLabelSizeEngine::validatePageLayout(
        const QList<ElementBoundingBox> &elements, int pageIndex, const UsablePrintArea &area)
{
    LayoutValidationReport report;
    // The report carries every box of the page, not just the overflowing ones.
    report.elements = elements;
    for (const ElementBoundingBox &box : elements) {
        if (!box.exceedsBounds(area.usableLeft, area.usableTop, area.usableRight,
                               area.usableBottom))
            continue;
        const QString overflow = box.formatOverflow(area.usableLeft, area.usableTop,
                                                    area.usableRight, area.usableBottom);
        report.errors.append(overflow);
        qCDebug(lcDynamicLabelEngine).noquote() << QStringLiteral("=== OVERFLOW DETECTED (Page %1) ===\n").arg(pageIndex + 1)
                                      + overflow;
    }
    report.valid = report.errors.isEmpty();
    return report;
}

} // namespace korvane
