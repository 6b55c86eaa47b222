#pragma once

#include "platform/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace korvane {

enum class GibInvoiceType { satis, iade, istisna, tevkifat };
QString gibInvoiceTypeCode(GibInvoiceType type);
QString gibInvoiceTypeLabel(GibInvoiceType type);
GibInvoiceType gibInvoiceTypeFromCode(const QString &code); // satis for an unknown code

enum class GibInvoiceStatus { draft, pendingSms, signed_, cancelled, failed };
QString gibInvoiceStatusCode(GibInvoiceStatus status);
QString gibInvoiceStatusLabel(GibInvoiceStatus status);
GibInvoiceStatus gibInvoiceStatusFromCode(const QString &code); // draft for an unknown code

enum class GibRecipientType { individual, corporate, consumer };
QString gibRecipientTypeCode(GibRecipientType type);
QString gibRecipientTypeLabel(GibRecipientType type);

// The buyer as written on the invoice.
struct GibInvoiceRecipient
{
    QString identifier = QStringLiteral("11111111111");
    QString titleOrName = QStringLiteral("Nihai Tüketici");
    QString taxOffice;
    QString address;
    QString district;
    QString city;
    std::optional<QString> phone;
    std::optional<QString> email;
    GibRecipientType type = GibRecipientType::consumer;

    Json toMap() const;
    static GibInvoiceRecipient fromMap(const Json &map);
};

// One invoice line; amounts are lira without VAT.
struct GibInvoiceItem
{
    QString name;
    double quantity = 1;
    QString unit = QStringLiteral("C62");
    double unitPrice = 0;
    double vatRate = 20;
    double discountAmount = 0;

    double lineTotalWithoutVat() const { return quantity * unitPrice - discountAmount; }
    double vatAmount() const { return lineTotalWithoutVat() * vatRate / 100.0; }
    double lineTotalWithVat() const
    {
        return lineTotalWithoutVat() + vatRate / 100.0 * lineTotalWithoutVat();
    }

    Json toMap() const;
    static GibInvoiceItem fromMap(const Json &map);
};

// The local record of one e-Archive invoice: a row of `gib_invoices` and the payload of its
// `gib_invoice` sync mutation.
struct GibInvoiceRecord
{
    QString id;
    std::optional<QString> gibUuid;
    std::optional<QString> invoiceNumber;
    std::optional<QString> saleId;
    std::optional<QString> customerId;
    GibInvoiceRecipient recipient;
    QList<GibInvoiceItem> items;
    double totalWithoutVat = 0;
    double totalVat = 0;
    double totalAmount = 0;
    GibInvoiceType invoiceType = GibInvoiceType::satis;
    GibInvoiceStatus status = GibInvoiceStatus::draft;
    std::optional<QString> note;
    std::optional<QString> htmlContent;
    QDateTime createdAt;
    std::optional<QDateTime> signedAt;

    Json toMap() const;
    // Throws ArgumentError for a row whose id is not a text or whose created_at is missing or
    // not ISO-8601.
    static GibInvoiceRecord fromMap(const Json &row);
};

} // namespace korvane
