#include "infrastructure/repositories/line_unit_sql.h"

#include "domain/models/row_fields.h"
#include "domain/utils/line_unit.h"

namespace korvane::line_unit_sql {

QString selectLines(const QString &table, const QString &alias, const QString &moreColumns)
{
    return QStringLiteral("SELECT %2.*, p.id AS line_product_id, p.sale_type AS line_sale_type, "
                          "p.unit AS line_product_unit%3 FROM %1 %2 LEFT JOIN products p ON p.id = "
                          "%2.product_id")
            .arg(table, alias, moreColumns);
}

void takeUnit(Json &line)
{
    if (!row::field(line, "line_product_id").is_null())
        line["unit"] = LineUnit::ofProduct(row::text(line, "line_sale_type"),
                                           row::text(line, "line_product_unit"));
    for (const char *joined : { "line_product_id", "line_sale_type", "line_product_unit" })
        line.erase(joined);
}

} // namespace korvane::line_unit_sql
