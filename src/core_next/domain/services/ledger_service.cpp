#include "core_next/domain/services/ledger_service.h"

#include "platform/errors/app_error.h"

namespace korvane::core_next {

CustomerEntity LedgerService::requireCustomer(const QString &customerId)
{
    std::optional<CustomerEntity> customer = m_repository.getCustomer(customerId);
    if (!customer)
        throw StateError(QStringLiteral("Müşteri bulunamadı: ID ") + customerId);
    return *customer;
}

LedgerEntryEntity LedgerService::postDebitSale(const QString &customerId,
                                               MoneyCents debtAmount,
                                               const QString &entryId,
                                               const QString &receiptNo,
                                               const QString &saleId,
                                               const QDateTime &time)
{
    if (debtAmount.value() < 1)
        throw ArgumentError(QStringLiteral("Vadeli borç tutarı pozitif olmalıdır."));
    const CustomerEntity customer = requireCustomer(customerId);
    const MoneyCents newBalance = customer.balance - debtAmount;
    // The limit bounds the whole debt after the sale: existing debt counts, credit helps.
    const MoneyCents debtAfter = -newBalance;
    if (customer.creditLimit.value() > 0 && debtAfter > customer.creditLimit)
        throw StateError(QStringLiteral("Müşteri kredi limiti aşıldı! Limit: ")
                         + customer.creditLimit.formatTL() + QStringLiteral(", İstenen Borç: ")
                         + debtAfter.formatTL());
    LedgerEntryEntity entry { entryId,
                              customerId,
                              saleId,
                              LedgerEntryType::debitSale,
                              debtAmount,
                              newBalance,
                              QStringLiteral("Fiş #") + receiptNo + QStringLiteral(" Vadeli Satış"),
                              time };
    m_repository.insertLedgerEntry(entry);
    m_repository.updateCustomerBalance(customerId, newBalance);
    return entry;
}

LedgerEntryEntity LedgerService::postRefund(const QString &customerId,
                                            const QString &description,
                                            const QString &entryId,
                                            MoneyCents refundAmount,
                                            const std::optional<QString> &referenceSaleId,
                                            const QDateTime &time)
{
    if (refundAmount.value() < 1)
        throw ArgumentError(QStringLiteral("İade tutarı pozitif olmalıdır."));
    const CustomerEntity customer = requireCustomer(customerId);
    const MoneyCents newBalance = customer.balance + refundAmount;
    LedgerEntryEntity entry { entryId,         customerId, referenceSaleId,
                              LedgerEntryType::creditRefund, refundAmount,
                              newBalance,      description, time };
    m_repository.insertLedgerEntry(entry);
    m_repository.updateCustomerBalance(customerId, newBalance);
    return entry;
}

} // namespace korvane::core_next
