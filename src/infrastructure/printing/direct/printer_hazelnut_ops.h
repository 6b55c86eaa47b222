#pragma once

// The four hazelnut documents as the direct printer service prints them when the print queue
// cannot take them: the escrow delivery receipt, the price-cut statement, the harvest-advance
// receipt (ESC/POS on the receipt printer) and the sack labels (TSPL on a TSPL label printer,
// else one ESC/POS ticket per sack). Every document's bytes are built whole before one send.

#include "domain/models/customer_entity.h"
#include "domain/models/hazelnut_models.h"
#include "domain/models/settings.h"

#include <QByteArray>

#include <QCoro/QCoroTask>

#include <optional>

namespace korvane {

class PrinterService;

class PrinterHazelnutOps
{
public:
    static QCoro::Task<> printHazelnutEscrowReceiptImpl(const PrinterService &service,
                                                        CustomerHazelnutEscrowEntity escrow,
                                                        CustomerEntity customer,
                                                        Settings settings,
                                                        double totalEscrowKg);
    static QCoro::Task<> printHazelnutPriceCutReceiptImpl(const PrinterService &service,
                                                          HazelnutPriceCutEntity cut,
                                                          CustomerHazelnutEscrowEntity escrow,
                                                          CustomerEntity customer,
                                                          Settings settings,
                                                          double remainingEscrowKg);
    static QCoro::Task<> printHazelnutAdvanceReceiptImpl(const PrinterService &service,
                                                         std::optional<double> commitmentKg,
                                                         CustomerEntity customer,
                                                         std::optional<QString> notes,
                                                         QString paymentMethod,
                                                         std::optional<QString> season,
                                                         double amount,
                                                         Settings settings);
    // Nothing is printed for fewer than one label.
    static QCoro::Task<> printHazelnutSackLabelsImpl(const PrinterService &service,
                                                     CustomerHazelnutEscrowEntity escrow,
                                                     CustomerEntity customer,
                                                     Settings settings,
                                                     std::optional<int> customSackCount);

    // The bytes the receipts send; the receipt printer must be set (StateError otherwise).
    static QCoro::Task<QByteArray> escrowReceiptBytes(CustomerHazelnutEscrowEntity escrow,
                                                      CustomerEntity customer,
                                                      Settings settings,
                                                      double totalEscrowKg);
    static QCoro::Task<QByteArray> priceCutReceiptBytes(HazelnutPriceCutEntity cut,
                                                        CustomerHazelnutEscrowEntity escrow,
                                                        CustomerEntity customer,
                                                        Settings settings,
                                                        double remainingEscrowKg);
    static QCoro::Task<QByteArray> advanceReceiptBytes(std::optional<double> commitmentKg,
                                                       CustomerEntity customer,
                                                       std::optional<QString> notes,
                                                       QString paymentMethod,
                                                       std::optional<QString> season,
                                                       double amount,
                                                       Settings settings);
    // The ESC/POS tickets of `count` sacks with the settings given (already those of the
    // printer that prints them).
    static QByteArray sackTicketBytes(const CustomerHazelnutEscrowEntity &escrow,
                                      const CustomerEntity &customer,
                                      const Settings &settings,
                                      int count);
    // Whether the settings name a label printer: an address, or a name other than "network".
    static bool hasLabelPrinter(const Settings &labelSettings);
};

} // namespace korvane
