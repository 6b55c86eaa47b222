#pragma once

#include "platform/json/json.h"

#include <QString>

namespace korvane::line_unit_sql {

// Sale and order lines keep no unit of their own; they count in their product's. "SELECT" the
// lines of `table` under `alias` with the product's sale type and unit joined in (a product
// since deactivated or deleted still has its row) and `moreColumns` (", expression AS name"
// terms); the caller adds WHERE and ORDER BY.
QString selectLines(const QString &table, const QString &alias, const QString &moreColumns = {});

// Turns the joined columns of one line row into its "unit" (LineUnit::ofProduct); a line whose
// product row is gone is left without one.
void takeUnit(Json &line);

} // namespace korvane::line_unit_sql
