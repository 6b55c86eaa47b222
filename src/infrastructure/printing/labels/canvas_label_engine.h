#pragma once

#include "platform/json/json.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QPainter;

namespace korvane {

// How a label text is drawn. Sizes are printer dots; the family is the one handed to the
// generator (none: the platform's default font).
struct CanvasTextStyle
{
    double fontSize = 12;
    int fontWeight = 400;
    bool italic = false;
    QColor color = Qt::black;
    std::optional<QString> family;
};

// Where a text may go: without a maximum width it stays on one line. maxLines 0 means no limit.
struct CanvasTextLimits
{
    std::optional<double> maxWidth;
    double minWidth = 0;
    bool centered = false;
    int maxLines = 0;
    QString ellipsis;
};

// Limits of a text laid out within `width`, left aligned.
CanvasTextLimits canvasWithin(double width, int maxLines = 0, QString ellipsis = {});

// A text laid out before it is painted. Its width is the smaller of the text's unwrapped width and
// the maximum width (but at least the minimum width); lines beyond maxLines are dropped, the last
// kept line then ending in the ellipsis.
class CanvasTextBlock
{
public:
    CanvasTextBlock() = default;
    CanvasTextBlock(const QString &text, const CanvasTextStyle &style,
                    const CanvasTextLimits &limits = {});

    double width() const { return m_width; }
    double height() const { return m_height; }
    int lineCount() const { return int(m_lines.size()); }
    bool didExceedMaxLines() const { return m_cut; }
    const QStringList &lines() const { return m_lines; }
    // The face and size the text is drawn in.
    const QFont &font() const { return m_font; }

    void paint(QPainter &painter, double x, double y) const;

private:
    QFont m_font;
    QColor m_color;
    QStringList m_lines;
    QList<double> m_lineWidths;
    double m_lineHeight = 0;
    double m_ascent = 0;
    double m_width = 0;
    double m_height = 0;
    bool m_centered = false;
    bool m_cut = false;
};

// One canvas page in printer dots: whole millimetres as written to SIZE, the drawing narrowed to
// the print head, the canvas a whole number of bitmap bytes wide.
struct CanvasPageGeometry
{
    int dpi = 203;
    int widthMm = 0;
    int heightMm = 0;
    int drawingWidthDots = 0;
    int bytesPerRow = 0;
    int canvasWidthDots = 0;
    int heightDots = 0;
};

// Which canvas pixels become printed dots.
enum class CanvasDarkRule {
    singlePage, // shelf and sack labels: alpha above 50 and luminance below 200
    orderPage,  // order pages: luminance below 160, alpha not looked at
};

// The printer-drawn QR code of an order label's last page.
struct CanvasPageQr
{
    int x = 0;
    int y = 0;
    int cellDots = 2;
    QString text;
};

// The TSPL around one page bitmap.
struct CanvasPageFrame
{
    int widthMm = 0;
    int heightMm = 0;
    int gapMm = 0;
    int direction = 0;
    int bytesPerRow = 0;
    int heightDots = 0;
    QByteArray bitmap;
    std::optional<CanvasPageQr> qr;
    int copies = 1;
};

// Loads the label font's files at most once and registers them as the label font: one TrueType
// file when a path is given, else the regular and bold faces the build embeds (so every weight a
// label sets is drawn from the font's own faces on any machine). A caller that arrives while the
// first load is still reading waits for it and gets the same answer; after the first attempt,
// success or failure, every call answers the kept result.
class LabelFontLoader
{
public:
    explicit LabelFontLoader(QString fontPath);
    ~LabelFontLoader();

    QCoro::Task<std::optional<QString>> ensureLoaded();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// What every canvas label shares: the label font, page geometry, the page image, the conversion
// to 1-bit rows and the TSPL that frames a page.
class TsplCanvasLabelEngine
{
public:
    // The family name under which labels ask for the label font.
    static QString labelFontFamily();
    // "KorvaneLabelFont" or none when the configured font could not be registered.
    static QCoro::Task<std::optional<QString>> ensureFontLoaded();

    // A resolution below 100 dpi counts as 203.
    static int effectiveDpi(int dpi);
    static int mmToDots(double mm, int dpi);
    static CanvasPageGeometry pageGeometry(int widthMm, int heightMm, int dpi,
                                           std::optional<int> printableWidthDots,
                                           int maxHeightMm);

    // A white page of exactly width × height pixels at one pixel per dot, with the painter set
    // up for label drawing. A null image when it could not be allocated.
    static QImage newPage(int widthDots, int heightDots);
    // One bit a dot, the leftmost dot in the most significant bit, 1 white and 0 printed; empty
    // when the image has no pixels.
    static QByteArray monochromeRows(const QImage &page, CanvasDarkRule rule);
    static QByteArray framePage(const CanvasPageFrame &frame);

    // Code 128 (code sets chosen automatically) stretched to fill `width`: the bars from x = 0.
    // Empty when the text cannot be encoded.
    static QList<QRectF> code128Bars(const QString &text, double width, double height);
    static void fillBars(QPainter &painter, const QList<QRectF> &bars, double x, double y);

    // The digits of a phone number without the country code and without the trunk zero.
    static QString formatCompactPhone(const QString &phone);
};

// One line of an order as an order label reads it ("product_name" else "name", "quantity",
// "unit_price" else "unitPrice", "total" else "line_total").
struct CanvasOrderLine
{
    QString name;
    double quantity = 1;
    // The line's own unit (LineUnit): "adet" for pieces, "kg" for weighed goods.
    QString unit = QStringLiteral("adet");
    std::optional<double> unitPrice;
    std::optional<double> total;

    // A present amount that is not a number is a TypeError.
    static CanvasOrderLine fromJson(const Json &item);
    // Pieces: "2 x 4.00 = 8.00 TL", "1 Adet  10.00 TL", "3 x 5.00 TL" or "3 x". Any other unit
    // is named with the quantity's decimals: "1,75 kg x 120.00 = 210.00 TL", "0,5 kg = 60.00 TL"
    // or "0,25 kg".
    QString detailText() const;
};

// The order's lines; an order without an item list is printed as one line of its product.
QList<CanvasOrderLine> canvasOrderLines(const std::optional<Json> &items,
                                        const QString &productName, double quantity,
                                        std::optional<double> totalAmount);
// The customer's name, or "Genel Müşteri" when it is empty or an identifier rather than a name.
QString canvasOrderCustomerName(const QString &customerName);
// The QR text printed on the order label: the given text, else "order|" and the order number.
QString canvasOrderQrText(const std::optional<QString> &qrData, const QString &orderNo);
QString canvasOrderTotalText(double total, double discount);
QString canvasAmountText(double amount);

// The family the label font was registered under when `family` names the label font alias; the
// name itself otherwise.
QString resolveLabelFontFamily(const QString &family);

} // namespace korvane
