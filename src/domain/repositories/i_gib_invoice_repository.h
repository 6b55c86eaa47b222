#pragma once

#include "domain/models/gib_invoice_record.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvane {

// The local store of e-Archive invoice records; every write is queued for synchronisation.
class IGibInvoiceRepository
{
public:
    virtual ~IGibInvoiceRepository() = default;

    // Stores the whole record (replacing one with the same id) and its sync mutation together.
    virtual void saveInvoice(const GibInvoiceRecord &record) = 0;
    // Sets the status and signing time; a missing `content` keeps the stored document.
    virtual void updateStatus(const QString &id, GibInvoiceStatus status, const QDateTime &signedAt,
                              const std::optional<QString> &content) = 0;
    virtual std::optional<GibInvoiceRecord> findById(const QString &id) = 0;
    // The sale's newest record.
    virtual std::optional<GibInvoiceRecord> findBySaleId(const QString &saleId) = 0;
    virtual QList<GibInvoiceRecord> getAllInvoices(int limit) = 0;
};

} // namespace korvane
