#pragma once

#include "infrastructure/printing/labels/canvas_label_engine.h"
#include "infrastructure/printing/labels/label_media.h"

#include <QDateTime>

namespace korvane {

// The data of one customer order's label, as the order label renderer reads it from the job.
struct CanvasOrderLabelRequest
{
    QString customerName;
    std::optional<QString> customerPhone;
    int direction = 0;
    int dpi = 203;
    std::optional<QString> fontFamily;
    QString fontSize = QStringLiteral("Orta");
    double discountAmount = 0;
    double previousDebt = 0;
    double quantity = 1;
    std::optional<QDateTime> timestamp;
    TargetPageSize targetPage;
    bool showTotalAmount = true;
    bool showQrCode = true;
    bool showOrderNo = true;
    bool showDate = true;
    bool showCustomerName = true;
    std::optional<QString> qrData;
    QString productName;
    std::optional<int> printableWidthDots;
    QString paymentStatus = QStringLiteral("Bilinmiyor");
    bool paginateOnOverflow = true;
    std::optional<double> totalAmount;
    QString orderNo;
    std::optional<QString> note;
    std::optional<Json> items;
    int gapMm = 0;
};

// One order line laid out for its page.
struct CanvasMeasuredItem
{
    CanvasTextBlock nameLayout;
    CanvasTextBlock detailLayout;
    double height = 0;
    bool sideBySide = false;
};

// The first page's header as the measurement and the painter both lay it out: the customer's
// name on the left beside the right column (order number, date, phone), or, where the name cannot
// stand beside the column without a word broken apart, across the width with the column below.
struct CanvasOrderHeader
{
    std::optional<CanvasTextBlock> name;
    // Each entry of the right column with the element name the layout check knows it by.
    QList<std::pair<QString, CanvasTextBlock>> column;
    double columnHeight = 0;
    bool stacked = false;

    // Where the column starts below the header's top, and the header's height.
    double columnTop() const { return stacked && name ? name->height() + 2 : 0; }
    double height() const;
};

// Everything the page painter needs, measured once per label. Lengths are dots.
struct CanvasOrderPageParams
{
    QList<QList<CanvasMeasuredItem>> pages;
    int canvasWidthDots = 0;
    int bytesPerRow = 0;
    int pageHeightDots = 0;
    int widthMm = 0;
    int heightMm = 0;
    bool continuousMedia = false;
    int gapMm = 0;
    int direction = 0;
    double leftMargin = 0;
    double topMargin = 0;
    double bottomMargin = 0;
    double rightEdge = 0;
    double usableBottom = 0;
    double contentWidth = 0;
    bool isWide = false;
    bool isTall = false;
    QString orderNo;
    QString customerName;
    std::optional<QString> customerPhone;
    double previousDebt = 0;
    QString paymentStatus;
    std::optional<QString> note;
    QString dateText;
    std::optional<double> totalAmount;
    double discountAmount = 0;
    bool showCustomerName = true;
    bool showOrderNo = true;
    bool showDate = true;
    bool showTotalAmount = true;
    bool showQr = false;
    QString qrText;
    int qrCellDots = 2;
    double qrSizeDots = 0;
    double qrRightInset = 0;
    double qrBottomInset = 0;
    double fontScale = 1;
    double itemFontSize = 18;
    double smallFontSize = 15;
    double noteFontSize = 19.5;
    double totalFontSize = 23;
    std::optional<QString> fontFamily;

    CanvasTextStyle textStyle(double size, int weight = 400, bool italic = false) const;
    double strokeWidth() const { return isWide ? 2 : 1.2; }
    // The customer's name fitted into `nameWidth`: shrinks from its size down to 22 while it is
    // too tall, cut, or has a word wider than the width. None when, with `whole`, a word is still
    // wider than the width at 22.
    std::optional<CanvasTextBlock> fittedCustomerName(double nameWidth, double columnHeight,
                                                      bool whole = false) const;
    // The first page's header; `pageCounter` follows the order number (" (1/3)").
    CanvasOrderHeader firstHeader(const QString &pageCounter) const;
};

// Measures the order, sizes continuous media to its content, splits the lines into pages.
CanvasOrderPageParams measureCanvasOrderLabel(const CanvasOrderLabelRequest &request);
// The TSPL of every page; a page that cannot be drawn fails the label (StateError).
QByteArray renderCanvasOrderPages(const CanvasOrderPageParams &params);

// Both steps. Expects the font family resolved.
QByteArray generateOrderLabelBytes(const CanvasOrderLabelRequest &request);
// Loads the label font when none is named, then measures and draws on a worker thread so a
// long label never stalls the counter.
QCoro::Task<QByteArray> generateOrderLabelBytesAsync(CanvasOrderLabelRequest request);

} // namespace korvane
