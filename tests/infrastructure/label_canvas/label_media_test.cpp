/*
 * Checks the arithmetic that turns a label medium and a measured content size into a page size, a
 * page count and a layout verdict. Two small builders supply the inputs, and the tests follow them
 * through the printable width in dots, the target size on gap and continuous media, the refusals,
 * the text forms and the check of element boxes against the usable area. Page sizes are compared
 * through toString(), so the text forms tested further down also decide how exact the size cases
 * are.
 */
#include "infrastructure/printing/labels/label_media.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// The mode follows from the gap alone: a gap above 0 makes gap media, and a gap of 0 makes
// continuous media, so a case picks its mode through gapMm.
MediaProfile media(double widthMm, double heightMm, double gapMm, int dpi = 203,
                   std::optional<int> printable = std::nullopt)
{
    return {widthMm, heightMm, gapMm, dpi, printable,
            gapMm > 0 ? MediaMode::gap : MediaMode::continuous};
}

// The width is given in millimetres but the height in dots, because the page limits under test are
// dot counts. The dot density fills in the other two fields, so both units describe the same
// content as long as dpi matches the media's.
ContentSize contentOf(double widthMm, double heightDots, int dpi = 203)
{
    const double d = labelDotsPerMm(dpi);
    return {widthMm, heightDots / d, heightDots, widthMm * d};
}

TEST(LabelMediaTest, PrintableWidthFollowsTheHeadAndTheGivenLimit)
{
    // Dots are the width times dpi / 25.4, rounded: 40 mm at 203 dpi is 319.7, so 320. From 50 to
    // 54 mm the head limit of 384 wins, while 55 mm is back at 440. A dpi below 100 counts as 203;
    // at 100 the limit shrinks with the density, giving 189 instead of 197. A given printable
    // width applies only above 100 dots and never raises the maximum: 101 is used, 100 is ignored
    // and 1000 ends at 464.
    struct Case
    {
        double widthMm;
        int dpi;
        std::optional<int> printable;
        int maxPhysical;
        int effective;
    };
    const Case cases[] = {
            {40, 203, {}, 320, 320},   {50, 203, {}, 384, 384},   {58, 203, {}, 464, 464},
            {80, 203, {}, 639, 639},   {54, 203, {}, 384, 384},   {55, 203, {}, 440, 440},
            {50, 0, {}, 384, 384},     {50, 72, {}, 384, 384},    {50, 99, {}, 384, 384},
            {50, 100, {}, 189, 189},   {80, 203, 100, 639, 639},  {80, 203, 101, 639, 101},
            {58, 203, 1000, 464, 464},
    };
    for (const Case &c : cases) {
        const MediaProfile m = media(c.widthMm, 30, 2, c.dpi, c.printable);
        EXPECT_EQ(m.maxPhysicalDots(), c.maxPhysical) << c.widthMm << " mm at " << c.dpi;
        EXPECT_EQ(m.effectivePrintableDots(), c.effective) << c.widthMm << " mm at " << c.dpi;
    }
    // 384 dots at 203 / 25.4 = 7.992 dots per mm are 48.05 mm, so the width in millimetres comes
    // from the limited dots and not from the 50 mm of the media.
    EXPECT_NEAR(media(50, 30, 2).printableWidthMm(), 48.05, 0.005);
}

TEST(LabelMediaTest, TargetSizeOnGapAndContinuousMedia)
{
    struct Case
    {
        MediaProfile media;
        ContentSize content;
        TargetPageSize expected;
    };
    // Past the one-label limit the count is the height divided by the page dots, rounded up: 500 /
    // 165 = 3.03 gives 4 pages. 25 × 165 would need 25 pages and stops at the cap of 20. The
    // continuous cases leave both dot fields at 0, which shows that their length comes from the
    // height in millimetres: 37.25 + 2 = 39.25, up to 39.3. Content of 54.0 mm is accepted
    // although only 48.05 mm are printable.
    const Case cases[] = {
            // 50 × 30: 240 dots, one label up to 230 dots, then pages of 165 dots.
            {media(50, 30, 2), contentOf(40, 230.0), {50, 30, 1, MediaMode::gap}},
            {media(50, 30, 2), contentOf(40, 230.01), {50, 30, 2, MediaMode::gap}},
            {media(50, 30, 2), contentOf(40, 500), {50, 30, 4, MediaMode::gap}},
            {media(50, 30, 2), contentOf(40, 25 * 165), {50, 30, 20, MediaMode::gap}},
            // 50 × 40: 320 dots, one label up to 314 dots.
            {media(50, 40, 2), contentOf(40, 314.0), {50, 40, 1, MediaMode::gap}},
            {media(50, 40, 2), contentOf(40, 700), {50, 40, 4, MediaMode::gap}},
            // Continuous media: content + 2 mm, 15 … 300, up to the next tenth.
            {media(58, 40, 0), {40, 37.25, 0, 0}, {58, 39.3, 1, MediaMode::continuous}},
            {media(58, 40, 0), {40, 5, 0, 0}, {58, 15.0, 1, MediaMode::continuous}},
            {media(58, 40, 0), {40, 400, 0, 0}, {58, 300.0, 1, MediaMode::continuous}},
            // Wide content never fails on wide media.
            {media(80, 50, 2), contentOf(90, 100), {80, 50, 1, MediaMode::gap}},
            {media(50, 30, 2), contentOf(54.0, 100), {50, 30, 1, MediaMode::gap}},
    };
    for (const Case &c : cases) {
        const TargetPageSize target = DynamicLabelSizeEngine::determineTargetSize(c.content, c.media);
        EXPECT_EQ(target.toString(), c.expected.toString()) << c.media.toString().toStdString() << " "
                                                            << c.content.toString().toStdString();
    }
}

TEST(LabelMediaTest, ContentTooWideAndMissingWidthAreRefusedWithTheirTexts)
{
    // Only PrintLayoutException is turned into text; another exception type would escape and fail
    // the test. "no failure" keeps an accepted size from passing as a refusal.
    const auto failure = [](const ContentSize &content, const MediaProfile &m) {
        try {
            DynamicLabelSizeEngine::determineTargetSize(content, m);
        } catch (const PrintLayoutException &e) {
            return std::string(e.what());
        }
        return std::string("no failure");
    };
    EXPECT_EQ(failure(contentOf(60, 100), media(50, 30, 2)),
              "PrintLayoutException(content_exceeds_printable_width): Content width (60.0mm) "
              "exceeds printable media width (48.0mm).");
    // A width of 0 fails before the content is looked at.
    EXPECT_EQ(failure(contentOf(60, 100), media(0, 30, 2)),
              "PrintLayoutException(invalid_media_width): Media width must be greater than 0 mm.");
}

TEST(LabelMediaTest, TextForms)
{
    // The forms round differently. The media width drops its fraction (50.7 becomes 50), the
    // target height rounds a half up (39.25 becomes 39.3), and content dots are cut off and
    // printed width first, although the height is stored first.
    EXPECT_EQ(media(50.7, 30, 2).toString(), QStringLiteral("MediaProfile(50×30 mm, gap: 2.0mm, dpi: 203, mode: gap)"));
    EXPECT_EQ((TargetPageSize{58, 39.25, 1, MediaMode::continuous}).toString(),
              QStringLiteral("TargetPageSize(58.0×39.3 mm, pages: 1, mode: continuous)"));
    EXPECT_EQ((ContentSize{40, 30, 240.7, 319.9}).toString(),
              QStringLiteral("ContentSize(40.0×30.0 mm, dots: 319×240)"));
    // The box holds left, top, width and height, so the right edge is 1 + 3 = 4 and the bottom
    // edge is 2 + 4 = 6.
    EXPECT_EQ((ElementBoundingBox{QStringLiteral("OrderNo"), 1, 2, 3, 4}).toString(),
              QStringLiteral("OrderNo(L:1.0, T:2.0, R:4.0, B:6.0)"));
}

TEST(LabelMediaTest, PageLayoutReportsOnlyElementsBeyondTheArea)
{
    // The area holds edges, not a size: left 40, top 20, right 434 and bottom 302.02. The first
    // box ends exactly on the right and bottom edges, and the second oversteps left and right by
    // 0.005, which is tolerated.
    const UsablePrintArea area{40, 20, 434, 302.02};
    const QList<ElementBoundingBox> boxes = {
            {QStringLiteral("OnEdge"), 40, 20, 394, 282.02},
            {QStringLiteral("WithinTolerance"), 39.995, 20, 394.01, 10},
            {QStringLiteral("PastRight"), 100, 30, 334.5, 10},
            {QStringLiteral("LeftOfArea"), 37, 30, 10, 10},
            {QStringLiteral("Below"), 40, 300, 10, 5},
    };
    const LayoutValidationReport report
            = DynamicLabelSizeEngine::validatePageLayout(boxes, 0, area);
    EXPECT_FALSE(report.valid);
    // A fatal check, because the lines below index into the list. Errors keep the order of the
    // boxes.
    ASSERT_EQ(report.errors.size(), 3);
    EXPECT_EQ(report.errors[0],
              QStringLiteral("OVERFLOW DETECTED: [PastRight]\n"
                             "  Left:   100.0 (usableLeft: 40.0)\n"
                             "  Top:    30.0 (usableTop: 20.0)\n"
                             "  Right:  434.5 (usableRight: 434.0)\n"
                             "  Bottom: 40.0 (usableBottom: 302.0)\n"
                             "  OverflowX: +0.5\n"
                             "  OverflowY: 0.0"));
    // The sign tells the side: 37 - 40 = -3.0 lies left of the area, and 305 - 302.02 = 2.98
    // prints as +3.0 below it.
    EXPECT_TRUE(report.errors[1].endsWith(QStringLiteral("OverflowX: -3.0\n  OverflowY: 0.0")));
    EXPECT_TRUE(report.errors[2].endsWith(QStringLiteral("OverflowX: 0.0\n  OverflowY: +3.0")));
    EXPECT_EQ(report.toString(),
              QStringLiteral("LayoutValidationReport(valid: false, elements: 5, errors: 3)"));

    const LayoutValidationReport empty = DynamicLabelSizeEngine::validatePageLayout({}, 2, area);
    EXPECT_TRUE(empty.valid);
    EXPECT_TRUE(empty.errors.isEmpty());
}

} // namespace
} // namespace korvane
