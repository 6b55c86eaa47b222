/*
 * Builds label pages as in-memory images and turns them into TSPL print commands. A page's size
 * comes from pageGeometry and its white image from newPage; text blocks and barcode bars are
 * painted on it, monochromeRows reduces it to dark and light dots, and framePage wraps those rows
 * in commands. Text is measured when a CanvasTextBlock is constructed, so the label font has to be
 * loaded before that. The load leaves the registered family name in one mutex-guarded place that
 * font creation reads. The order helpers towards the end supply the wording: product lines,
 * customer name, QR text and totals.
 */
#include "infrastructure/printing/labels/canvas_label_engine.h"

#include "config/environment_config.h"
#include "domain/utils/line_unit.h"
#include "infrastructure/printing/labels/tspl_command_stream.h"
#include "platform/errors/type_error.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QFuture>
#include <QMutex>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <zint.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvane {

namespace {

// Pages are 72 dpi images, so a point is a pixel is a dot.
constexpr int kCanvasDotsPerMeter = 2835;
// The font database rounds every font to a whole pixel size, which would lay 39.6 dots out as 40.
// Text is therefore measured at this many times its size and painted scaled back down.
constexpr double kCanvasTextScale = 64;

// Links the fixed label font name to the family name the font file really registered under. The
// loader writes it on the application's thread while text may be measured on another, so both
// sides hold the mutex.
struct CanvasFontAlias
{
    QMutex mutex;
    QString registeredFamily;
};

CanvasFontAlias &canvasFontAlias()
{
    static CanvasFontAlias alias;
    return alias;
}

// The paint device text is measured against, so measuring and painting agree on the resolution.
const QImage &canvasMeasureDevice()
{
    // Each thread gets its own 1x1 image, so no paint device is shared between threads that
    // measure text at the same time.
    thread_local const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.setDotsPerMeterX(kCanvasDotsPerMeter);
        image.setDotsPerMeterY(kCanvasDotsPerMeter);
        return image;
    }();
    return device;
}

// The font is made at 64 times the style's size: 39.6 dots become 2534 pixels, which is 39.59 dots
// once painted back down. Anything measured with it must be divided by kCanvasTextScale. The
// family is resolved here, so a font registered later doesn't change a QFont already made.
QFont canvasFontFor(const CanvasTextStyle &style)
{
    QFont font = style.family ? QFont(resolveLabelFontFamily(*style.family)) : QFont();
    font.setPixelSize(std::max(1, int(std::round(style.fontSize * kCanvasTextScale))));
    font.setWeight(QFont::Weight(std::clamp(style.fontWeight, 100, 900)));
    font.setItalic(style.italic);
    font.setKerning(true);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Line breaks as the text layout makes them within `width`, each line without its trailing
// spaces, with the text offset where each line starts.
QList<std::pair<int, QString>> canvasWrapLines(const QString &text, const QFont &font, double width)
{
    QString prepared = text;
    // QTextLayout breaks a line at the line separator, not at a newline. The swap is one character
    // for one, so the offsets returned below also fit the caller's original text.
    prepared.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(prepared, font, const_cast<QImage *>(&canvasMeasureDevice()));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<std::pair<int, QString>> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The layout works in the enlarged font's units, so the width in dots has to be enlarged
        // too.
        line.setLineWidth(width * kCanvasTextScale);
        QString part = prepared.mid(line.textStart(), line.textLength());
        while (!part.isEmpty() && (part.back().isSpace() || part.back() == QChar::LineSeparator))
            part.chop(1);
        lines.append({line.textStart(), part});
    }
    layout.endLayout();
    // At least one line always comes back, so a block of empty text is still one line high.
    if (lines.isEmpty())
        lines.append({0, QString()});
    return lines;
}

// Carries raw file bytes from the worker thread to the application's thread. A missing file is
// told apart from an unreadable one: only the second sets an error, and so only it gets logged.
struct CanvasFontLoadOutcome
{
    bool exists = false;
    QList<QByteArray> faces;
    QString error;
};

// The label font's faces in the program's resources; Liberation Sans has no faces between them,
// so weights up to 500 draw the regular one and heavier weights the bold one.
const QStringList &embeddedLabelFontFiles()
{
    static const QStringList files { QStringLiteral(":/fonts/LiberationSans-Regular.ttf"),
                                     QStringLiteral(":/fonts/LiberationSans-Bold.ttf") };
    return files;
}

} // namespace

CanvasTextLimits canvasWithin(double width, int maxLines, QString ellipsis)
{
    CanvasTextLimits limits;
    limits.maxWidth = width;
    limits.maxLines = maxLines;
    limits.ellipsis = std::move(ellipsis);
    return limits;
}

// Wraps, cuts and measures the text once; paint only replays the stored lines. Sizes are kept in
// dots, already divided by the text scale.
CanvasTextBlock::CanvasTextBlock(const QString &text, const CanvasTextStyle &style,
                                 const CanvasTextLimits &limits)
    : m_font(canvasFontFor(style))
    , m_color(style.color)
    , m_centered(limits.centered)
{
    const QFontMetricsF scaled(m_font, &canvasMeasureDevice());
    m_lineHeight = scaled.lineSpacing() / kCanvasTextScale;
    m_ascent = scaled.ascent() / kCanvasTextScale;
    const struct
    {
        const QFontMetricsF &scaled;
        double horizontalAdvance(const QString &text) const
        {
            return scaled.horizontalAdvance(text) / kCanvasTextScale;
        }
    } metrics{scaled};
    const double maxWidth = limits.maxWidth ? std::max(*limits.maxWidth, 0.0)
                                            : 1e5; // wider than any label
    // Width of the widest line as if nothing wrapped. A 300-dot line in a 200-dot limit thus makes
    // the block 200 wide, even if its longest wrapped line takes only 180.
    double unwrapped = 0;
    for (const QString &part : QString(text).replace(QChar::LineSeparator, u'\n').split(u'\n'))
        unwrapped = std::max(unwrapped, metrics.horizontalAdvance(part));

    QList<std::pair<int, QString>> lines = canvasWrapLines(text, m_font, maxWidth);
    // A maxLines of zero or less means no limit. With an empty ellipsis the surplus lines are
    // dropped and the last kept line stays as it was wrapped.
    if (limits.maxLines > 0 && lines.size() > limits.maxLines) {
        m_cut = true;
        const int lastStart = lines[limits.maxLines - 1].first;
        lines.resize(limits.maxLines);
        if (!limits.ellipsis.isEmpty()) {
            // The last kept line takes as much of the rest as still fits beside the ellipsis.
            QString rest = QString(text).mid(lastStart).simplified();
            // Binary search for the longest prefix that fits. With 10 characters of which 6 fit,
            // mid runs 5, 8, 6, 7 and lo ends at 6. Rounding mid up matters: rounded down, lo =
            // mid would loop forever once hi is lo + 1. If no prefix fits, lo stays 0 and the line
            // is the ellipsis alone.
            int lo = 0;
            int hi = int(rest.size());
            while (lo < hi) {
                const int mid = (lo + hi + 1) / 2;
                if (metrics.horizontalAdvance(rest.left(mid).trimmed() + limits.ellipsis)
                    <= maxWidth)
                    lo = mid;
                else
                    hi = mid - 1;
            }
            lines.back().second = rest.left(lo).trimmed() + limits.ellipsis;
        }
    }
    for (const auto &line : lines) {
        m_lines.append(line.second);
        m_lineWidths.append(metrics.horizontalAdvance(line.second));
    }
    double widest = unwrapped;
    // The cut line can be wider than any original one: "AA" and "BB" on separate lines, cut to a
    // single line, become "AA BB" plus the ellipsis.
    if (m_cut)
        widest = std::max(widest, *std::max_element(m_lineWidths.cbegin(), m_lineWidths.cend()));
    // The minimum width is applied last, so it wins over maxWidth when the two conflict.
    m_width = std::max(std::min(widest, maxWidth), limits.minWidth);
    m_height = m_lineHeight * m_lines.size();
}

// The point given is the block's top left corner. drawText expects a baseline, hence the added
// ascent, and positions are multiplied by the text scale because the painter is shrunk by the same
// factor.
void CanvasTextBlock::paint(QPainter &painter, double x, double y) const
{
    painter.save();
    painter.translate(x, y);
    painter.scale(1 / kCanvasTextScale, 1 / kCanvasTextScale);
    painter.setFont(m_font);
    painter.setPen(m_color);
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        // Centres within the block's own width, so a minWidth larger than the text moves the text
        // to the middle of that space.
        const double dx = m_centered ? (m_width - m_lineWidths[i]) / 2 : 0;
        painter.drawText(QPointF(dx, i * m_lineHeight + m_ascent) * kCanvasTextScale, m_lines[i]);
    }
    painter.restore();
}

struct LabelFontLoader::State
{
    QString path;
    // Empty until the first ensureLoaded call, then kept for good, whether that load succeeded or
    // not.
    std::optional<QFuture<std::optional<QString>>> loading;
};

LabelFontLoader::LabelFontLoader(QString fontPath)
    : m_state(std::make_shared<State>())
{
    m_state->path = std::move(fontPath);
}

LabelFontLoader::~LabelFontLoader() = default;

// The first call starts the load and later ones await the same future, so a failed load is not
// tried again. Nothing suspends between the check and the assignment, so successive calls on one
// thread can't start two loads.
QCoro::Task<std::optional<QString>> LabelFontLoader::ensureLoaded()
{
    // The coroutine holds its own reference, so the state outlives a loader destroyed during the
    // wait.
    const std::shared_ptr<State> state = m_state;
    if (!state->loading) {
        const QStringList paths
                = state->path.isEmpty() ? embeddedLabelFontFiles() : QStringList { state->path };
        QFuture<CanvasFontLoadOutcome> read = QtConcurrent::run([paths] {
            CanvasFontLoadOutcome outcome;
            for (const QString &path : paths) {
                QFile file(path);
                // Overwritten for each path, so one missing face makes the whole load yield no
                // font, even if an earlier face was read.
                outcome.exists = file.exists();
                if (!outcome.exists)
                    return outcome;
                if (!file.open(QIODevice::ReadOnly)) {
                    outcome.error = file.errorString();
                    return outcome;
                }
                outcome.faces.append(file.readAll());
            }
            return outcome;
        });
        // Registration happens back on the thread that owns the application's fonts.
        state->loading = read.then(QCoreApplication::instance(),
                                   [](CanvasFontLoadOutcome outcome) -> std::optional<QString> {
            if (!outcome.exists)
                return std::nullopt;
            QString error = outcome.error;
            QString family;
            for (const QByteArray &face : std::as_const(outcome.faces)) {
                if (!error.isEmpty())
                    break;
                // Returns -1 when Qt rejects the data. The first face's family name is the one
                // kept, and a failure stops the loop before the remaining faces are registered.
                const int id = QFontDatabase::addApplicationFontFromData(face);
                const QStringList families = id < 0 ? QStringList()
                                                    : QFontDatabase::applicationFontFamilies(id);
                if (families.isEmpty())
                    error = QStringLiteral("the font file could not be registered");
                else if (family.isEmpty())
                    family = families.first();
            }
            // The name is published only after every face has registered; until then
            // resolveLabelFontFamily hands back the fixed name unchanged.
            if (error.isEmpty()) {
                QMutexLocker lock(&canvasFontAlias().mutex);
                canvasFontAlias().registeredFamily = family;
            }
            if (!error.isEmpty()) {
                qDebug().noquote()
                        << QStringLiteral("[TsplCanvasLabelEngine] Font loader warning: ") + error;
                return std::nullopt;
            }
            // Callers get the fixed name to put in their styles, not the registered one;
            // resolveLabelFontFamily swaps it when the font is created.
            return TsplCanvasLabelEngine::labelFontFamily();
        });
    }
    const QFuture<std::optional<QString>> loading = *state->loading;
    co_return co_await loading;
}

// Families other than the label font's pass through untouched. Before a successful load the fixed
// name itself is returned, and Qt then picks a substitute font for it.
QString resolveLabelFontFamily(const QString &family)
{
    if (family != TsplCanvasLabelEngine::labelFontFamily())
        return family;
    QMutexLocker lock(&canvasFontAlias().mutex);
    return canvasFontAlias().registeredFamily.isEmpty() ? family
                                                        : canvasFontAlias().registeredFamily;
}

QString TsplCanvasLabelEngine::labelFontFamily()
{
    return QStringLiteral("KorvaneLabelFont");
}

QCoro::Task<std::optional<QString>> TsplCanvasLabelEngine::ensureFontLoaded()
{
    // The configured path is read once, on the first call; changing the setting later has no
    // effect on this loader.
    static LabelFontLoader loader(EnvironmentConfig::current().labelFontPath);
    co_return co_await loader.ensureLoaded();
}

// Values below 100, zero and negatives included, count as not set and become 203.
int TsplCanvasLabelEngine::effectiveDpi(int dpi)
{
    return dpi < 100 ? 203 : dpi;
}

// Rounds to the nearest dot: 48 mm at 203 dpi is 383.6, so 384.
int TsplCanvasLabelEngine::mmToDots(double mm, int dpi)
{
    return int(std::round(effectiveDpi(dpi) * mm / 25.4));
}

// A 50 x 40 mm label at 203 dpi would be 400 dots wide, but labels up to 54 mm are capped at 48
// mm, giving 384 dots, 48 bytes per row and 320 rows. maxHeightMm must be at least 15, because
// std::clamp needs its lower bound not to exceed the upper.
CanvasPageGeometry TsplCanvasLabelEngine::pageGeometry(int widthMm, int heightMm, int dpi,
                                                       std::optional<int> printableWidthDots,
                                                       int maxHeightMm)
{
    CanvasPageGeometry g;
    g.dpi = effectiveDpi(dpi);
    g.widthMm = std::clamp(widthMm, 20, 150);
    g.heightMm = std::clamp(heightMm, 15, maxHeightMm);
    g.drawingWidthDots = mmToDots(g.widthMm, g.dpi);
    if (g.widthMm <= 54)
        g.drawingWidthDots = std::min(g.drawingWidthDots, mmToDots(48, g.dpi));
    // A reported printable width can only narrow the drawing area; values of 100 or less are
    // ignored.
    if (printableWidthDots && *printableWidthDots > 100)
        g.drawingWidthDots = std::min(g.drawingWidthDots, *printableWidthDots);
    // Rows are sent in whole bytes, so the canvas is rounded up to a multiple of 8: 799 drawing
    // dots need 100 bytes and an 800-dot canvas. Drawing should keep to drawingWidthDots, not the
    // padded width.
    g.bytesPerRow = (g.drawingWidthDots + 7) / 8;
    g.canvasWidthDots = g.bytesPerRow * 8;
    g.heightDots = mmToDots(g.heightMm, g.dpi);
    return g;
}

// Gives a null image for a size of zero or less, or when the memory can't be had, so callers check
// isNull before painting.
QImage TsplCanvasLabelEngine::newPage(int widthDots, int heightDots)
{
    if (widthDots <= 0 || heightDots <= 0)
        return {};
    QImage page(widthDots, heightDots, QImage::Format_ARGB32);
    if (page.isNull())
        return page;
    page.setDotsPerMeterX(kCanvasDotsPerMeter);
    page.setDotsPerMeterY(kCanvasDotsPerMeter);
    // A new QImage holds uninitialised memory; without the fill, untouched areas could print as
    // dots.
    page.fill(Qt::white);
    return page;
}

QByteArray TsplCanvasLabelEngine::monochromeRows(const QImage &page, CanvasDarkRule rule)
{
    if (page.isNull() || page.width() == 0 || page.height() == 0)
        return {};
    // The scan lines are read as QRgb below, which is only valid for a 32-bit format.
    const QImage argb = page.format() == QImage::Format_ARGB32
                                ? page
                                : page.convertToFormat(QImage::Format_ARGB32);
    return packTsplBitmap(argb.width(), argb.height(), [&argb, rule](int x, int y) {
        const QRgb p = reinterpret_cast<const QRgb *>(argb.constScanLine(y))[x];
        // The weights add up to 256, so the shift brings the sum back to 0..255. A grey of 180
        // prints under singlePage, where the limit is 200, but stays blank under the other rule,
        // where it is 160. Only singlePage also looks at alpha and leaves nearly transparent
        // pixels blank.
        const int luminance = (77 * qRed(p) + 150 * qGreen(p) + 29 * qBlue(p)) >> 8;
        return rule == CanvasDarkRule::singlePage ? qAlpha(p) > 50 && luminance < 200
                                                  : luminance < 160;
    });
}

// The label setup has to come before anything drawn on it, and print last. The QR code is sent as
// its own command rather than as part of the bitmap.
QByteArray TsplCanvasLabelEngine::framePage(const CanvasPageFrame &frame)
{
    TsplCommandStream stream;
    TsplLabelFrame label;
    label.widthMm = frame.widthMm;
    label.heightMm = frame.heightMm;
    label.gapMm = std::max(frame.gapMm, 0);
    label.direction = frame.direction;
    stream.beginLabel(label);
    stream.bitmap(0, 0, frame.bytesPerRow, frame.heightDots, frame.bitmap);
    if (frame.qr)
        stream.qrcode(frame.qr->x, frame.qr->y, u'M', frame.qr->cellDots, frame.qr->text);
    // A count of 0 still prints one copy, and 50 prints 20.
    stream.print(std::clamp(frame.copies, 1, 20));
    return stream.bytes();
}

// Returns bars that start at x = 0 and span exactly the given width, without the symbol's own
// margins. Empty text, a width of zero or less, or an encoding failure gives an empty list; Zint's
// warnings are accepted.
QList<QRectF> TsplCanvasLabelEngine::code128Bars(const QString &text, double width, double height)
{
    if (text.isEmpty() || width <= 0)
        return {};
    zint_symbol *symbol = ZBarcode_Create();
    if (!symbol)
        return {};
    symbol->symbology = BARCODE_CODE128;
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0;
    const QByteArray data = text.toUtf8();
    QList<QRectF> bars;
    if (ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char *>(data.constData()),
                        int(data.size()))
                < ZINT_ERROR
        && ZBarcode_Buffer_Vector(symbol, 0) < ZINT_ERROR && symbol->vector) {
        double left = std::numeric_limits<double>::max();
        double right = 0;
        for (const zint_vector_rect *r = symbol->vector->rectangles; r; r = r->next) {
            left = std::min(left, double(r->x));
            right = std::max(right, double(r->x + r->width));
        }
        // Bars found between 10 and 210 for a width of 100 give a scale of 0.5, so a bar at 30
        // that is 4 wide lands at 10 and is 2 wide.
        const double scale = right > left ? width / (right - left) : 0;
        for (const zint_vector_rect *r = symbol->vector->rectangles; r; r = r->next)
            bars.append(QRectF((r->x - left) * scale, 0, r->width * scale, height));
    }
    // The symbol owns the rectangles, so it is freed only after they are copied into the list;
    // failed encodings pass through here as well.
    ZBarcode_Delete(symbol);
    return bars;
}

void TsplCanvasLabelEngine::fillBars(QPainter &painter, const QList<QRectF> &bars, double x,
                                     double y)
{
    painter.save();
    // Bars land on whole dots: a grey edge would print as a random dot.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const QRectF &bar : bars)
        painter.fillRect(bar.translated(x, y), Qt::black);
    painter.restore();
}

// "+90 555 000 00 00" becomes "5550000000". The country code goes first, so a 0 written after it
// is removed too. A number of ten digits or fewer that starts with 90 keeps them, since they may
// be part of the number itself.
QString TsplCanvasLabelEngine::formatCompactPhone(const QString &phone)
{
    QString digits;
    for (const QChar c : phone)
        if (c.isDigit() && c.unicode() < 128)
            digits += c;
    if (digits.startsWith(QStringLiteral("90")) && digits.size() > 10)
        digits.remove(0, 2);
    if (digits.startsWith(u'0'))
        digits.remove(0, 1);
    return digits;
}

namespace {

// The first key with a non-null value decides: a string there throws, even if the fallback key
// holds a valid number. Neither key present gives nullopt.
std::optional<double> canvasOrderNumber(const Json &item, const char *key, const char *fallbackKey)
{
    for (const char *name : {key, fallbackKey}) {
        if (!name || !item.contains(name) || item[name].is_null())
            continue;
        if (!item[name].is_number())
            throw TypeError(QStringLiteral("order line \"%1\" must be a number").arg(QLatin1String(name)));
        return item[name].get<double>();
    }
    return std::nullopt;
}

} // namespace

CanvasOrderLine CanvasOrderLine::fromJson(const Json &item)
{
    CanvasOrderLine line;
    if (!item.is_object())
        throw TypeError(QStringLiteral("an order line must be a map"));
    QString name;
    for (const char *key : {"product_name", "name"}) {
        if (item.contains(key) && !item[key].is_null()) {
            // A name that isn't a string is shown as its JSON text, so 42 prints as "42".
            name = item[key].is_string() ? QString::fromStdString(item[key].get<std::string>())
                                         : QString::fromStdString(item[key].dump());
            break;
        }
    }
    line.name = name.isNull() ? QStringLiteral("Ürün") : name.trimmed();
    line.quantity = canvasOrderNumber(item, "quantity", nullptr).value_or(1.0);
    // Needs the quantity set above, because an item that names no unit gets one derived from it.
    line.unit = LineUnit::namedBy(item).value_or(LineUnit::ofQuantity(line.quantity));
    line.unitPrice = canvasOrderNumber(item, "unit_price", "unitPrice");
    // A total in the item wins over the computed one. Without it, 3 at 12.50 gives 37.50; without
    // a unit price either, the total stays empty.
    line.total = canvasOrderNumber(item, "total", "line_total");
    if (!line.total && line.unitPrice)
        line.total = *line.unitPrice * line.quantity;
    return line;
}

// For pieces the text ranges from "3 x" without a total, through "3 x 37.50 TL" without a unit
// price, to "3 x 12.50 = 37.50 TL". Other units take their quantity text from LineUnit.
QString CanvasOrderLine::detailText() const
{
    if (!LineUnit::isPiece(unit)) {
        const QString measured = LineUnit::text(quantity, unit);
        if (!total)
            return measured;
        const QString rest
                = QStringLiteral(" = ") + canvasAmountText(*total) + QStringLiteral(" TL");
        if (!unitPrice)
            return measured + rest;
        return measured + QStringLiteral(" x ") + canvasAmountText(*unitPrice) + rest;
    }
    const QString quantityText = quantity == std::floor(quantity)
                                         ? QString::number(qint64(quantity))
                                         : QString::number(quantity, 'f', 1);
    if (!total)
        return quantityText + QStringLiteral(" x");
    if (!unitPrice)
        return quantityText + QStringLiteral(" x ") + canvasAmountText(*total) + QStringLiteral(" TL");
    // Tested after the unit price, so a single piece without one reads "1 x 12.50 TL" instead of
    // taking this form.
    if (quantity == 1)
        return QStringLiteral("1 Adet  ") + canvasAmountText(*total) + QStringLiteral(" TL");
    return quantityText + QStringLiteral(" x ") + canvasAmountText(*unitPrice) + QStringLiteral(" = ")
           + canvasAmountText(*total) + QStringLiteral(" TL");
}

// Never returns an empty list: missing, non-array or empty items give one line made from the
// order's own product name, quantity and total. A malformed item throws out of fromJson, and no
// lines are returned.
QList<CanvasOrderLine> canvasOrderLines(const std::optional<Json> &items,
                                        const QString &productName, double quantity,
                                        std::optional<double> totalAmount)
{
    QList<CanvasOrderLine> lines;
    if (items && items->is_array())
        for (const Json &item : *items)
            lines.append(CanvasOrderLine::fromJson(item));
    if (lines.isEmpty()) {
        CanvasOrderLine line;
        line.name = productName.trimmed();
        line.quantity = quantity;
        line.total = totalAmount;
        lines.append(line);
    }
    return lines;
}

// Blank names, internal ids starting with "cust-" and runs of 20 or more hex digits and hyphens,
// such as a 36-character UUID, are replaced by the general customer label.
QString canvasOrderCustomerName(const QString &customerName)
{
    static const QRegularExpression identifier(QStringLiteral("^[0-9a-fA-F-]{20,}$"));
    const QString name = customerName.trimmed();
    if (name.isEmpty() || name.startsWith(QStringLiteral("cust-")) || identifier.match(name).hasMatch())
        return QStringLiteral("Genel Müşteri");
    return name;
}

// Order number 1042 without QR data, or with only spaces in it, gives "order|1042".
QString canvasOrderQrText(const std::optional<QString> &qrData, const QString &orderNo)
{
    const QString given = qrData.value_or(QString()).trimmed();
    return given.isEmpty() ? QStringLiteral("order|") + orderNo : given;
}

// The total is printed as passed in; the discount is only mentioned, not subtracted. The threshold
// keeps rounding leftovers and negative discounts from adding a note.
QString canvasOrderTotalText(double total, double discount)
{
    QString text = QStringLiteral("TOPLAM: ") + canvasAmountText(total) + QStringLiteral(" TL");
    if (discount > 0.009)
        text += QStringLiteral(" (İnd: -") + canvasAmountText(discount) + QStringLiteral(" TL)");
    return text;
}

QString canvasAmountText(double amount)
{
    // QString::number ignores the locale, so the decimal sign is always a point: 12.5 gives
    // "12.50".
    return QString::number(amount, 'f', 2);
}

} // namespace korvane
