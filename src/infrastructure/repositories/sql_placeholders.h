#pragma once

#include "infrastructure/database/gateway/sql_value.h"

#include <QStringList>

namespace korvane::sql {

// "?, ?, ?" for `values`, which are appended to `args` in the same order.
inline QString placeholders(const QStringList &values, SqlArgs &args)
{
    QStringList marks;
    for (const QString &value : values) {
        marks.push_back(QStringLiteral("?"));
        args.push_back(value);
    }
    return marks.join(QStringLiteral(", "));
}

} // namespace korvane::sql
