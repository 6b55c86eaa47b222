#pragma once

#include "domain/printing/printing_engine.h"
#include "platform/json/json.h"

#include <optional>

namespace korvane {

// The label media of a label job, settled from its payload, the printer's capabilities frozen
// into it, the printer's connection settings and the design profile, in that order of
// precedence per value; the first present value decides, even when it cannot be read.
struct TsplJobMedia
{
    int widthMm = 50;
    int heightMm = 30;
    int gapMm = 2;
    int dpi = 203;
    bool autoDetectGap = false;
    std::optional<int> printableWidthDots;
    int direction = 0;
    bool isSackLabel = false;
    // The bitmap page drawn with the label font, unless the design asks for the text commands.
    bool canvas = true;
};

// The four JSON texts of a label job, each decoded as a map.
struct TsplJobMaps
{
    Json payload;
    Json design;
    Json capability;
    Json config;

    // Throws FormatError for a text that is not JSON, TypeError for one that is not an object
    // (or a transport "config" that is not one).
    static TsplJobMaps read(const PrintJobRecord &job);
    // Throws TypeError for a printable width that is not an integer.
    TsplJobMedia media() const;
};

// Product and shelf labels, jobs of renderer versions "tspl-product…": every label of the job's
// payload one after the other, each a canvas page or the printer's text commands. A label that
// cannot be read or laid out fails the whole job, so no label of it is printed.
class TsplProductLabelRenderer final : public PrintRenderer
{
public:
    bool supports(PrintDocumentKind kind, const QString &rendererVersion) const override;
    // With the label font as far as it has been loaded already.
    RenderedPrintDocument render(const PrintJobRecord &job) const override;
    // Loads the label font first.
    QCoro::Task<RenderedPrintDocument> renderAsync(PrintJobRecord job) const override;
};

// A customer order's package label or one hazelnut sack's label, jobs of renderer versions
// "tspl-order…". The order's content is measured and its page sized before either engine runs, so
// content that does not fit the media fails the job whichever engine the design names.
class TsplOrderLabelRenderer final : public PrintRenderer
{
public:
    bool supports(PrintDocumentKind kind, const QString &rendererVersion) const override;
    // With the label font as far as it has been loaded already, drawn on the calling thread.
    RenderedPrintDocument render(const PrintJobRecord &job) const override;
    // Loads the label font first and draws order pages on a worker thread, so a long label does
    // not stall the counter.
    QCoro::Task<RenderedPrintDocument> renderAsync(PrintJobRecord job) const override;
};

} // namespace korvane
