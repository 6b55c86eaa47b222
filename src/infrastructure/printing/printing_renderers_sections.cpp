#include "infrastructure/printing/printing_renderers_layout.h"

namespace korvane::escpos_sections {
namespace {

using escpos_read::has;
namespace layout = escpos_layout;

QString sectionAmount(double value, const QString &unit)
{
    return layout::fixed(value, 2) + u' ' + unit;
}

QString sectionKg(double value)
{
    return layout::fixed(value, 1) + QStringLiteral(" kg");
}

QString sectionTextOr(const Json &doc, const char *key, const QString &fallback)
{
    return has(doc, key) ? escpos_read::rawText(doc, key) : fallback;
}

void installmentPlan(EscPosReceiptWriter &out, const EscPosReceiptInput &in)
{
    const Json &doc = in.document;
    const Json installments = escpos_read::mapList(doc, "installments");
    out.dashes();
    const double downPayment = escpos_read::decimal(doc, "downPayment");
    if (downPayment > 0.009)
        out.pair(QStringLiteral("Alinan Pesinat:"), sectionAmount(downPayment, in.currency));
    out.pair(QStringLiteral("Taksitli Tutar:"),
             sectionAmount(escpos_read::decimal(doc, "financedAmount"), in.currency),
             true);
    out.pair(QStringLiteral("Taksit Sayisi:"),
             sectionTextOr(doc, "installmentCount", QStringLiteral("1"))
                     + QStringLiteral(" Taksit"));
    out.dashes();
    out.line(QStringLiteral("            ODEME PLANI"), true);
    out.dashes();
    for (const Json &entry : installments) {
        const QString label = sectionTextOr(entry, "no", QStringLiteral("1"))
                + QStringLiteral(". Taksit (") + escpos_read::rawText(entry, "date") + u')';
        out.pair(label, sectionAmount(escpos_read::decimal(entry, "amount"), in.currency));
    }
    out.dashes();
}

void installmentCollection(EscPosReceiptWriter &out, const EscPosReceiptInput &in)
{
    const Json &doc = in.document;
    out.dashes();
    out.pair(QStringLiteral("Odenen Taksit:"),
             sectionTextOr(doc, "installmentNo", QStringLiteral("1")) + QStringLiteral(". Taksit"),
             true);
    if (has(doc, "remainingCount"))
        out.pair(QStringLiteral("Kalan Taksit:"),
                 escpos_read::rawText(doc, "remainingCount") + QStringLiteral(" Adet"));
    if (has(doc, "remainingDebt"))
        out.pair(QStringLiteral("Kalan Toplam Borc:"),
                 sectionAmount(escpos_read::decimal(doc, "remainingDebt"), in.currency),
                 true);
    if (const QString due = escpos_read::rawText(doc, "nextDueDate"); !due.isEmpty())
        out.pair(QStringLiteral("Siradaki Vade:"), due);
    out.dashes();
}

void hazelnutEscrow(EscPosReceiptWriter &out, const Json &doc)
{
    out.dashes();
    out.pair(QStringLiteral("Cuval Sayisi:"),
             sectionTextOr(doc, "sackCount", QStringLiteral("0")) + QStringLiteral(" Adet"));
    out.pair(QStringLiteral("Dara:"), sectionKg(escpos_read::decimal(doc, "tareKg")));
    out.pair(QStringLiteral("Brut Kilo:"), sectionKg(escpos_read::decimal(doc, "grossKg")));
    out.dashes();
    const double net = escpos_read::decimal(doc, "netKg");
    const double rendiment = escpos_read::decimal(doc, "rendiment");
    // The net weight on the 50-rendiment basis the prices are quoted on.
    const double base = rendiment > 0 ? rendiment / 50 * net : net;
    out.pair(QStringLiteral("NET FINDIK:"), sectionKg(net), true);
    out.pair(QStringLiteral("RANDIMAN:"), layout::fixed(rendiment, 1) + QStringLiteral(" R"), true);
    out.pair(QStringLiteral("50 BAZ KARSILIGI:"), sectionKg(base), true);
    out.dashes();
    const double remaining = escpos_read::decimal(doc, "totalRemainingKg");
    if (remaining > 0.01) {
        out.pair(QStringLiteral("TOPLAM EMANET STOK:"), sectionKg(remaining), true);
        out.dashes();
    }
}

void hazelnutPriceCut(EscPosReceiptWriter &out, const Json &doc)
{
    const QString lira = QStringLiteral("TL");
    out.dashes();
    if (const QString receipt = escpos_read::text(doc, "escrowReceiptNo"); !receipt.isEmpty())
        out.pair(QStringLiteral("Emanet Fis No:"), u'#' + receipt);
    out.dashes();
    out.pair(QStringLiteral("Kesilen Miktar:"), sectionKg(escpos_read::decimal(doc, "cutKg")));
    out.pair(QStringLiteral("Randiman:"),
             layout::fixed(escpos_read::decimal(doc, "rendiment"), 1) + QStringLiteral(" R"));
    out.pair(QStringLiteral("50 Baz Fiyat:"),
             sectionAmount(escpos_read::decimal(doc, "basePrice50"), lira));
    out.pair(QStringLiteral("Net Birim Fiyat:"),
             sectionAmount(escpos_read::decimal(doc, "effectivePrice"), lira));
    out.dashes();
    out.pair(QStringLiteral("TOPLAM TUTAR:"),
             sectionAmount(escpos_read::decimal(doc, "total"), lira),
             true);
    out.dashes();
    const QString settlement
            = sectionTextOr(doc, "settlementType", QStringLiteral("ACCOUNT_CREDIT"));
    out.pair(QStringLiteral("Islem Turu:"),
             settlement == u"OFFSET_DEBT"         ? QStringLiteral("Borca Mahsup")
                     : settlement == u"CASH_PAID" ? QStringLiteral("Kasadan Nakit")
                                                  : QStringLiteral("Cariye Alacak"));
    out.pair(QStringLiteral("Kalan Emanet:"),
             sectionKg(escpos_read::decimal(doc, "remainingEscrowKg")));
    out.dashes();
}

void hazelnutAdvance(EscPosReceiptWriter &out, const Json &doc)
{
    out.dashes();
    out.pair(QStringLiteral("ODENEN AVANS:"),
             sectionAmount(escpos_read::decimal(doc, "total"), QStringLiteral("TL")),
             true);
    out.pair(QStringLiteral("Odeme Sekli:"),
             sectionTextOr(doc, "payment", QStringLiteral("Nakit")));
    if (const QString season = escpos_read::text(doc, "seasonYear"); !season.isEmpty())
        out.pair(QStringLiteral("Sezon:"), season);
    const double commitment = escpos_read::decimal(doc, "commitmentKg");
    if (commitment > 0.01)
        out.pair(QStringLiteral("Taahhut Edilen:"), sectionKg(commitment), true);
    out.dashes();
    out.wrapped(QStringLiteral("Isbu avans, hasat doneminde teslim edilecek findik bedelinden "
                               "mahsup edilecektir."));
    out.dashes();
}

void signatures(EscPosReceiptWriter &out,
                const QString &left,
                const QString &right,
                int leftDots,
                int rightDots)
{
    out.blank();
    out.pair(left, right);
    out.pair(QString(leftDots, u'.'), QString(rightDots, u'.'));
}

} // namespace

bool isHazelnut(const QString &kind)
{
    return kind == u"hazelnut_escrow" || kind == u"hazelnut_price_cut"
            || kind == u"hazelnut_advance";
}

bool isInstallment(const QString &kind)
{
    return kind == u"installment_plan" || kind == u"installment_collection";
}

void hazelnutHeader(EscPosReceiptWriter &out, const EscPosReceiptInput &in)
{
    const Json &doc = in.document;
    const QString prefix = in.kind == u"hazelnut_escrow" ? QStringLiteral("Fis No:")
            : in.kind == u"hazelnut_price_cut"           ? QStringLiteral("Bordro No:")
                                                         : QStringLiteral("Makbuz No:");
    const QString number = escpos_read::text(doc, "number");
    const QString left = number.isEmpty() ? QString() : prefix + QStringLiteral(" #") + number;
    const QString name = escpos_read::text(doc, "customerName");
    if (in.width == 32) {
        if (!left.isEmpty() || !in.date.isEmpty())
            out.pair(left, in.date);
        if (!in.time.isEmpty())
            out.pair(QString(), in.time);
        if (!name.isEmpty())
            out.line(layout::fit(QStringLiteral("Musteri: ") + name, 32), true);
    } else {
        if (!left.isEmpty() || !in.date.isEmpty())
            out.line(layout::metaGridRow(left, QStringLiteral("Tarih:"), in.date, in.width));
        if (!in.time.isEmpty())
            out.line(layout::metaGridRow(QString(), QStringLiteral("Saat:"), in.time, in.width));
        if (!name.isEmpty())
            out.wrapped(QStringLiteral("Musteri: ") + name, true);
    }
    if (const QString phone = escpos_read::text(doc, "customerPhone"); !phone.isEmpty())
        out.line(QStringLiteral("Tel: ") + phone);
    if (const QString notes = escpos_read::text(doc, "notes"); !notes.isEmpty())
        out.wrapped(QStringLiteral("Not: ") + notes);
}

void kindSection(EscPosReceiptWriter &out, const EscPosReceiptInput &in)
{
    if (in.kind == u"installment_plan")
        installmentPlan(out, in);
    else if (in.kind == u"installment_collection")
        installmentCollection(out, in);
    else if (in.kind == u"hazelnut_escrow")
        hazelnutEscrow(out, in.document);
    else if (in.kind == u"hazelnut_price_cut")
        hazelnutPriceCut(out, in.document);
    else if (in.kind == u"hazelnut_advance")
        hazelnutAdvance(out, in.document);
}

void closingBlock(EscPosReceiptWriter &out, const EscPosReceiptInput &in)
{
    if (in.kind == u"installment_plan") {
        out.wrapped(QStringLiteral("Yukarida belirtilen odeme planini kabul ediyor, vadelerinde "
                                   "eksiksiz odeyecegimi taahhut ederim."));
        signatures(
                out, QStringLiteral("Musteri Imzasi"), QStringLiteral("Magaza Yetkilisi"), 15, 16);
    } else if (in.kind == u"installment_collection") {
        signatures(out, QStringLiteral("Tahsil Eden"), QStringLiteral("Teslim Eden"), 11, 11);
    } else if (in.kind == u"hazelnut_escrow") {
        out.wrapped(QStringLiteral("Findiginiz tartilarak emanete alinmistir."));
        out.blank();
        out.pair(QStringLiteral("Teslim Eden"), QStringLiteral("Teslim Alan"));
        out.pair(QStringLiteral("(Musteri)"), QStringLiteral("(Yetkili)"));
        out.pair(QString(15, u'.'), QString(15, u'.'));
    } else if (in.kind == u"hazelnut_price_cut") {
        signatures(out, QStringLiteral("Musteri Onayi"), QStringLiteral("Yetkili Imza"), 15, 15);
    } else if (in.kind == u"hazelnut_advance") {
        signatures(out, QStringLiteral("Taahhut Eden"), QStringLiteral("Yetkili Imza"), 15, 15);
    } else {
        return;
    }
    out.dashes();
}

} // namespace korvane::escpos_sections
