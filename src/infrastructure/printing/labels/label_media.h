#pragma once

#include "platform/errors/app_error.h"

#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvane {

// Layout diagnostics of order labels: overflowing elements and content wider than the head.
Q_DECLARE_LOGGING_CATEGORY(lcDynamicLabelEngine)

struct OrderContentRequest;

enum class MediaMode { gap, continuous };

// "MediaMode.gap" or "MediaMode.continuous".
QString mediaModeText(MediaMode mode);

// Every millimetre-to-dot conversion of the order label's page sizing goes through this rule: a
// resolution below 100 dpi is a misconfiguration and counts as 203.
double labelDotsPerMm(int dpi);

// The label media as the renderer resolved it from the job.
struct MediaProfile
{
    double widthMm = 0;
    double heightMm = 0;
    double gapMm = 0;
    int dpi = 203;
    std::optional<int> printableWidthDots;
    MediaMode mode = MediaMode::gap;

    double dotsPerMm() const { return labelDotsPerMm(dpi); }
    // Narrow media (up to 54 mm) are printed on at most 48 mm of the head.
    int maxPhysicalDots() const;
    int effectivePrintableDots() const;
    double printableWidthMm() const { return effectivePrintableDots() / dotsPerMm(); }
    QString toString() const;
};

struct TargetPageSize
{
    double widthMm = 0;
    double heightMm = 0;
    int pages = 1;
    MediaMode mode = MediaMode::gap;

    QString toString() const;
};

struct ContentSize
{
    double widthMm = 0;
    double heightMm = 0;
    double heightDots = 0;
    double widthDots = 0;

    QString toString() const;
};

struct UsablePrintArea
{
    double usableLeft = 0;
    double usableTop = 0;
    double usableRight = 0;
    double usableBottom = 0;
};

// One laid-out element of a page, in dots.
struct ElementBoundingBox
{
    QString name;
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;

    double right() const { return left + width; }
    double bottom() const { return top + height; }
    // Touching an edge, or passing it by at most 0.01 dot, is not an overflow.
    bool exceedsBounds(double usableLeft, double usableTop, double usableRight,
                       double usableBottom) const;
    QString formatOverflow(double usableLeft, double usableTop, double usableRight,
                           double usableBottom) const;
    QString toString() const;
};

struct LayoutValidationReport
{
    bool valid = true;
    QList<ElementBoundingBox> elements;
    QStringList errors;

    QString toString() const;
};

// A label that cannot be laid out on its media. what() is the text form the print queue stores
// as the job's failure: "PrintLayoutException(<code>): <message>".
class PrintLayoutException : public AppError
{
public:
    PrintLayoutException(QString code, QString message);

    const QString &code() const { return m_code; }
    const QString &detail() const { return m_detail; }

private:
    QString m_code;
    QString m_detail;
};

// Sizes the order label's page to the media and checks laid-out pages against the printable area.
class DynamicLabelSizeEngine
{
public:
    static TargetPageSize determineTargetSize(const ContentSize &content, const MediaProfile &media);
    // Overflow is diagnosed on the debug output, never corrected here.
    static LayoutValidationReport validatePageLayout(const QList<ElementBoundingBox> &elements,
                                                     int pageIndex, const UsablePrintArea &area);
    // Lays the whole order label out once, as one page, without drawing (order_content_measurement).
    static ContentSize measureOrderContent(const OrderContentRequest &request);
};

} // namespace korvane
