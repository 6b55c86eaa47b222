#pragma once

#include "infrastructure/database/database_fixture.h"
#include "platform/clock/clock.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace korvane::test {

// A real legacy database with the clock pinned, and pulled changes built as the pull hands them
// over.
class SyncApplyTest : public LegacyDatabaseTest
{
protected:
    static Json change(const QString &kind,
                       const QString &id,
                       const Json &payload,
                       const QString &operation = QStringLiteral("UPSERT"))
    {
        Json c = Json::object();
        c["revision"] = 1;
        c["mutation_id"] = QString(QStringLiteral("m-") + kind + QLatin1Char('-') + id);
        c["device_id"] = "device-b";
        c["entity_type"] = kind;
        c["entity_id"] = id;
        c["operation"] = operation;
        c["payload"] = payload;
        c["created_at"] = "2026-12-15T08:00:00.000Z";
        return c;
    }

    Json one(const QString &sql, const SqlArgs &args = {})
    {
        const Rows rows = gateway.rawQuery(sql, args);
        return rows.empty() ? Json() : rows.front();
    }

    Json rowOf(const QString &table, const QString &id)
    {
        return one(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE id = ?"),
                   { id });
    }

    void insertCustomer(const QString &id, double balance = 0.0)
    {
        Json row = customer(id);
        row["balance"] = balance;
        gateway.insert(QStringLiteral("customers"), row);
    }

    // A product of stock 10 at the given price.
    void insertProduct(const QString &id, const QString &name, double price)
    {
        Json row = Json::object();
        row["id"] = id;
        row["name"] = name;
        row["price"] = price;
        row["quantity"] = 10;
        row["image_url"] = "local/cay.png";
        row["created_at"] = "2026-12-15T05:26:48.040";
        row["updated_at"] = "2026-12-15T05:26:48.040";
        gateway.insert(QStringLiteral("products"), row);
    }

    const QString kNow = QStringLiteral("2026-12-15T08:26:48.040Z");
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>(
            QDateTime(QDate(2026, 12, 15), QTime(8, 26, 48, 40), QTimeZone::utc()));
    ScopedClock m_scopedClock { m_clock };
};

} // namespace korvane::test
