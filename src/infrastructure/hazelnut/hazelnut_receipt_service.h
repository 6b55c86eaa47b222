#pragma once

#include "domain/models/customer_entity.h"
#include "domain/models/hazelnut_models.h"
#include "domain/models/settings.h"
#include "domain/notifications/notification_services.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class PrinterService;

// What the user is told about one WhatsApp text. The calling screen shows it on its notification
// strip: `success` green, `info` blue, `plain` in the strip's own colours.
struct HazelnutWhatsappNotice
{
    enum class Tone { plain, success, info };
    QString text;
    Tone tone = Tone::plain;
    int durationMs = 4000;
    bool operator==(const HazelnutWhatsappNotice &) const = default;
};
using HazelnutNoticeSink = std::function<void(HazelnutWhatsappNotice)>;

// The hazelnut documents' customer texts and their direct printing. The print operations are
// the fallback when the print queue cannot take a document; a failure is logged and passed on.
class HazelnutReceiptService
{
public:
    static QString formatEscrowWhatsAppMessage(const QString &businessName,
                                               const CustomerEntity &customer,
                                               const CustomerHazelnutEscrowEntity &escrow,
                                               double totalEscrowKg);
    static QString formatPriceCutWhatsAppMessage(const QString &businessName,
                                                 const CustomerEntity &customer,
                                                 const CustomerHazelnutEscrowEntity &escrow,
                                                 const HazelnutPriceCutEntity &cut,
                                                 double remainingEscrowKg);
    static QString formatAdvanceWhatsAppMessage(const QString &businessName,
                                                std::optional<double> commitmentKg,
                                                const CustomerEntity &customer,
                                                const std::optional<QString> &notes,
                                                const QString &paymentMethod,
                                                const std::optional<QString> &season,
                                                double amount);

    // Hands the text to the cloud at once, or keeps it in the outbox when the cloud cannot be
    // reached or refuses it, and tells the user which; yes when the cloud has it or it is kept.
    // A text the cloud chose not to send (no linked account, …) is not kept and answers no,
    // with the cloud's reason. Never fails. Notices go to `notify` only while `screen` lives.
    static QCoro::Task<bool> sendWhatsApp(QPointer<QObject> screen,
                                          QString eventKey,
                                          QString text,
                                          std::shared_ptr<IWhatsappNotificationOutbox> outbox,
                                          QString phone,
                                          HazelnutNoticeSink notify);

    static QCoro::Task<> printEscrow(const PrinterService &printer,
                                     CustomerEntity customer,
                                     CustomerHazelnutEscrowEntity escrow,
                                     double totalEscrowKg,
                                     Settings settings);
    static QCoro::Task<> printPriceCut(const PrinterService &printer,
                                       CustomerEntity customer,
                                       CustomerHazelnutEscrowEntity escrow,
                                       HazelnutPriceCutEntity cut,
                                       double remainingEscrowKg,
                                       Settings settings);
    static QCoro::Task<> printSackLabels(const PrinterService &printer,
                                         CustomerEntity customer,
                                         CustomerHazelnutEscrowEntity escrow,
                                         std::optional<int> customSackCount,
                                         Settings settings);
    static QCoro::Task<> printAdvance(const PrinterService &printer,
                                      CustomerEntity customer,
                                      double amount,
                                      QString paymentMethod,
                                      std::optional<double> commitmentKg,
                                      std::optional<QString> season,
                                      std::optional<QString> notes,
                                      Settings settings);
};

} // namespace korvane
