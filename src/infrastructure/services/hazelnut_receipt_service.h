#pragma once

#include "domain/models/customer_entity.h"
#include "domain/models/hazelnut_models.h"
#include "domain/models/settings.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace korvane {

class PrinterService;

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
