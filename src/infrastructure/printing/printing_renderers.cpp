#include "infrastructure/printing/printing_renderers.h"

#include "domain/utils/flexible_date_time.h"
#include "infrastructure/printing/printing_renderers_layout.h"
#include "platform/errors/format_error.h"
#include "platform/errors/type_error.h"

#include <QRegularExpression>

namespace korvane {
namespace {

using escpos_read::has;
using escpos_read::isTrue;
using escpos_read::notFalse;
namespace layout = escpos_layout;

Json receiptSnapshot(const QString &text, const char *what)
{
    Json value;
    try {
        value = Json::parse(text.toStdString());
    } catch (const Json::exception &e) {
        throw FormatError(QString::fromUtf8(e.what()), text);
    }
    if (!value.is_object())
        throw TypeError(QStringLiteral("The %1 is not a map.").arg(QLatin1String(what)));
    return value;
}

QString amount(double value, const QString &currency)
{
    return layout::fixed(value, 2) + u' ' + currency;
}

// dd.MM.yy and HH:mm:ss of an ISO-8601 text, as written; otherwise the parts around the first
// space, or the whole text as the date.
void receiptDateAndTime(const QString &text, QString &date, QString &time)
{
    if (const auto parsed = parseIsoDateTimeText(text)) {
        const QDate d = parsed->date();
        date = QStringLiteral("%1.%2.%3")
                       .arg(d.day(), 2, 10, QLatin1Char('0'))
                       .arg(d.month(), 2, 10, QLatin1Char('0'))
                       .arg(std::abs(d.year()) % 100, 2, 10, QLatin1Char('0'));
        time = parsed->time().toString(QStringLiteral("HH:mm:ss"));
        return;
    }
    const qsizetype space = text.indexOf(u' ');
    date = space < 0 ? text : text.left(space);
    time = space < 0 ? QString() : text.mid(space + 1);
}

struct ReceiptTitle
{
    QString text;
    bool always;
};

ReceiptTitle receiptTitle(const QString &kind)
{
    if (kind == u"sale" || kind == u"satis")
        return { QStringLiteral("[ SATIS FISI ]"), false };
    if (kind == u"refund" || kind == u"iade")
        return { QStringLiteral("[ IADE FISI ]"), true };
    if (kind == u"collection" || kind == u"tahsilat")
        return { QStringLiteral("[ TAHSILAT MAKBUZU ]"), false };
    if (kind == u"installment_plan")
        return { QStringLiteral("[ TAKSITLI SATIS & ODEME PLANI ]"), true };
    if (kind == u"installment_collection")
        return { QStringLiteral("[ TAKSIT TAHSILAT MAKBUZU ]"), true };
    if (kind == u"hazelnut_escrow")
        return { QStringLiteral("[ EMANET FINDIK TESLIM FISI ]"), true };
    if (kind == u"hazelnut_price_cut")
        return { QStringLiteral("[ FIYAT KESIM & MAHSUP BORDROSU ]"), true };
    if (kind == u"hazelnut_advance")
        return { QStringLiteral("[ FINDIK AVANS MAKBUZU ]"), true };
    if (kind == u"report" || kind == u"rapor")
        return { QStringLiteral("[ RAPOR ]"), true };
    return { QStringLiteral("[ SIPARIS FISI ]"), false };
}

// The printed debt is the balance with its sign reversed: a balance below 0 is owed to the shop.
QString receiptDebt(const Json &document)
{
    if (!has(document, "customerBalance"))
        return QStringLiteral("0.00");
    const double balance = escpos_read::decimal(document, "customerBalance");
    if (balance < 0)
        return layout::fixed(-balance, 2);
    if (balance > 0)
        return u'-' + layout::fixed(balance, 2);
    return QStringLiteral("0.00");
}

void receiptHeader(EscPosReceiptWriter &out, const EscPosReceiptInput &in)
{
    const Json &doc = in.document;
    const QString number = escpos_read::text(doc, "number");
    const QString cashier = escpos_read::text(doc, "cashier");
    const QString name = escpos_read::text(doc, "customerName");
    const QString phone = escpos_read::text(doc, "customerPhone");
    const QString notes = escpos_read::text(doc, "notes");
    const bool balance = notFalse(in.design, "showCustomerBalance");
    if (in.width == 32) {
        if (!number.isEmpty() || !in.date.isEmpty())
            out.pair(QStringLiteral("S.No: #") + number, in.date);
        if (!cashier.isEmpty() || !in.time.isEmpty())
            out.pair(QStringLiteral("Kas.: ") + cashier, in.time);
        if (!name.isEmpty())
            out.line(layout::fit(QStringLiteral("Mus.: ") + name, 32));
        if (!phone.isEmpty())
            out.line(QStringLiteral("Tel.: ") + phone);
        if (balance)
            out.pair(QStringLiteral("Borc:"), receiptDebt(doc));
    } else {
        const QString left = number.isEmpty() ? QString() : QStringLiteral("S.No: #") + number;
        if (!left.isEmpty() || !in.date.isEmpty())
            out.line(layout::metaGridRow(left, QStringLiteral("Tarih:"), in.date, in.width));
        const QString kasa = cashier.isEmpty() ? QString() : QStringLiteral("Kas.: ") + cashier;
        if (!kasa.isEmpty() || !in.time.isEmpty())
            out.line(layout::metaGridRow(kasa, QStringLiteral("Saat:"), in.time, in.width));
        const QString customer = name.isEmpty() ? QString() : QStringLiteral("Mus.: ") + name;
        if (balance)
            out.line(layout::metaGridRow(
                    customer, QStringLiteral("Borc:"), receiptDebt(doc), in.width));
        else if (!customer.isEmpty())
            out.line(layout::metaGridRow(customer, QString(), QString(), in.width));
        if (!phone.isEmpty())
            out.line(QStringLiteral("Tel.: ") + phone);
    }
    if (!notes.isEmpty())
        out.wrapped(QStringLiteral("Not.: ") + notes);
}

void receiptItems(EscPosReceiptWriter &out, const EscPosReceiptInput &in)
{
    const Json items = escpos_read::mapList(in.payload, "items");
    if (!notFalse(in.design, "showProductDetails"))
        return;
    out.dashes();
    if (in.width == 32)
        out.line(layout::columns4(QStringLiteral("AD."),
                                  QStringLiteral("URUN ADI"),
                                  QStringLiteral("BIRIM"),
                                  QStringLiteral("TUTAR")),
                 true);
    else
        out.line(layout::productRow(QStringLiteral("URUN ADI"),
                                    QStringLiteral("ADET"),
                                    QStringLiteral("BIRIM"),
                                    QStringLiteral("TUTAR")),
                 true);
    out.dashes();
    for (const Json &item : items) {
        const char *nameKey = has(item, "name") ? "name"
                : has(item, "product_name")     ? "product_name"
                                                : "title";
        const QString name
                = has(item, nameKey) ? escpos_read::text(item, nameKey) : QStringLiteral("Urun");
        const double q = escpos_read::decimal(item, "quantity");
        const char *unitKey = has(item, "unitPrice") ? "unitPrice"
                : has(item, "unit_price")            ? "unit_price"
                                                     : "price";
        const double u = escpos_read::decimal(item, unitKey);
        const double t = has(item, "total") ? escpos_read::decimal(item, "total") : q * u;
        if (in.width == 32) {
            // The quantity column is three wide: "1.5" would run into the name ("1.5Cay").
            const QString quantity = layout::quantity(q);
            if (name.size() <= 13 && quantity.size() < 3) {
                out.line(layout::columns4(
                        quantity, name, layout::fixed(u, 2), layout::fixed(t, 2)));
            } else {
                // Broken at words: the printer would break a name longer than the paper anywhere.
                out.wrapped(name);
                out.pair(QStringLiteral("  ") + quantity + QStringLiteral(" x ")
                                 + layout::fixed(u, 2),
                         layout::fixed(t, 2));
            }
        } else {
            // A name wider than its column goes on under it, word by word, rather than being cut
            // where the customer can no longer tell the products apart.
            QStringList pieces = layout::wrap(name, layout::kProductNameColumn);
            if (pieces.isEmpty())
                pieces << QString();
            out.line(layout::productRow(
                    pieces.takeFirst(), layout::quantity(q), layout::fixed(u, 2), layout::fixed(t, 2)));
            for (const QString &piece : std::as_const(pieces))
                out.line(piece);
        }
    }
    out.dashes();
}

void receiptTotals(EscPosReceiptWriter &out, const EscPosReceiptInput &in)
{
    const Json &doc = in.document;
    const QString &c = in.currency;
    out.align(2);
    const double total = escpos_read::decimal(doc, "total");
    const double subtotal = has(doc, "subtotal") ? escpos_read::decimal(doc, "subtotal")
            : has(in.payload, "subtotal")        ? escpos_read::decimal(in.payload, "subtotal")
                                                 : total;
    const double discount = has(in.payload, "discount")
            ? escpos_read::decimal(in.payload, "discount")
            : escpos_read::decimal(doc, "discount");
    const double vat = has(in.payload, "vat") ? escpos_read::decimal(in.payload, "vat")
                                              : escpos_read::decimal(doc, "vat");
    if (std::abs(subtotal - total) > 0.005 || discount > 0.009)
        out.pair(QStringLiteral("Ara Toplam:"), amount(subtotal, c));
    if (discount > 0.009)
        out.pair(QStringLiteral("İndirim:"), u'-' + amount(discount, c));
    if (vat > 0.009)
        out.pair(QStringLiteral("KDV (%10 Dahil):"), amount(vat, c));
    out.dashes();
    out.pair(QStringLiteral("GENEL TOPLAM"), amount(total, c), true);
    out.dashes();
    if (!has(doc, "paid"))
        return;
    const double paid = escpos_read::decimal(doc, "paid");
    const QString payment = escpos_read::text(doc, "payment");
    out.pair(QStringLiteral("Odenen")
                     + (payment.isEmpty() ? QString() : QStringLiteral(" (") + payment + u')')
                     + u':',
             amount(paid, c));
    if (has(doc, "paymentBreakdown")) {
        const Json breakdown = escpos_read::map(doc, "paymentBreakdown");
        const double cash = has(breakdown, "cash_applied")
                ? escpos_read::decimal(breakdown, "cash_applied")
                : escpos_read::decimal(breakdown, "cash");
        const double card = escpos_read::decimal(breakdown, "card");
        const double debt = escpos_read::decimal(breakdown, "debt");
        if (cash > 0.009)
            out.pair(QStringLiteral("  - Nakit:"), amount(cash, c));
        if (card > 0.009)
            out.pair(QStringLiteral("  - Kart:"), amount(card, c));
        if (debt > 0.009)
            out.pair(QStringLiteral("  - Vadeli (Borc):"), amount(debt, c));
    }
    // What the customer matches with the terminal's slip and the bank statement.
    const QString authorization = escpos_read::text(doc, "authorizationCode");
    if (!authorization.isEmpty())
        out.pair(QStringLiteral("  Onay Kodu:"), authorization);
    if (total - paid > 0.005)
        out.pair(QStringLiteral("Kalan Borc:"), amount(total - paid, c), true);
    out.dashes();
}

// CODE128 in code set B. "{" starts a code-set function there, so a literal one is written
// twice; data that would not fit the command's count byte is left out rather than cut, since a
// cut barcode would scan as another number.
void receiptBarcode(EscPosReceiptWriter &out, const Json &doc)
{
    const QString text = has(doc, "barcode") ? escpos_read::text(doc, "barcode")
                                             : escpos_read::text(doc, "number");
    if (text.isEmpty())
        return;
    QByteArray data;
    for (const QChar c : text) {
        if (c.unicode() > 127)
            continue;
        data.append(char(c.unicode()));
        if (c == u'{')
            data.append('{');
    }
    if (data.size() + 2 > 255)
        return;
    out.align(1);
    out.raw(QByteArray("\x1d\x48\x00\x1d\x68\x41\x1d\x77\x02\x1d\x6b\x49", 12));
    out.raw(QByteArray(1, char(data.size() + 2)) + "\x7b\x42" + data + '\n');
}

void receiptFooter(EscPosReceiptWriter &out, const EscPosReceiptInput &in)
{
    out.align(1);
    const QString footer = has(in.business, "receiptFooterText")
            ? escpos_read::text(in.business, "receiptFooterText")
            : has(in.design, "footerText")
            ? escpos_read::text(in.design, "footerText")
            : QStringLiteral("Bizi tercih ettiginiz icin tesekkur ederiz!");
    // A printer breaks an overlong line wherever the paper ends, in the middle of a word.
    out.wrapped(footer, true);
}

} // namespace

bool EscPosReceiptRenderer::supports(PrintDocumentKind kind, const QString &rendererVersion) const
{
    return kind == PrintDocumentKind::receipt && rendererVersion == version();
}

RenderedPrintDocument EscPosReceiptRenderer::render(const PrintJobRecord &job) const
{
    EscPosReceiptInput in;
    in.payload = receiptSnapshot(job.payloadJson, "payload");
    in.design = receiptSnapshot(job.designSnapshotJson, "design snapshot");
    const Json capabilities = receiptSnapshot(job.capabilitySnapshotJson, "capability snapshot");
    in.business = escpos_read::map(in.payload, "business");
    in.document = escpos_read::map(in.payload, "document");
    escpos_read::mapList(in.payload, "items");
    escpos_read::map(in.document, "paymentBreakdown");
    const int paperMm = has(capabilities, "paperWidthMm")
            ? escpos_read::integer(capabilities.at("paperWidthMm"))
            : 58;
    in.width = paperMm > 58 ? 48 : 32;
    in.kind = escpos_read::text(in.document, "kind").toLower();
    in.currency = has(in.payload, "currency") ? escpos_read::text(in.payload, "currency")
                                              : QStringLiteral("TL");
    receiptDateAndTime(escpos_read::text(in.document, "date"), in.date, in.time);
    if (has(in.payload, "logoEscPosBase64") && !in.payload.at("logoEscPosBase64").is_string())
        throw TypeError(QStringLiteral("'logoEscPosBase64' is not a text."));

    const EscPosTextMode mode = EscPosTextMode::fromJob(in.design, capabilities);
    EscPosReceiptWriter out(mode, in.width);
    const Json &doc = in.document;
    const bool hazelnut = escpos_sections::isHazelnut(in.kind);
    const bool installment = escpos_sections::isInstallment(in.kind);

    out.raw(QByteArray("\x1b\x40\x1b\x4d\x00\x1c\x2e", 7));
    out.raw(mode.selectTable());
    // The receipt printer's own "Kasa çekmecesini aç" switch decides, as the job froze it:
    // the design profile is shared by every printer of the kind and no screen shows it.
    if (isTrue(doc, "openDrawer") && isTrue(capabilities, "cashDrawer"))
        out.raw(QByteArray("\x1b\x70\x00\x19\xfa", 5));

    const QString logo = escpos_read::rawText(in.payload, "logoEscPosBase64");
    const bool printLogo = isTrue(in.design, "showLogo") && !logo.isEmpty();
    if (printLogo) {
        auto decoded = QByteArray::fromBase64Encoding(logo.toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw FormatError(QStringLiteral("Invalid base64 data"), logo);
        out.align(1);
        out.raw(*decoded + '\n');
    }
    out.align(1);
    // Under the logo too: with no logo of its own the shop gets the program's, which names
    // nobody the customer bought from.
    const QString businessName = escpos_read::text(in.business, "name");
    if (!businessName.isEmpty())
        out.wrapped(businessName, true);
    const QString subtitle = escpos_read::text(in.business, "subtitle");
    if (!subtitle.isEmpty())
        // No code table has the em dash: it printed as "?" or a blank.
        out.line(QStringLiteral("- ") + subtitle + QStringLiteral(" -"));
    const ReceiptTitle title = receiptTitle(in.kind);
    if (title.always || isTrue(in.design, "showHeaderTitle"))
        out.line(title.text, true);
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    for (const QString &part : escpos_read::text(in.business, "address").split(lineBreak)) {
        if (!part.trimmed().isEmpty())
            out.wrapped(part.trimmed());
    }
    const QString phone = escpos_read::text(in.business, "phone");
    const QString taxId = escpos_read::text(in.business, "taxId");
    const QString phoneLine = QStringLiteral("Tel.: ") + phone;
    const QString taxLine = QStringLiteral("V.No: ") + taxId;
    // Together only where they fit: the printer would break the tax number across two lines.
    if (!phone.isEmpty() && !taxId.isEmpty()
        && phoneLine.size() + 5 + taxLine.size() <= in.width) {
        out.line(phoneLine + QStringLiteral("  -  ") + taxLine);
    } else {
        if (!phone.isEmpty())
            out.line(phoneLine);
        if (!taxId.isEmpty())
            out.line(taxLine);
    }
    out.dashes();
    out.align(0);

    if (hazelnut)
        escpos_sections::hazelnutHeader(out, in);
    else
        receiptHeader(out, in);
    if (hazelnut || installment)
        escpos_sections::kindSection(out, in);
    else
        receiptItems(out, in);
    if (!hazelnut)
        receiptTotals(out, in);
    if (hazelnut || installment)
        escpos_sections::closingBlock(out, in);

    receiptBarcode(out, doc);
    const QString qrData = escpos_read::rawText(doc, "qrData");
    if (isTrue(in.design, "showQrCode") && !qrData.isEmpty())
        out.raw(EscPosCodecs::qr(qrData) + '\n');
    receiptFooter(out, in);
    out.raw(QByteArray("\x1b\x64\x02", 3));
    if (notFalse(in.design, "autoCut"))
        out.raw(QByteArray("\x1d\x56\x41\x08", 4));
    return RenderedPrintDocument(out.take());
}

bool LegacyRawPrintRenderer::supports(PrintDocumentKind, const QString &rendererVersion) const
{
    return rendererVersion == version();
}

RenderedPrintDocument LegacyRawPrintRenderer::render(const PrintJobRecord &job) const
{
    QByteArray bytes;
    for (const QString &raw : job.payloadJson.split(u',')) {
        const QString part = raw.trimmed();
        if (part.isEmpty())
            continue;
        QString digits = part;
        const bool negative = digits.startsWith(u'-');
        if (negative || digits.startsWith(u'+'))
            digits.remove(0, 1);
        bool ok = false;
        const bool hex
                = digits.startsWith(QLatin1String("0x")) || digits.startsWith(QLatin1String("0X"));
        qlonglong value = 0;
        static const QRegularExpression decimalDigits(QStringLiteral("^[0-9]+$"));
        static const QRegularExpression hexDigits(QStringLiteral("^[0-9a-fA-F]+$"));
        if (hex && hexDigits.match(digits.mid(2)).hasMatch())
            value = digits.mid(2).toLongLong(&ok, 16);
        else if (!hex && decimalDigits.match(digits).hasMatch())
            value = digits.toLongLong(&ok, 10);
        if (!ok)
            throw FormatError(QStringLiteral("Invalid radix-10 number"), part, 0);
        if (negative)
            value = -value;
        if (value < 0 || value > 255)
            throw FormatError(QStringLiteral("Legacy raw print byte is out of range."));
        bytes.append(char(value));
    }
    return RenderedPrintDocument(bytes);
}

} // namespace korvane
