/*
 * Turns a spreadsheet, given on its own or inside a zip archive, into catalogue rows, picture
 * bytes by key and a list of refused rows with reasons. parseWorkbook and parseArchiveBytes both
 * end in readRows, which finds the header row, maps column keys to cell indexes and passes the
 * cells of each later row through the parse functions. Those report trouble in two ways: a
 * fallback value, or a refusal text that makes readRows list the row instead of importing it.
 * Limits broken by the archive, and a sheet without rows, end the run with an AppError.
 */
#include "infrastructure/catalog_transfer/catalog_workbook.h"

#include "config/turkish_normalization.h"
#include "domain/services/barcode_standard.h"
#include "domain/utils/money_input.h"
#include "infrastructure/catalog/product_image_files.h"
#include "infrastructure/catalog_transfer/catalog_zip.h"
#include "platform/errors/app_error.h"

#include <QDate>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvane::catalog_workbook {

namespace {

// The keys must be those of columnKeys. A heading has to equal an alias as a whole once both are
// folded by normalizeHeader, so "barkod no" matches and "barkod numarası" does not. An alias
// listed under two keys would give both the same column.
const QList<std::pair<QString, QStringList>> &catalogAliases()
{
    static const QList<std::pair<QString, QStringList>> aliases {
        { "barcode", { "barkod", "barkod no", "barkod no.", "barkodu", "barcode", "ean", "sku" } },
        { "name", { "urun adi", "ürün adı", "urun", "ürün", "product name", "name" } },
        { "category", { "kategori", "category" } },
        { "brand", { "marka", "brand" } },
        { "price", { "fiyat", "fiyat (tl)", "fiyat(tl)", "satis fiyati", "satış fiyatı",
                     "birim fiyati", "birim fiyatı", "tutar", "price" } },
        { "vat", { "kdv", "kdv orani", "kdv oranı", "kdv orani (%)", "kdv oranı (%)", "kdv (%)",
                   "kdv(%)", "kdv%", "vat" } },
        { "remoteUrl", { "resim url", "gorsel url", "görsel url", "gorsel yolu", "görsel yolu",
                         "gorsel linki", "görsel linki", "image url", "image path" } },
        { "quantity", { "stok", "stok adedi", "stok adet", "stok adeti", "stok miktari",
                        "stok miktarı", "miktar", "adet", "quantity", "stock" } },
    };
    return aliases;
}

// A spreadsheet stores a date as a day count, so only the cell's format tells it from a plain
// number.
bool isDateCell(const XlsxCell &cell)
{
    return cell.kind == XlsxCell::Kind::number && cell.format == XlsxCell::Format::date
            && std::isfinite(cell.number);
}

// A cell's value as text, the way the cleaners read it. Whole numbers are written without a
// decimal point; other numbers as the file wrote them; a date as the day it shows.
QString cellText(const XlsxCell &cell)
{
    // The upper bound stops after 2958465, which is 31.12.9999. The floor drops the time of day:
    // 45292.75 gives 01.01.2024. A date cell outside the range is written as a number below.
    if (isDateCell(cell) && cell.number >= 1 && cell.number < 2958466) {
        // Day 60 is the 29 February 1900 that spreadsheets count but never was.
        const qint64 day = static_cast<qint64>(std::floor(cell.number));
        const QDate date = day < 60 ? QDate(1899, 12, 31).addDays(day - 1) : QDate(1899, 12, 30).addDays(day);
        return date.toString(QStringLiteral("dd.MM.yyyy"));
    }
    // The size limit keeps the cast inside qint64, whose largest value is about 9.2e18. A stored
    // 5.0 comes out as "5", while 9.75 keeps the file's own text.
    if (cell.kind == XlsxCell::Kind::number && std::isfinite(cell.number)
        && std::floor(cell.number) == cell.number && std::fabs(cell.number) < 1e18)
        return QString::number(static_cast<qint64>(cell.number));
    return cell.text;
}

// True for date cells as well, since a date is a number with a date format. Callers that must not
// take a day count for a value rely on numberCellRefusal having run first. Null is allowed and
// gives false.
bool isNumberCell(const XlsxCell *cell)
{
    return cell && cell->kind == XlsxCell::Kind::number && std::isfinite(cell->number);
}

// The number columns by key, with the name a refusal gives them.
struct NumberColumn
{
    const char *key;
    const char *title;
};
// readRows runs numberCellRefusal over these in this order, and the first refusal found is the one
// reported. A number column missing here would have its date cells read as day counts.
constexpr NumberColumn kNumberColumns[] = { { "price", "Fiyat" }, { "vat", "KDV" }, { "quantity", "Stok" } };

// Takes a sign, digits and surrounding blanks, nothing else: "12 adet" and "1.000" give no value.
// Digits that match but overflow qint64 make toLongLong fail and give no value either.
std::optional<qint64> plainInteger(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Only the point separates decimals here: "18.5", ".5" and "1e2" pass, "18,5" does not. An
// exponent too large for a double gives no value.
std::optional<double> plainDecimal(const QString &text)
{
    static const QRegularExpression pattern(
            QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// A number truncated toward zero, when it fits.
std::optional<qint64> truncated(double value)
{
    // The limit lies just under the qint64 maximum, because casting a double beyond that range is
    // undefined. 18.9 becomes 18 and -2.7 becomes -2.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        return std::nullopt;
    return static_cast<qint64>(std::trunc(value));
}

// The texts are decoded as UTF-8 because they hold Turkish letters. For 5 of 20 the result reads
// "Excel satırları okunuyor: 5 / 20...".
QString progressCount(const char *lead, qint64 done, qint64 total, const char *tail)
{
    return QString::fromUtf8(lead) + QString::number(done) + QStringLiteral(" / ")
            + QString::number(total) + QString::fromUtf8(tail);
}

// Lets callers pass an empty progress function; the steps in between need no check of their own.
void report(const CatalogProgress &progress, double value, const QString &status)
{
    if (progress)
        progress(value, status);
}

} // namespace

// The order is part of the format: resolveColumns uses the place in this list as the column index
// when a sheet has no recognised header. Reordering it changes how such sheets are read.
const QStringList &columnKeys()
{
    static const QStringList keys { "barcode", "name", "category", "brand",
                                    "price", "vat", "remoteUrl", "quantity" };
    return keys;
}

// Same order as columnKeys, and each title folds to one of the aliases, so an exported sheet is
// recognised by headerColumns. A title changed here needs its alias too.
const QStringList &exportHeaders()
{
    static const QStringList headers { "Barkod", "Urun Adi", "Kategori", "Marka",
                                       "Fiyat (TL)", "KDV Orani (%)", "Gorsel Linki",
                                       "Stok Miktari" };
    return headers;
}

// Folded the way searches fold, so ÜRÜN ADI, Ürün Adı and urun adi name one column; the
// general lower case alone would leave KATEGORİ with a combining dot.
QString normalizeHeader(const QString &text)
{
    // Dashes are replaced before blanks are collapsed: "stok - adedi" first becomes "stok", three
    // blanks, "adedi", and only the second pattern brings that down to the single blank the
    // aliases have.
    static const QRegularExpression dashes(QStringLiteral("[_\\-]+"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString out = TurkishNormalization::normalizeTurkish(text);
    out.replace(dashes, QStringLiteral(" "));
    out.replace(blanks, QStringLiteral(" "));
    return out.trimmed();
}

// Gives the cell index of every key found, or nothing unless the row names both barcode and name.
// The other columns are optional and simply absent from the map. If two cells name the same key,
// the one further right wins.
std::optional<QMap<QString, int>> headerColumns(const XlsxRow &row)
{
    // Every row above the header is tried, so the aliases are folded once.
    static const QList<std::pair<QString, QStringList>> folded = [] {
        QList<std::pair<QString, QStringList>> out;
        for (const auto &[key, aliases] : catalogAliases()) {
            QStringList names;
            for (const QString &alias : aliases)
                names << normalizeHeader(alias);
            out.append({ key, names });
        }
        return out;
    }();
    QMap<QString, int> columns;
    for (int i = 0; i < row.size(); ++i) {
        if (row[i].kind != XlsxCell::Kind::text)
            continue;
        const QString text = normalizeHeader(parseString(&row[i]));
        for (const auto &[key, aliases] : folded)
            if (aliases.contains(text))
                columns[key] = i;
    }
    // One match is not enough: a title row with a lone "Ürün" cell would otherwise be taken for
    // the header and the real one read as data.
    if (columns.contains(QStringLiteral("barcode")) && columns.contains(QStringLiteral("name")))
        return columns;
    return std::nullopt;
}

// Without a recognised header the columns are taken by place, barcode at 0, name at 1 and so on to
// quantity at 7. readRows passes an empty row to get exactly this mapping.
QMap<QString, int> resolveColumns(const XlsxRow &header)
{
    if (auto columns = headerColumns(header))
        return *columns;
    QMap<QString, int> positions;
    for (int i = 0; i < columnKeys().size(); ++i)
        positions[columnKeys()[i]] = i;
    return positions;
}

// A null or empty cell gives an empty string, so optional columns need no check by the caller.
QString parseString(const XlsxCell *cell)
{
    return cell && !cell->isEmpty() ? cellText(*cell).trimmed() : QString();
}

// Never fails: whatever cannot be read counts as 0. A number loses its fraction (9.75 gives 9),
// and text must be a plain integer, so "12 adet" gives 0. A date cell would yield its day count,
// which is why readRows refuses those rows before calling this.
qint64 parseInt(const XlsxCell *cell)
{
    if (!cell || cell->isEmpty())
        return 0;
    if (isNumberCell(cell))
        return truncated(cell->number).value_or(0);
    return plainInteger(cellText(*cell)).value_or(0);
}

// Gives a whole percentage from 0 to 100. An empty, unreadable or out-of-range cell gets the
// fallback rate instead of a refusal, while a written 0 is a valid rate and stays 0.
int parseVat(const XlsxCell *cell)
{
    constexpr int fallback = 20;
    if (!cell || cell->isEmpty())
        return fallback;
    const auto inRange = [](std::optional<qint64> value) {
        return value && *value >= 0 && *value <= 100 ? static_cast<int>(*value) : fallback;
    };
    // A percent cell stores 20% as 0.2. Rounding has to come before truncation, since 0.29 * 100
    // is 28.999999999999996 in a double and would end up as 28.
    if (isNumberCell(cell) && cell->format == XlsxCell::Format::percent)
        return inRange(truncated(std::round(cell->number * 100.0)));
    if (isNumberCell(cell))
        return inRange(truncated(cell->number));
    QString text = cellText(*cell).trimmed();
    // Strips the decoration people type around the rate: "KDV %18" loses the sign, then the word,
    // and is trimmed to "18".
    text.remove(QLatin1Char('%'));
    text.remove(QStringLiteral("kdv"), Qt::CaseInsensitive);
    text = text.trimmed();
    if (text.isEmpty())
        return fallback;
    if (const auto whole = plainInteger(text))
        return inRange(whole);
    // Reached by texts such as "18.0" or "18.5", both of which give 18.
    if (const auto decimal = plainDecimal(text))
        return inRange(truncated(*decimal));
    return fallback;
}

// Returns the second half of a sentence; readRows puts the column title in front. Null, empty and
// text cells are not refused here, since the parse functions deal with them.
std::optional<QString> numberCellRefusal(const XlsxCell *cell)
{
    if (!cell)
        return std::nullopt;
    if (isDateCell(*cell))
        return QStringLiteral("tarih biçiminde bir değer var (%1); sayı olarak okunamaz.").arg(cellText(*cell));
    if (cell->kind == XlsxCell::Kind::error)
        return QStringLiteral("hesaplanamayan bir formül var (%1).").arg(cell->text);
    return std::nullopt;
}

// A missing or empty cell gives a reading without a refusal, so the row is still imported. Only
// text that MoneyInput cannot read carries a refusal.
PriceReading parsePrice(const XlsxCell *cell)
{
    if (!cell || cell->isEmpty())
        return {};
    if (isNumberCell(cell))
        return { cell->number, {} };
    // The word boundaries remove a currency code only where it stands alone. The code is dropped,
    // not converted: "5 USD" goes on to MoneyInput as "5 ".
    static const QRegularExpression currencyWords(QStringLiteral("\\b(tl|try|usd|eur)\\b"),
                                                  QRegularExpression::CaseInsensitiveOption);
    QString text = cellText(*cell);
    // U+20BA is the lira sign and U+20AC, below, the euro sign.
    text.remove(QChar(0x20BA));
    text.remove(currencyWords);
    text.remove(QLatin1Char('$'));
    text.remove(QChar(0x20AC));
    const MoneyInput::Reading reading = MoneyInput::read(text);
    return { reading.lira(), reading.refusal };
}

// Gives a code, or a refusal saying why the digits cannot be relied on. Both empty means the cell
// held no barcode, which readRows skips quietly instead of listing the row as refused.
BarcodeReading parseBarcode(const XlsxCell *cell)
{
    if (!cell || cell->isEmpty())
        return {};
    const QString retype = QStringLiteral(" Barkod sütununu metin biçiminde kaydedip barkodları yeniden girin.");
    if (isNumberCell(cell)) {
        // Above 2^53 a double no longer holds every whole number, so the digits read back
        // may not be the ones typed.
        constexpr double exactLimit = 9007199254740992.0;
        if (std::floor(cell->number) != cell->number)
            return { {}, QStringLiteral("barkod \"%1\" ondalıklı bir sayı; barkod yalnız rakamlardan oluşur.")
                                 .arg(cell->text) };
        // A 13-digit barcode such as 8690000000017 lies far below the limit and passes.
        if (std::fabs(cell->number) >= exactLimit)
            return { {}, QStringLiteral("barkod \"%1\" sayı olarak kaydedilmiş ve tam saklanamayacak kadar "
                                        "uzun, rakamları kaybolmuş.").arg(cell->text) + retype };
        // With a format of eight digits, 12345 becomes "00012345"; a code already longer than the
        // format keeps all its digits. Negative numbers are not padded, as the zeros would land
        // before the minus sign.
        QString digits = QString::number(static_cast<qint64>(cell->number));
        // A number carries no leading zeros; only a format that shows them says they belong.
        if (cell->number >= 0)
            digits = digits.rightJustified(cell->minimumDigits, QLatin1Char('0'));
        return { digits, {} };
    }
    QString text = cellText(*cell).trimmed();
    // Undoes the decimal ending of a number that was turned into text: "8690000000017.0" loses its
    // last two characters.
    if (text.endsWith(QStringLiteral(".0")))
        text.chop(2);
    // A long number the spreadsheet showed shortened (8,69E+12) and that was kept as text.
    static const QRegularExpression shortened(QStringLiteral("^(\\d)(?:[.,](\\d+))?[eE]\\+(\\d+)$"));
    if (const auto match = shortened.match(text); match.hasMatch()) {
        // Written out to its last digit (8.690000000017E+12) it still holds the whole code.
        const QString fraction = match.captured(2);
        // The exponent says how many digits follow the first one. In 8.690000000017E+12 the
        // fraction has all 12, giving 8690000000017; in 8,69E+12 it has 2, so ten digits are
        // unknown and the code is refused.
        if (fraction.size() == match.captured(3).toInt())
            return { match.captured(1) + fraction, {} };
        return { {}, QStringLiteral("barkod \"%1\" bilimsel gösterimle kısaltılmış, rakamları kaybolmuş.")
                             .arg(text) + retype };
    }
    return { text, {} };
}

// Tests the start of the path only, ignoring case and the kind of slash.
bool isMacResourcePath(const QString &entryName)
{
    return entryName.toLower().replace(QLatin1Char('\\'), QLatin1Char('/')).startsWith(QStringLiteral("__macosx/"));
}

// Judged by the name alone, so parseArchiveBytes can turn an archive down before inflating any
// entry. "x.tar.gz" is caught by its last ending.
bool isNestedArchiveName(const QString &entryName)
{
    const QString lower = entryName.toLower();
    return lower.endsWith(QStringLiteral(".zip")) || lower.endsWith(QStringLiteral(".tar"))
            || lower.endsWith(QStringLiteral(".gz"));
}

// The key is the bare file name without folder and extension, case kept: "images/869001.JPG" gives
// "869001". An empty key means the entry is no usable picture.
QString imageKeyOf(const QString &entryName)
{
    QString name = entryName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString lower = name.toLower();
    if (lower.startsWith(QStringLiteral("__macosx/")) || lower.endsWith(QLatin1Char('/')))
        return {};
    static const QStringList extensions { ".jpg", ".jpeg", ".png", ".webp" };
    if (std::none_of(extensions.begin(), extensions.end(),
                     [&](const QString &e) { return lower.endsWith(e); }))
        return {};
    // For a name without a slash lastIndexOf gives -1, so mid(0) keeps the whole name.
    const QString base = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    // Drops hidden files such as "._869001.jpg", which carry a picture's ending, and a bare
    // ".jpg", whose key would be empty.
    if (base.startsWith(QLatin1Char('.')))
        return {};
    return base.left(base.lastIndexOf(QLatin1Char('.')));
}

// Accepts a web address, or a local path that ProductImageFiles places inside one of the given
// folders; anything else gives no reference.
std::optional<QString> externalImageReference(const QString &text, const QStringList &pictureFolders)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // This folded copy serves the prefix tests only. The reference returned keeps its own case and
    // slashes, which can matter in a web address.
    const QString lower = QString(trimmed).replace(QLatin1Char('\\'), QLatin1Char('/')).toLower();
    if (lower.startsWith(QStringLiteral("images/")) || lower.startsWith(QStringLiteral("./images/"))
        || lower.startsWith(QStringLiteral("image/")))
        return std::nullopt;
    if (lower.startsWith(QStringLiteral("http://")) || lower.startsWith(QStringLiteral("https://")))
        return trimmed;
    if (ProductImageFiles::isInside(trimmed, pictureFolders))
        return trimmed;
    return std::nullopt;
}

// Fills in the sheet name, the notice, the accepted rows and the refused ones. Sheets are read as
// forward-only streams, one row at a time into the shared `row`. Throws an AppError when no row
// follows the header.
void readRows(const XlsxReader &reader, const CatalogProgress &progress, ParsedCatalogData &data)
{
    // A title, notes or a whole sheet of explanations may stand before the catalogue; it starts
    // at the first row, of the first sheet that has one, naming its columns.
    std::unique_ptr<XlsxSheetStream> stream;
    std::optional<QMap<QString, int>> columns;
    int sheet = 0;
    qint64 headerRow = 0; // 1-based, as the spreadsheet numbers it
    XlsxRow row;
    for (int s = 0; s < reader.sheetNames().size() && !columns; ++s) {
        auto candidate = reader.sheet(s);
        for (qint64 r = 1; candidate->next(row); ++r)
            if ((columns = headerColumns(row))) {
                // The stream moves on together with its position, so the next read gives the first
                // row below the header.
                stream = std::move(candidate);
                sheet = s;
                headerRow = r;
                break;
            }
    }
    const bool byPosition = !columns;
    if (byPosition) {
        // The search has used up its streams, so the first sheet is opened afresh. Its first row
        // is treated as the unrecognised header and not imported.
        stream = reader.sheet(0);
        columns = resolveColumns({});
        headerRow = stream->next(row) ? 1 : 0;
    }
    // This call also loads the first data row, which is why the loop below tests its condition at
    // the end.
    if (headerRow == 0 || !stream->next(row))
        throw AppError(QStringLiteral("Excel sayfası boş."));
    data.sheetName = reader.sheetNames().at(sheet);
    data.sheetNotice = (byPosition ? QStringLiteral("\"%1\" sayfası okundu; sütun başlıkları tanınmadı, "
                                                    "sütunlar sırasıyla okundu.")
                                   : QStringLiteral("\"%1\" sayfası okundu."))
                               .arg(data.sheetName);
    report(progress, 0.7, QStringLiteral("Excel satırları okunuyor..."));
    // Null stands for a column the sheet lacks or a row that ends before it; the parse functions
    // take null as empty. `row` is captured by reference, so each call sees the current row.
    const auto at = [&](const char *key) -> const XlsxCell * {
        const int index = columns->value(QString::fromLatin1(key), -1);
        return index >= 0 && index < row.size() ? &row[index] : nullptr;
    };
    // The row count is known up front only when the sheet declares it.
    const qint64 total = std::max<qint64>(1, stream->declaredRows() - headerRow);
    // Limits the reports to roughly one per percent: 5000 declared rows report every 50 rows.
    const qint64 step = std::max<qint64>(1, (total + 1) / 100);
    QList<CatalogRow> rows;
    QHash<QString, qint64> firstRowOf; // barcode → the sheet row that took it
    qint64 line = 0;
    do {
        ++line;
        const qint64 sheetRow = headerRow + line;
        // The loop covers 0.7 to 0.98 of the progress, halfway being 0.84. A sheet can hold more
        // rows than it declared, so both the share and the count shown are capped.
        if (line % step == 0 || line == total)
            report(progress, 0.7 + 0.28 * std::min<double>(1.0, double(line) / double(total)),
                   progressCount("Excel satırları okunuyor: ", std::min(line, total), total, "..."));
        const BarcodeReading barcode = parseBarcode(at("barcode"));
        CatalogRow out;
        out.barcode = BarcodeStandard::normalize(barcode.code);
        out.name = parseString(at("name"));
        // Blank and note lines drop out here without being listed. A barcode that was refused must
        // pass, so that its reason reaches the user, but only if the row has a name.
        if ((out.barcode.isEmpty() && barcode.refusal.isEmpty()) || out.name.isEmpty())
            continue;
        out.category = parseString(at("category"));
        if (out.category.isEmpty())
            out.category = QStringLiteral("Diğer");
        out.brand = parseString(at("brand"));
        if (out.brand.isEmpty())
            out.brand = QStringLiteral("Bilinmiyor");
        // A number column that holds no number refuses the row rather than importing 0 or a
        // day count as its price, rate or stock.
        QString refusal = barcode.refusal;
        // The first reason found is kept: barcode, then these columns, then the price text, then a
        // repeated barcode.
        for (const NumberColumn &column : kNumberColumns)
            if (const auto why = numberCellRefusal(at(column.key)); why && refusal.isEmpty())
                refusal = QString::fromUtf8(column.title) + QStringLiteral(" sütununda ") + *why;
        const PriceReading price = parsePrice(at("price"));
        if (refusal.isEmpty() && !price.refusal.isEmpty())
            refusal = QStringLiteral("Fiyat \"%1\" okunamadı: ").arg(parseString(at("price"))) + price.refusal;
        // Two rows of one barcode would be one product, the later silently replacing the
        // earlier.
        if (const auto taken = firstRowOf.constFind(out.barcode); refusal.isEmpty() && taken != firstRowOf.constEnd())
            refusal = QStringLiteral("barkod %1 satır %2 ile aynı; iki satır tek ürün olacağı için bu satır "
                                     "içe aktarılmadı.").arg(out.barcode).arg(*taken);
        // Refused rows leave before the VAT and stock are parsed, so those parsers never meet a
        // date cell from this loop.
        if (!refusal.isEmpty()) {
            data.refusedRows.append({ int(sheetRow), QStringLiteral("Satır %1: ").arg(sheetRow) + refusal });
            continue;
        }
        // Recorded only for accepted rows, so a refused row does not block a later correct one
        // with the same barcode. The key is the normalised code, which makes two spellings of one
        // barcode count as a repeat.
        firstRowOf.insert(out.barcode, sheetRow);
        out.price = price.value;
        out.vat = parseVat(at("vat"));
        out.remoteUrl = parseString(at("remoteUrl"));
        out.quantity = parseInt(at("quantity"));
        rows.append(std::move(out));
    } while (stream->next(row));
    // Handed over only once the sheet is read to its end; refusals, by contrast, are appended as
    // they occur.
    data.rows = std::move(rows);
}

// For a workbook without an archive around it. Progress starts at 0.58, the point at which
// parseArchiveBytes opens its workbook, so both share one scale.
ParsedCatalogData parseWorkbook(const QByteArray &workbook, const CatalogProgress &progress)
{
    report(progress, 0.58, QStringLiteral("Excel tablosu açılıyor..."));
    const auto reader = XlsxReader::openBytes(workbook);
    ParsedCatalogData data;
    readRows(*reader, progress, data);
    report(progress, 1.0, QStringLiteral("Katalog dosyası çözümlendi."));
    return data;
}

// Goes through the archive twice: first the directory is checked against the limits without
// inflating anything, then pictures are read and the workbook located. A bare .xlsx may be passed
// as well: it is itself a zip but holds no .xlsx entry, so the whole input becomes the workbook.
ParsedCatalogData parseArchiveBytes(const QByteArray &bytes, const CatalogProgress &progress)
{
    constexpr zip_uint64_t maxEntries = 10000;
    // 100 MB as 100 * 1024 * 1024, counted over the uncompressed sizes.
    constexpr quint64 maxTotal = 104857600;
    report(progress, 0.02, QStringLiteral("Arşiv yapısı denetleniyor..."));
    ParsedCatalogData data;
    QByteArray workbook;
    bool haveWorkbook = false;
    const auto archive = catalog_zip::openBytes(bytes);
    if (archive) {
        const zip_int64_t count = zip_get_num_entries(archive->zip, 0);
        // libzip reports failure as -1, which must not turn into a huge unsigned count.
        const zip_uint64_t n = count > 0 ? static_cast<zip_uint64_t>(count) : 0;
        quint64 total = 0;
        for (zip_uint64_t i = 0; i < n; ++i) {
            // The 10,000th entry still passes; the next one throws.
            if (i + 1 > maxEntries)
                throw AppError(QStringLiteral(
                        "Bellek tabanlı aktarımda dosya sayısı çok fazla (Maks 10.000)."));
            const catalog_zip::EntryInfo info = catalog_zip::entryInfo(archive->zip, i);
            if (isNestedArchiveName(info.name))
                throw AppError(QStringLiteral("İç içe arşiv dosyaları desteklenmiyor."));
            if (info.ratioTooHigh())
                throw AppError(QStringLiteral("Yüksek sıkıştırma oranı tespit edildi. Geçersiz arşiv."));
            // Sums the declared sizes; the second pass then holds each entry it reads to a bound.
            total += info.size;
        }
        if (total > maxTotal)
            throw AppError(QStringLiteral(
                    "Sıkıştırılmamış toplam dosya boyutu sınırı aşıldı (Maks 100MB)."));
        report(progress, 0.12, QStringLiteral("Arşiv içeriği açılıyor..."));
        report(progress, 0.24, QStringLiteral("Excel ve görsel dosyaları bulunuyor..."));
        std::optional<zip_uint64_t> workbookIndex;
        const zip_uint64_t every = std::max<zip_uint64_t>(1, n / 100);
        for (zip_uint64_t i = 0; i < n; ++i) {
            const zip_uint64_t j = i + 1;
            if (j % every == 0 || j == n)
                report(progress, 0.24 + 0.16 * double(j) / double(std::max<zip_uint64_t>(n, 1)),
                       progressCount("Dosyalar inceleniyor: ", qint64(j), qint64(n), "..."));
            const catalog_zip::EntryInfo info = catalog_zip::entryInfo(archive->zip, i);
            if (info.directory)
                continue;
            if (info.name.endsWith(QStringLiteral(".xlsx"))
                && !info.name.startsWith(QStringLiteral("__MACOSX/"))) {
                // Only the index is kept, so a single workbook is inflated, after the loop. With
                // several .xlsx entries the last one wins.
                workbookIndex = i;
                continue;
            }
            const QString key = imageKeyOf(info.name);
            if (key.isEmpty() || info.name.contains(QStringLiteral("..")))
                continue;
            // Every entry's inflated size is bounded by what the directory declared.
            const auto image = catalog_zip::readEntry(archive->zip, i, maxTotal);
            // A picture that cannot be read within the bound ends the whole import; it is not
            // skipped.
            if (!image)
                throw AppError(QStringLiteral("Yüksek sıkıştırma oranı tespit edildi. Geçersiz arşiv."));
            data.images.insert(key, *image);
        }
        if (workbookIndex) {
            const auto read = catalog_zip::readEntry(archive->zip, *workbookIndex, maxTotal);
            if (!read)
                throw AppError(QStringLiteral("Yüksek sıkıştırma oranı tespit edildi. Geçersiz arşiv."));
            workbook = *read;
            haveWorkbook = true;
        }
    }
    // Without a workbook entry the input is the workbook itself.
    if (!haveWorkbook)
        workbook = bytes;
    report(progress, 0.44, QStringLiteral("Excel dosyası hazırlanıyor..."));
    report(progress, 0.58, QStringLiteral("Excel tablosu açılıyor..."));
    // The pictures are already in `data`; readRows adds the rows and refusals to the same object.
    const auto reader = XlsxReader::openBytes(workbook);
    readRows(*reader, progress, data);
    report(progress, 1.0, QStringLiteral("Katalog dosyası çözümlendi."));
    return data;
}

} // namespace korvane::catalog_workbook
