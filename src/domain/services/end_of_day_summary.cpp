#include "domain/services/end_of_day_summary.h"

#include "domain/models/settings.h"
#include "domain/notifications/notification_services.h"
#include "platform/shell/file_sharer.h"

#include <QStringList>
#include <QUuid>

#include <cstdlib>

namespace korvane {
namespace {

const QString kSummaryBullet = QString::fromUtf8("\u25AB\uFE0F ");

QString summaryAmount(const QString &currency, double value)
{
    return currency + QString::number(value, 'f', 2);
}

double summaryLineAmount(const EndOfDayReport &report, const QString &labelPart)
{
    for (const PaymentTypeLine &line : report.paymentLines) {
        if (line.label.toLower().contains(labelPart))
            return line.amount;
    }
    return 0.0;
}

} // namespace

QString EndOfDaySummary::message(const EndOfDayReport &report,
                                 QDate selectedDate,
                                 const QDateTime &now,
                                 const QString &businessName,
                                 const QString &currency)
{
    const CashFlowSummary &cash = report.cashFlow;
    const auto money = [&](double value) { return summaryAmount(currency, value); };
    QStringList lines;
    lines << QStringLiteral("📊 *GÜN SONU KASA RAPORU*")
          << QStringLiteral("📅 Tarih: ") + selectedDate.toString(QStringLiteral("dd.MM.yyyy"))
                    + QStringLiteral(" - ") + now.toString(QStringLiteral("HH:mm"))
          << QStringLiteral("🏢 İşletme: ") + businessName << QString()
          << QStringLiteral("💰 *CİRO VE SATIŞ DAĞILIMI*")
          << kSummaryBullet + QStringLiteral("Toplam Satış Hacmi: ") + money(report.netTurnover())
          << kSummaryBullet + QStringLiteral("Kredi Kartı / POS: ")
                    + money(summaryLineAmount(report, QStringLiteral("kart")))
          << kSummaryBullet + QStringLiteral("Veresiye / Açık Hesap: ")
                    + money(summaryLineAmount(report, QStringLiteral("vadeli")))
          << QString() << QStringLiteral("💵 *KASA FİZİKSEL NAKİT DURUMU*")
          << kSummaryBullet + QStringLiteral("Sabah Kasa Devri: ") + money(cash.openingCash)
          << kSummaryBullet + QStringLiteral("Günlük Nakit Girişi: ") + money(cash.cashInflows())
          << kSummaryBullet + QStringLiteral("Kasadan Çıkan (Gider/İade): ")
                    + money(cash.cashOutflows())
          << kSummaryBullet + QStringLiteral("*Kasada Olması Gereken:* *")
                    + money(cash.expectedCash()) + QLatin1Char('*');
    if (const std::optional<qint64> difference = cash.differenceCents()) {
        // Whole kuruş, so rounding noise never reads as a surplus or a shortfall.
        const QString amount = currency
                + QString::number(static_cast<double>(std::llabs(*difference)) / 100.0, 'f', 2);
        lines << kSummaryBullet + QStringLiteral("*Fiziki Sayılan Nakit:* *")
                        + money(*cash.countedCash) + QLatin1Char('*')
              << kSummaryBullet + QStringLiteral("Fark Durumu: ")
                        + (*difference >= 0 ? QStringLiteral("+") + amount
                                                      + QStringLiteral(" (Kasa Fazlası)")
                                            : QStringLiteral("-") + amount
                                                      + QStringLiteral(" (Kasa Açığı)"));
    }
    const OrderBreakdown &orders = report.orderBreakdown;
    if (orders.deliveredCount > 0 || orders.pendingCount > 0) {
        lines << QString() << QStringLiteral("📦 *SİPARİŞLER*")
              << kSummaryBullet + QStringLiteral("Teslim Edilen Sipariş: ")
                        + QString::number(orders.deliveredCount) + QStringLiteral(" Adet")
              << kSummaryBullet + QStringLiteral("Bekleyen Sipariş: ")
                        + QString::number(orders.pendingCount) + QStringLiteral(" Adet");
    }
    lines << QString() << QStringLiteral("ℹ️ _Korvane OS Otomatik Bilgilendirme_");
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

EndOfDaySummary EndOfDaySummary::build(const EndOfDayReport &report,
                                       QDate selectedDate,
                                       const QDateTime &now,
                                       const std::optional<Settings> &settings)
{
    EndOfDaySummary summary;
    summary.businessName = settings ? settings->businessName : QStringLiteral("İşletme");
    summary.currency = settings && !settings->currency.isNull() ? settings->currency
                                                                : QStringLiteral("₺");
    summary.recipient = settings ? settings->businessPhone : QString();
    summary.text = message(report, selectedDate, now, summary.businessName, summary.currency);
    return summary;
}

QString EndOfDaySummary::shareSubject() const
{
    return QStringLiteral("Gün Sonu Kasa Raporu — ") + businessName;
}

QCoro::Task<EndOfDaySummaryOutcome> sendEndOfDaySummary(IWhatsappNotificationOutbox &outbox,
                                                        FileSharer &sharer,
                                                        EndOfDaySummary summary,
                                                        QString recipient)
{
    using Kind = EndOfDaySummaryOutcome::Kind;
    const QString number = recipient.trimmed();
    if (number.isEmpty())
        co_return EndOfDaySummaryOutcome { Kind::invalidRecipient,
                                           QStringLiteral(
                                                   "Lütfen geçerli bir telefon numarası giriniz.") };
    try {
        Json event = Json::object();
        event["client_event_id"] = QUuid::createUuid().toString(QUuid::WithoutBraces);
        event["event_key"] = "end_of_day_summary";
        event["recipient"] = number;
        event["fallback_body"] = summary.text;
        if (co_await outbox.sendSingleDirectly(std::move(event)))
            co_return EndOfDaySummaryOutcome {
                Kind::sent,
                QStringLiteral(" Gün sonu kasa raporu WhatsApp üzerinden başarıyla iletildi.")
            };
        co_await sharer.shareText(summary.text, summary.shareSubject());
        co_return EndOfDaySummaryOutcome {
            Kind::shared,
            QStringLiteral("WhatsApp botu çevrimdışı olduğundan paylaşım ekranı açıldı.")
        };
    } catch (const std::exception &error) {
        co_return EndOfDaySummaryOutcome { Kind::failed,
                                           QStringLiteral("Gönderim hatası: ")
                                                   + QString::fromUtf8(error.what()) };
    }
}

} // namespace korvane
