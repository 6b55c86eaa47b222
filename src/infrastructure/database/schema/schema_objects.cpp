/*
 * Finds schema statements by name and runs them, singly or as a group in span order, which matters
 * when a later statement needs an earlier one. Lookup covers two groups only; a name found just in
 * another, such as print_jobs, throws.
 */
#include "infrastructure/database/schema/schema_objects.h"

#include "platform/clock/clock.h"
#include "platform/json/json.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <stdexcept>

namespace korvane::schema {

const SchemaObject &findObject(std::string_view name)
{
    for (const auto group : { businessTables(), bookkeepingTables() }) {
        for (const SchemaObject &object : group) {
            if (object.name == name)
                return object;
        }
    }
    throw std::logic_error("unknown schema object: " + std::string(name));
}

void run(SQLite::Database &db, const SchemaObject &object)
{
    db.exec(std::string(object.sql));
}

void run(SQLite::Database &db, std::span<const SchemaObject> objects)
{
    for (const SchemaObject &object : objects)
        run(db, object);
}

std::string isoLocalNow()
{
    return json::nowIso8601().toStdString();
}

} // namespace korvane::schema
