#pragma once

#include "domain/printing/printing_engine.h"

namespace korvane {

// Lays out every receipt-like document (sales, orders, collections, installment and hazelnut
// documents, reports) as the ESC/POS bytes of one copy, for jobs of renderer version
// "escpos-v1". The document travels in the payload; the design snapshot chooses the code page and
// the optional blocks, the capability snapshot the paper width (48 columns above 58 mm, else 32).
// The whole document is built before anything is returned, so a payload it cannot read fails the
// render and nothing is printed in part.
class EscPosReceiptRenderer final : public PrintRenderer
{
public:
    static QString version() { return QStringLiteral("escpos-v1"); }

    bool supports(PrintDocumentKind kind, const QString &rendererVersion) const override;
    RenderedPrintDocument render(const PrintJobRecord &job) const override;
};

// Prints the jobs the old print queue left behind: their payload is the byte values as
// comma-separated text, printed as they are.
class LegacyRawPrintRenderer final : public PrintRenderer
{
public:
    static QString version() { return QStringLiteral("legacy-raw-v1"); }

    bool supports(PrintDocumentKind kind, const QString &rendererVersion) const override;
    RenderedPrintDocument render(const PrintJobRecord &job) const override;
};

} // namespace korvane
