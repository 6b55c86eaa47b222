/*
 * Builds the WhatsApp texts for a hazelnut delivery, a price cut and an advance, sends such a
 * text, and prints the matching documents directly. The format functions are plain string builders
 * that share the small text helpers and hand their lines to one joiner. The sender tries the cloud
 * once and falls back to the outbox, turning each ending into a notice and a yes or no. The print
 * functions are thin coroutines that log an exception and let it travel on to the awaiting caller.
 * The functions share no mutable state, so they need no order among themselves.
 */
#include "infrastructure/hazelnut/hazelnut_receipt_service.h"

#include "domain/utils/fixed_decimals.h"
#include "domain/utils/flexible_date_time.h"
#include "domain/utils/number_formatting.h"
#include "infrastructure/printing/direct/printer_hazelnut_ops.h"
#include "platform/clock/clock.h"
#include "platform/crypto/uuid.h"

#include <QDebug>
#include <QStringList>

namespace korvane {
namespace {

// Both prefixes end with a space, so the text appended to them starts directly with its own
// markup.
const QString kBullet = QStringLiteral("▫️ ");
const QString kInfo = QStringLiteral("ℹ️ ");

// Formats kilos, prices and lira amounts alike, so a change here shows in all three texts.
QString hazelnutTextNumber(double value)
{
    return NumberFormatting::toTurkishQuantity(value);
}

// Converts to local time before formatting, so a UTC timestamp reads as the workstation's wall
// clock. The letter case matters: MM is the month and mm the minute, so 7 March 2025 at 09:05
// becomes 07.03.2025 09:05.
QString hazelnutTextMinute(const QDateTime &when)
{
    return when.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// Only an empty name takes the default; a name made of spaces is kept as it is.
QString hazelnutTextBusiness(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("Korvane Fındık") : name;
}

// The missing case is tested first, so the dereference is reached only with a value. A text of
// spaces alone counts as blank, which is why callers can trim and append without getting an empty
// note line.
bool hazelnutTextBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

// Every line ends with a line feed, the last one included.
QString hazelnutJoinLines(const QStringList &lines)
{
    // Appends the line feed after each entry instead of joining between them: the entries "a", ""
    // and "b" give "a\n\nb\n". An empty entry is therefore a blank line in the message, and an
    // empty list gives an empty text.
    QString text;
    for (const QString &line : lines)
        text += line + QLatin1Char('\n');
    return text;
}

// Takes an exception pointer so that one catch-all handler can serve both standard exceptions and
// other thrown values. The pointer must not be null, because it is rethrown here to find its type;
// the callers pass the exception they are handling at that moment.
void hazelnutLogPrintFailure(const char *what, const std::exception_ptr &error)
{
    QString text = QStringLiteral("bilinmeyen hata");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        // A thrown value with no text of its own is logged as unknown, just below.
    }
    qWarning().noquote() << QStringLiteral("[HazelnutReceiptService] ") + QString::fromUtf8(what)
                    + text;
}

// The flush that follows a kept text runs on after the send has answered; nothing of it may
// escape the event loop.
QCoro::Task<> hazelnutFlushWhatsapp(std::shared_ptr<IWhatsappNotificationOutbox> outbox)
{
    // The text is already in the outbox when this starts, so a failed flush is only logged and
    // does not change what the send answers. The outbox pointer is held by value, which keeps the
    // outbox alive while the flush is suspended.
    try {
        auto flushing = outbox->flush();
        co_await flushing;
    } catch (const std::exception &error) {
        qWarning().noquote() << QStringLiteral(
                                        "[HazelnutReceiptService] WhatsApp kuyruğu gönderilemedi: ")
                        + QString::fromUtf8(error.what());
    }
}

} // namespace

// Ends in one of five ways: no phone number gives no, delivered gives yes, skipped gives no, any
// other status puts the event in the outbox and gives yes, and an exception gives no. The
// parameters are taken by value because the coroutine still uses them after it has been suspended,
// when the caller's own objects may be gone.
QCoro::Task<bool>
HazelnutReceiptService::sendWhatsApp(QPointer<QObject> screen,
                                     QString eventKey,
                                     QString text,
                                     std::shared_ptr<IWhatsappNotificationOutbox> outbox,
                                     QString phone,
                                     HazelnutNoticeSink notify)
{
    using Tone = HazelnutWhatsappNotice::Tone;
    // Checks the screen at each notice and not once at the start, since the user may close it
    // while the send is awaited. An empty sink is skipped too. Notices that go with a no stay for
    // 4000 ms, the others for 2000 ms.
    const auto tell = [&screen, &notify](QString message, Tone tone, int durationMs) {
        if (screen && notify)
            notify(HazelnutWhatsappNotice { std::move(message), tone, durationMs });
    };
    const QString recipient = phone.trimmed();
    // A number of spaces alone is empty after trimming and stops here, before an event is built or
    // the outbox is used.
    if (recipient.isEmpty()) {
        tell(QStringLiteral("Müşterinin kayıtlı telefon numarası bulunmuyor."), Tone::plain, 4000);
        co_return false;
    }
    // Declared outside the try block so that both handlers can fill it and share the log line and
    // notice at the end.
    QString failure;
    try {
        // A random id: two texts built in the same millisecond must not replace each other in
        // the outbox, which keeps one event per id.
        Json event = Json::object();
        event["client_event_id"] = QString(QStringLiteral("wa_hazelnut_") + crypto::uuidV4());
        event["event_key"] = eventKey;
        event["recipient"] = recipient;
        event["fallback_body"] = text;
        // Stamped once, before the first attempt, so a text that ends up in the outbox keeps the
        // time it was created and not the time it was queued.
        event["created_at"] = toIso8601String(Clock::instance().now());

        // The outcome of this direct attempt decides the rest. An exception from it goes straight
        // to the handlers below, past the enqueue.
        auto sending = outbox->sendDirectlyWithOutcome(event);
        const WhatsappDirectSendOutcome outcome = co_await sending;
        if (outcome.delivered()) {
            tell(QStringLiteral("WhatsApp bildirimi Evolution API üzerinden iletildi."),
                 Tone::success,
                 2000);
            co_return true;
        }
        if (outcome.status == WhatsappDirectSendOutcome::Status::skipped) {
            // The cloud answered and will not send it; keeping it would only be skipped again.
            const QString why = outcome.reason.trimmed();
            // The reason is trimmed first, so one made of spaces is treated as missing and both
            // the log and the notice use their general wording.
            qWarning().noquote() << QStringLiteral("[HazelnutReceiptService] WhatsApp bildirimi "
                                                   "gönderilmedi: ")
                            + (why.isEmpty() ? QStringLiteral("bulut gönderimi atladı") : why);
            tell(why.isEmpty() ? QStringLiteral("WhatsApp bildirimi gönderilmedi.")
                               : QStringLiteral("WhatsApp bildirimi gönderilmedi: ") + why,
                 Tone::plain,
                 4000);
            co_return false;
        }
        // Delivered and skipped have both returned by now, so whatever status is left means the
        // text should be kept. The same event is queued, with the id the direct attempt carried.
        // The enqueue is awaited before the flush starts, so the flush finds the event and the
        // user is told it is queued only once it is.
        auto keeping = outbox->enqueue(event);
        co_await keeping;
        // Not awaited on purpose: the answer depends on the text being kept, not on how long the
        // flush takes.
        hazelnutFlushWhatsapp(outbox);
        tell(QStringLiteral("WhatsApp bildirimi Evolution API kuyruğuna alındı."),
             Tone::info,
             2000);
        co_return true;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("bilinmeyen hata");
    }
    // Reached only after an exception, from the send or from the enqueue, so the text is not
    // reported as delivered or kept.
    qWarning().noquote() << QStringLiteral("[HazelnutReceiptService] Evolution send error: ")
                    + failure;
    tell(QStringLiteral("WhatsApp iletim hatası: ") + failure, Tone::plain, 4000);
    co_return false;
}

// Builds the delivery receipt from the stored escrow record. Asterisks and underscores are
// WhatsApp's marks for bold and italic, so each opening mark needs its closing one when a line is
// edited.
QString
HazelnutReceiptService::formatEscrowWhatsAppMessage(const QString &businessName,
                                                    const CustomerEntity &customer,
                                                    const CustomerHazelnutEscrowEntity &escrow,
                                                    double totalEscrowKg)
{
    // Without a receipt number, the first eight characters of the id stand in for it: an id
    // starting a1b2c3d4 gives EM-A1B2C3D4. A shorter id is used whole.
    const QString receiptNo = hazelnutTextBlank(escrow.receiptNo)
            ? QString(QStringLiteral("EM-") + escrow.id.left(8).toUpper())
            : *escrow.receiptNo;
    QStringList lines {
        QStringLiteral("🌰 *EMANET FINDIK TESLİM MAKBUZU*"),
        QString(),
        QStringLiteral("Sayın *") + customer.name + QStringLiteral("*,"),
        QStringLiteral("*") + receiptNo
                + QStringLiteral("* fiş numarası ile emanet fındığınız teslim alınmıştır."),
        QString(),
        kBullet + QStringLiteral("*Depo / Silo:* ")
                + escrow.warehouseName.value_or(QStringLiteral("Ana Depo")),
        kBullet + QStringLiteral("*Çuval Adeti:* ") + QString::number(escrow.sackCount)
                + QStringLiteral(" Çuval"),
        kBullet + QStringLiteral("*Dara:* ") + hazelnutTextNumber(escrow.tareKg)
                + QStringLiteral(" kg"),
        kBullet + QStringLiteral("*Brüt Kilo:* ") + hazelnutTextNumber(escrow.grossKg)
                + QStringLiteral(" kg"),
        kBullet + QStringLiteral("*Net Kilo:* *") + hazelnutTextNumber(escrow.netKg)
                + QStringLiteral(" kg*"),
        kBullet + QStringLiteral("*Randıman:* *") + fixedDecimals(escrow.rendiment, 1)
                + QStringLiteral(" R*"),
    };
    // The total is left out when it is 0.01 kg or less, so a zero or a rounding remainder such as
    // 0.004 is not shown as stock.
    if (totalEscrowKg > 0.01)
        lines << kBullet + QStringLiteral("*Toplam Emanet Stoğunuz:* *")
                        + hazelnutTextNumber(totalEscrowKg) + QStringLiteral(" kg*");
    if (!hazelnutTextBlank(escrow.notes))
        lines << kBullet + QStringLiteral("*Not:* ") + escrow.notes->trimmed();
    lines << QString() << QStringLiteral("📅 *Tarih:* ") + hazelnutTextMinute(escrow.createdAt)
          << QStringLiteral("🏢 *İşletme:* *") + hazelnutTextBusiness(businessName)
                    + QStringLiteral("*")
          << QString()
          << kInfo
                    + QStringLiteral("_Fındığınız kantarımızda tartılarak emanet depomuza güvenle "
                                     "kabul edilmiştir._");
    return hazelnutJoinLines(lines);
}

// Builds the price cut statement. Quantity, prices, date and note come from the cut, the escrow
// gives only its receipt number, and the balance is read from the customer as passed, so the
// caller must pass a customer whose balance already includes this cut if the message is to show
// it.
QString
HazelnutReceiptService::formatPriceCutWhatsAppMessage(const QString &businessName,
                                                      const CustomerEntity &customer,
                                                      const CustomerHazelnutEscrowEntity &escrow,
                                                      const HazelnutPriceCutEntity &cut,
                                                      double remainingEscrowKg)
{
    // Debt offset and cash are matched by name; any other settlement type reads as credited to the
    // customer's account, so a new type needs its own branch here.
    const QString kind = cut.settlementType == HazelnutSettlement::offsetDebt
            ? QStringLiteral("Müşteri Borcuna Mahsup Edildi")
            : cut.settlementType == HazelnutSettlement::cashPaid
            ? QStringLiteral("Kasadan Elden Nakit Ödendi")
            : QStringLiteral("Cariye Alacak Kaydedildi");
    QStringList lines {
        QStringLiteral("📄 *FINDIK FİYAT KESİM & MAHSUP BORDROSU*"),
        QString(),
        QStringLiteral("Sayın *") + customer.name + QStringLiteral("*,"),
        QStringLiteral("Emanet fındığınız için fiyat kesim işlemi tamamlanmıştır."),
        QString(),
    };
    // Unlike the delivery receipt, no number is made up from the id here; the line is simply left
    // out.
    if (escrow.receiptNo && !escrow.receiptNo->isEmpty())
        lines << kBullet + QStringLiteral("*Emanet Fiş No:* ") + *escrow.receiptNo;
    // The remaining quantity is printed even when it is zero, which tells the customer that
    // nothing is left in escrow.
    lines << kBullet + QStringLiteral("*Kesilen Miktar:* *") + hazelnutTextNumber(cut.cutKg)
                    + QStringLiteral(" kg*")
          << kBullet + QStringLiteral("*Randıman:* *") + fixedDecimals(cut.rendiment, 1)
                    + QStringLiteral(" R*")
          << kBullet + QStringLiteral("*50 Baz Fiyat:* ₺") + hazelnutTextNumber(cut.basePrice50)
                    + QStringLiteral(" / kg")
          << kBullet + QStringLiteral("*Efektif Net Fiyat:* *₺")
                    + hazelnutTextNumber(cut.effectivePrice) + QStringLiteral(" / kg*")
          << kBullet + QStringLiteral("*Toplam Tutar:* *₺") + hazelnutTextNumber(cut.totalAmount)
                    + QStringLiteral("*")
          << kBullet + QStringLiteral("*İşlem Türü:* *") + kind + QStringLiteral("*")
          << kBullet + QStringLiteral("*Kalan Emanet Fındık:* *")
                    + hazelnutTextNumber(remainingEscrowKg) + QStringLiteral(" kg*");
    // A negative balance is the customer's debt and a positive one the customer's credit. The sign
    // is flipped for the debt line, so -250 is shown as a debt of 250. Values from -0.01 to 0.01,
    // both included, count as settled, which keeps a rounding remainder such as -0.004 from
    // appearing as debt.
    const double balance = customer.balance;
    if (balance < -0.01)
        lines << QStringLiteral("💰 *Güncel Kalan Borç:* ₺") + hazelnutTextNumber(-balance);
    else if (balance > 0.01)
        lines << QStringLiteral("💰 *Güncel Cari Alacak:* ₺") + hazelnutTextNumber(balance);
    else
        lines << QStringLiteral("💰 *Cari Bakiye:* 0,00 ₺");
    if (!hazelnutTextBlank(cut.notes))
        lines << kBullet + QStringLiteral("*Not:* ") + cut.notes->trimmed();
    lines << QString() << QStringLiteral("📅 *Tarih:* ") + hazelnutTextMinute(cut.createdAt)
          << QStringLiteral("🏢 *İşletme:* *") + hazelnutTextBusiness(businessName)
                    + QStringLiteral("*")
          << QString() << kInfo + QStringLiteral("_İşlem mutabakatı sistemimize kaydedilmiştir._");
    return hazelnutJoinLines(lines);
}

// Builds the advance receipt from loose values instead of a stored record, so its date is the
// moment of formatting, and a text built again later carries a later date.
QString HazelnutReceiptService::formatAdvanceWhatsAppMessage(const QString &businessName,
                                                             std::optional<double> commitmentKg,
                                                             const CustomerEntity &customer,
                                                             const std::optional<QString> &notes,
                                                             const QString &paymentMethod,
                                                             const std::optional<QString> &season,
                                                             double amount)
{
    // Read once, so the default season and the printed date come from the same instant.
    const QDateTime now = Clock::instance().now();
    // Only a missing season gets the default made from the current year, for example 2025 Hasat
    // Dönemi.
    const QString seasonText
            = season.value_or(QString::number(now.date().year()) + QStringLiteral(" Hasat Dönemi"));
    // The payment method is compared with the exact text cash; any other value is worded as a bank
    // transfer.
    QStringList lines {
        QStringLiteral("🤝 *FINDIK KARŞILIĞI AVANS MAKBUZU & TAAHHÜT*"),
        QString(),
        QStringLiteral("Sayın *") + customer.name + QStringLiteral("*,"),
        QStringLiteral("*") + seasonText
                + QStringLiteral("* fındığı teslim taahhüdünüz karşılığında avans ödemeniz "
                                 "yapılmıştır."),
        QString(),
        kBullet + QStringLiteral("*Verilen Avans Tutarı:* *₺") + hazelnutTextNumber(amount)
                + QStringLiteral("*"),
        kBullet + QStringLiteral("*Ödeme Şekli:* ")
                + (paymentMethod == QStringLiteral("cash") ? QStringLiteral("Kasadan Nakit")
                                                           : QStringLiteral("Banka / Havale")),
    };
    // A missing, zero or negative commitment leaves the line out. The value is tested for presence
    // before it is read.
    if (commitmentKg && *commitmentKg > 0)
        lines << kBullet + QStringLiteral("*Taahhüt Edilen Fındık:* *")
                        + hazelnutTextNumber(*commitmentKg) + QStringLiteral(" kg Hasat Fındığı*");
    if (!hazelnutTextBlank(notes))
        lines << kBullet + QStringLiteral("*Açıklama / Not:* ") + notes->trimmed();
    lines << QString()
          << kInfo
                    + QStringLiteral("_İşbu avans, hasat döneminde teslim edilecek fındık "
                                     "bedelinden serbest piyasa randımanlı fiyatı üzerinden "
                                     "mahsup edilecektir._")
          << QString() << QStringLiteral("📅 *Tarih:* ") + hazelnutTextMinute(now)
          << QStringLiteral("🏢 *İşletme:* *") + hazelnutTextBusiness(businessName)
                    + QStringLiteral("*");
    return hazelnutJoinLines(lines);
}

// The records and settings are copied into the coroutine, but the printer is held by reference, so
// it must outlive the task. The same holds for the other print functions.
QCoro::Task<> HazelnutReceiptService::printEscrow(const PrinterService &printer,
                                                  CustomerEntity customer,
                                                  CustomerHazelnutEscrowEntity escrow,
                                                  double totalEscrowKg,
                                                  Settings settings)
{
    try {
        auto task = PrinterHazelnutOps::printHazelnutEscrowReceiptImpl(
                printer, escrow, customer, settings, totalEscrowKg);
        co_await task;
    } catch (...) {
        hazelnutLogPrintFailure("Fiş yazdırma hatası: ", std::current_exception());
        // Rethrows the exception that came from the print operation, with its type intact. The
        // logger's own rethrow is caught and finished inside the logger, so it does not replace
        // the one being handled here.
        throw;
    }
}

QCoro::Task<> HazelnutReceiptService::printPriceCut(const PrinterService &printer,
                                                    CustomerEntity customer,
                                                    CustomerHazelnutEscrowEntity escrow,
                                                    HazelnutPriceCutEntity cut,
                                                    double remainingEscrowKg,
                                                    Settings settings)
{
    try {
        // The operation takes the cut before the escrow, the reverse of this function's own
        // parameters.
        auto task = PrinterHazelnutOps::printHazelnutPriceCutReceiptImpl(
                printer, cut, escrow, customer, settings, remainingEscrowKg);
        co_await task;
    } catch (...) {
        hazelnutLogPrintFailure("Fiş yazdırma hatası: ", std::current_exception());
        throw;
    }
}

// The optional sack count is handed on unchanged, so an empty one reaches the print operation as
// empty and is not replaced by the escrow's count here.
QCoro::Task<> HazelnutReceiptService::printSackLabels(const PrinterService &printer,
                                                      CustomerEntity customer,
                                                      CustomerHazelnutEscrowEntity escrow,
                                                      std::optional<int> customSackCount,
                                                      Settings settings)
{
    try {
        auto task = PrinterHazelnutOps::printHazelnutSackLabelsImpl(
                printer, escrow, customer, settings, customSackCount);
        co_await task;
    } catch (...) {
        // Has its own wording, so a failed label print can be told apart in the log from a failed
        // receipt.
        hazelnutLogPrintFailure("Çuval etiketi yazdırma hatası: ", std::current_exception());
        throw;
    }
}

QCoro::Task<> HazelnutReceiptService::printAdvance(const PrinterService &printer,
                                                   CustomerEntity customer,
                                                   double amount,
                                                   QString paymentMethod,
                                                   std::optional<double> commitmentKg,
                                                   std::optional<QString> season,
                                                   std::optional<QString> notes,
                                                   Settings settings)
{
    try {
        // The operation expects a different order from this function's parameters. Season and
        // notes have the same type here, so the compiler would not notice if they were swapped.
        auto task = PrinterHazelnutOps::printHazelnutAdvanceReceiptImpl(
                printer, commitmentKg, customer, notes, paymentMethod, season, amount, settings);
        co_await task;
    } catch (...) {
        hazelnutLogPrintFailure("Fiş yazdırma hatası: ", std::current_exception());
        throw;
    }
}

} // namespace korvane
