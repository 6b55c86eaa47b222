#pragma once

#include "infrastructure/sync_v4/sync_db_executor.h"

#include <QString>
#include <QStringList>

namespace korvane {

// The record of pulled returns and payments that took back goods or money another workstation
// had already taken (`sync_overlaps_v4`): two workstations refunded the last pieces of one line,
// or both collected what a sale still owed, before either saw the other's. Both happened, so the
// pulled record is kept like any other (every workstation then holds the same refunds, payments
// and balances) and this table says where the money went out twice. Each workstation notes the
// other's record, once by its id; the sync state counts the rows and shows their texts.
class SyncOverlapsV4
{
public:
    static inline const QString kindRefund = QStringLiteral("refund");
    static inline const QString kindPayment = QStringLiteral("payment");

    // Notes that the pulled `kind` record `recordId` of sale `saleId` gave back or took `cents`
    // beyond what the sale had left. A record noted before stays as it was.
    static void record(const SyncDbExecutor &db,
                       const QString &kind,
                       const QString &recordId,
                       const QString &saleId,
                       qint64 cents);

    // What the sync state shows for a noted record: the sale by its short number and the amount.
    static QString textFor(const QString &kind, const QString &saleId, qint64 cents);

    struct Summary
    {
        qint64 count = 0;
        // The texts of the newest `limit` rows, newest first.
        QStringList texts;
    };
    // Throws when the table cannot be read (a file opened without the start-up schema check).
    static Summary read(const SyncDbExecutor &db, int limit = 20);
};

} // namespace korvane
