#pragma once

#include "platform/clock/clock.h"
#include "platform/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace korvane {

// The shop's identity as a record of its own: the single row of table `business_profile`. The
// table's `version` column (the cloud's company version) is neither read nor written here.
struct BusinessProfile
{
    std::optional<qint64> id;
    QString name;
    QString ownerName;
    QString type;
    QString phone;
    std::optional<QString> email;
    std::optional<QString> taxNumber;
    QString city;
    QString district;
    QString currency = QStringLiteral("₺");
    bool taxIncluded = false;
    std::optional<QString> logoPath;
    QDateTime createdAt = Clock::instance().now();
    std::optional<QDateTime> updatedAt;

    // A missing or null column takes the field's default; tax_included is true only for 1. A
    // wrongly typed column fails with a TypeError, a time stamp that is not ISO-8601 with a
    // FormatError.
    static BusinessProfile fromMap(const Json &row);
    // The row map without id (and without version).
    Json toMap() const;
    BusinessProfile copyWith(std::optional<QDateTime> updatedAt) const;
    QString toString() const;

    bool operator==(const BusinessProfile &) const = default;
};

} // namespace korvane
