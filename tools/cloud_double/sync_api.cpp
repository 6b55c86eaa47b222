/*
 * Keeps each company's synced records as a log of numbered changes and serves push, pull and
 * bootstrap from it. A push checks each mutation, appends it under the next revision and may
 * append product and customer changes worked out from it; pull reads past a cursor, and bootstrap
 * reduces the log to each record's newest change. Resets add a marker row instead of deleting, and
 * lookups of current state ignore rows at or below it. The company row holds the last revision
 * used, so both must be written in one transaction. Device activations and hardware profiles have
 * tables of their own.
 */
#include "sync_api.h"

#include "api_error.h"
#include "cloud_database.h"
#include "test_control.h"

#include "platform/crypto/uuid.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <cmath>

namespace korvane::cloud_double {
namespace {

// Entity types that a catalogue reset wipes; an operational reset wipes every type.
bool isCatalogType(const QString &entityType)
{
    return entityType == QLatin1String("product");
}

std::string syncText(const QString &text)
{
    return text.toStdString();
}

// An id as text: a string as it is, an integer as its decimal text (ids are texts on the wire,
// but a number is no reason to lose a mutation).
std::optional<QString> idText(const Json &object, const char *key)
{
    // An empty string counts as missing, as do null, booleans and fractions, so callers get either
    // a non-empty id or nullopt. The number 42 becomes "42".
    if (!object.contains(key))
        return std::nullopt;
    const Json &value = object[key];
    if (value.is_string() && !value.get<std::string>().empty())
        return value.get<QString>();
    if (value.is_number_integer())
        return QString::number(value.get<std::int64_t>());
    return std::nullopt;
}

QString requiredDeviceId(const Json &body)
{
    const auto deviceId = idText(body, "device_id");
    if (!deviceId)
        throw ApiError(400, "MISSING_DEVICE_ID", "'device_id' alanı zorunludur.");
    return *deviceId;
}

// The fallback applies only when the parameter is absent. One that is present has to parse: an
// empty value, "abc" or, for a minimum of 1, "0" gives a 400.
std::int64_t queryInteger(const HttpRequest &request,
                          const char *key,
                          std::int64_t fallback,
                          std::int64_t minimum)
{
    const QString name = QString::fromLatin1(key);
    if (!request.query.hasQueryItem(name))
        return fallback;
    bool ok = false;
    const std::int64_t value = request.query.queryItemValue(name).trimmed().toLongLong(&ok);
    if (!ok || value < minimum)
        throw ApiError(
                400,
                "INVALID_QUERY",
                QStringLiteral("'%1' must be an integer of at least %2").arg(name).arg(minimum));
    return value;
}

// The device activation id the hardware profile calls must carry.
QString requiredActivationId(const Json &body)
{
    const auto activationId = idText(body, "device_activation_id");
    if (!activationId)
        throw ApiError(400,
                       "MISSING_DEVICE_ACTIVATION_ID",
                       "'device_activation_id' alanı zorunludur.");
    return *activationId;
}

// Tries the keys in order and returns the first that holds a JSON number, even if that number is
// 0. A number written as a string is passed over, and 0.0 stands for nothing found.
double syncNumberOf(const Json &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (object.contains(key) && object[key].is_number())
            return object[key].get<double>();
    }
    return 0.0;
}

// An amount of a money movement in kuruş: its "_cents" field, else its lira field.
std::int64_t syncCentsOf(const Json &payload, const char *liraKey)
{
    // For "amount" this looks for "amount_cents" first. The lira path rounds because 19.99 * 100.0
    // comes out just under 1999 in a double, and a plain cast would give 1998. With neither field
    // the result is 0.
    const std::string centsKey = std::string(liraKey) + "_cents";
    if (payload.contains(centsKey) && payload[centsKey].is_number_integer())
        return payload[centsKey].get<std::int64_t>();
    return std::llround(syncNumberOf(payload, { liraKey }) * 100.0);
}

// Negative when the customer owes, as every workstation stores and sends it.
std::int64_t syncBalanceCentsOf(const Json &customer)
{
    // The integer fields win over the lira one, so an exact figure is never rounded. A balance of
    // -12.5 lira alone gives -1250.
    for (const char *key : { "balance_cents", "balance_minor" }) {
        if (customer.contains(key) && customer[key].is_number_integer())
            return customer[key].get<std::int64_t>();
    }
    return std::llround(syncNumberOf(customer, { "balance" }) * 100.0);
}

bool syncSoldByWeight(const Json &product)
{
    const auto text = [&](const char *key) {
        return product.contains(key) && product[key].is_string() ? product[key].get<QString>()
                                                                 : QString();
    };
    const QString unit = text("unit").trimmed().toLower();
    return text("sale_type") == QLatin1String("weighed") || unit == QLatin1String("kg")
            || unit == QLatin1String("gram") || unit == QLatin1String("gr");
}

} // namespace

// What an accepted change does to the records the service keeps: the stock it moves per
// product, and the customer balance it moves (kuruş, negative = more debt).
SyncApi::SyncEffect SyncApi::syncEffectOf(const QString &entityType, const Json &payload)
{
    // Works from the payload alone and touches no table; deriveRecords() applies the result. An
    // entity type not named below moves nothing.
    SyncEffect effect;
    const auto moveLines = [&](double sign) {
        if (!payload.contains("items") || !payload["items"].is_array())
            return;
        for (const Json &item : payload["items"]) {
            const auto productId = item.is_object() ? idText(item, "product_id") : std::nullopt;
            const double quantity = item.is_object() ? syncNumberOf(item, { "quantity" }) : 0.0;
            if (!productId || quantity <= 0)
                continue;
            // Lines of the same product are summed, so each product gets one derived change: sale
            // lines of 2 and 1 give a single entry of -3.
            auto found = std::find_if(effect.stock.begin(), effect.stock.end(), [&](const auto &e) {
                return e.first == *productId;
            });
            if (found == effect.stock.end())
                effect.stock.append({ *productId, sign * quantity });
            else
                found->second += sign * quantity;
        }
    };
    if (entityType == QLatin1String("sale")) {
        // The sale's debt reaches the balance through its own money movement, once.
        moveLines(-1.0);
    } else if (entityType == QLatin1String("refund")) {
        moveLines(1.0);
    } else if (entityType == QLatin1String("financial_transaction")) {
        effect.customerId = idText(payload, "customer_id").value_or(QString()).trimmed();
        const QString type = payload.value("type", Json()).is_string()
                ? payload["type"].get<QString>().trimmed().toLower()
                : QString();
        const std::int64_t amount = syncCentsOf(payload, "amount");
        const std::int64_t debt = syncCentsOf(payload, "debt_amount");
        const std::int64_t paid = syncCentsOf(payload, "paid_amount");
        // With a balance of -5000, a new debt of 2000 makes it -7000, and a collection of 3000
        // then makes it -4000. A collection without a positive paid amount, or a cancellation
        // without a positive debt, falls back to the plain amount.
        if (type == QLatin1String("sale") || type == QLatin1String("manual_debt")
            || type == QLatin1String("debt"))
            effect.balanceCents = -debt;
        else if (type == QLatin1String("collection") || type == QLatin1String("payment"))
            effect.balanceCents = paid > 0 ? paid : amount;
        else if (type == QLatin1String("cancellation"))
            effect.balanceCents = debt > 0 ? debt : amount;
        else if (type == QLatin1String("refund")) {
            // Only the part put back on the account moves the balance; cash went back in hand.
            effect.balanceCents = debt;
            // Tells deriveRecords() to divide by 1000 for products sold by weight. The "refund"
            // entity above leaves this flag alone, so its quantities are taken as they are.
            effect.linesInGrams = true;
            moveLines(1.0);
        }
    }
    return effect;
}

namespace {

// The order matters: change(), pull() and bootstrap() read these columns by position, so a column
// put in the middle would shift the ones after it.
const char *const ChangeColumns = "revision, mutation_id, device_id, entity_type, entity_id, "
                                  "operation, payload, created_at";

} // namespace

SyncApi::SyncApi(CloudDatabase &database, TestControl &control)
    : m_database(database)
    , m_control(control)
{ }

// Handles the whole batch in one transaction. Errors in the request's shape are thrown before it
// opens, while a single bad mutation only lands in "rejected" and the rest go on. An exception on
// the way leaves the transaction uncommitted, which rolls back the rows and the head together.
HttpResponse SyncApi::push(const RequestContext &context)
{
    const QString companyId = context.caller().companyId;
    const Json &body = context.body;
    const QString deviceId = requiredDeviceId(body);
    const QString activationId = idText(body, "device_activation_id").value_or(QString());
    if (!body.contains("mutations") || !body["mutations"].is_array())
        throw ApiError(400, "VALIDATION_ERROR", "'mutations' bir liste olmalıdır.");
    if (body["mutations"].size() > MaxMutations)
        throw ApiError(400,
                       "TOO_MANY_MUTATIONS",
                       QStringLiteral("Bir istekte en fazla %1 değişiklik gönderilebilir.")
                               .arg(MaxMutations));

    Json answer { { "results", Json::array() },
                  { "conflicts", Json::array() },
                  { "rejected", Json::array() } };
    SQLite::Transaction transaction(m_database.db());
    // The head is read once and counted up in memory; pushOne() and deriveRecords() share it by
    // reference and raise it for each row. From a head of 40, a mutation that derives two records
    // takes 41, 42 and 43, and 43 is written back after the loop.
    std::int64_t revision = head(companyId);
    QList<Json> stored;
    for (const Json &mutation : body["mutations"])
        pushOne(companyId, deviceId, activationId, mutation, revision, answer, stored);
    setHead(companyId, revision);
    transaction.commit();
    // The listener runs after the commit, so whoever reacts by pulling finds the rows. Derived
    // changes are in the list too, and no entry carries its payload.
    if (m_changeListener) {
        for (const Json &change : stored)
            m_changeListener(companyId, change);
    }
    return HttpResponse::json(200, answer);
}

// Settles one mutation. The order of checks matters: shape, reserved type, already stored, control
// rule, conflict, and only then the insert. An early return leaves the head and the stored list
// alone. The mutation ends up in results, conflicts or rejected, except that an Omit rule reports
// it nowhere.
void SyncApi::pushOne(const QString &companyId,
                      const QString &deviceId,
                      const QString &activationId,
                      const Json &mutation,
                      std::int64_t &head,
                      Json &answer,
                      QList<Json> &stored)
{
    const auto reject = [&answer](const std::optional<QString> &mutationId, const char *error) {
        Json entry = Json::object();
        if (mutationId)
            entry["mutation_id"] = *mutationId;
        entry["error"] = error;
        answer["rejected"].push_back(entry);
    };
    if (!mutation.is_object())
        return reject(std::nullopt, "invalid_mutation");
    const auto mutationId = idText(mutation, "mutation_id");
    const auto entityType = idText(mutation, "entity_type");
    const auto entityId = idText(mutation, "entity_id");
    const QString operation = mutation.value("operation", Json()).is_string()
            ? mutation["operation"].get<QString>()
            : QString();
    const Json baseValue = mutation.value("base_revision", Json(0));
    const Json payload = mutation.value("payload", Json::object());
    // mutationId may be empty here, which is why reject() takes an optional. A missing or null
    // base_revision passes and counts as 0, so any live change by another device then conflicts.
    if (!mutationId || !entityType || !entityId
        || (operation != QLatin1String("UPSERT") && operation != QLatin1String("DELETE"))
        || !(baseValue.is_null() || baseValue.is_number_integer()) || !payload.is_object())
        return reject(mutationId, "invalid_mutation");
    const std::int64_t baseRevision = baseValue.is_null() ? 0 : baseValue.get<std::int64_t>();
    // Reset markers share this table and decide what resetFloor() hides, so a push may not create
    // one; reset() does.
    if (*entityType == QLatin1String("system_reset"))
        return reject(mutationId, "reserved_entity_type");

    // Makes a push repeatable: a mutation stored before, even earlier in this batch, gets its
    // first revision back and is neither inserted nor derived again. Running ahead of the rules
    // and the conflict check, it gives a resend the same answer whatever has changed since.
    SQLite::Statement known(m_database.db(),
                            "SELECT revision FROM sync_changes "
                            "WHERE company_id = ? AND mutation_id = ?");
    known.bind(1, syncText(companyId));
    known.bind(2, syncText(*mutationId));
    if (known.executeStep()) {
        answer["results"].push_back(Json { { "mutation_id", syncText(*mutationId) },
                                           { "revision", known.getColumn(0).getInt64() } });
        return;
    }

    // A rule from the test control either refuses the mutation with its own error text or drops it
    // without a trace in the answer, so a client can be shown an unanswered mutation.
    if (const auto rule = m_control.takeSyncRule(*entityType, *entityId, *mutationId)) {
        if (rule->action == SyncRule::Action::Omit)
            return;
        Json entry { { "mutation_id", syncText(*mutationId) }, { "error", syncText(rule->error) } };
        answer["rejected"].push_back(entry);
        return;
    }

    // Rows at or below the last reset count as gone, so a record pushed again after it neither
    // conflicts with its old changes nor counts as seen before.
    const std::int64_t floor = resetFloor(companyId, *entityType);
    SQLite::Statement latest(m_database.db(),
                             "SELECT MAX(revision), "
                             "MAX(CASE WHEN device_id <> ?4 THEN revision END) "
                             "FROM sync_changes WHERE company_id = ?1 AND entity_type = ?2 "
                             "AND entity_id = ?3 AND revision > ?5");
    latest.bind(1, syncText(companyId));
    latest.bind(2, syncText(*entityType));
    latest.bind(3, syncText(*entityId));
    latest.bind(4, syncText(deviceId));
    latest.bind(5, floor);
    latest.executeStep();
    const std::int64_t byOthers = latest.getColumn(1).isNull() ? 0 : latest.getColumn(1).getInt64();
    const bool firstOfRecord = latest.getColumn(0).isNull();
    // Only other devices' changes can conflict. If device A wrote revision 5 and device B revision
    // 7, a push from A based on 5 conflicts, since 7 is greater than 5. A push from B based on 5
    // goes through, because the newest change by others is 5. The answer names the record's newest
    // revision, whoever wrote it.
    if (byOthers > baseRevision) {
        answer["conflicts"].push_back(
                Json { { "mutation_id", syncText(*mutationId) },
                       { "entity_type", syncText(*entityType) },
                       { "entity_id", syncText(*entityId) },
                       { "server_revision", latest.getColumn(0).getInt64() } });
        return;
    }

    const std::int64_t revision = insertChange(companyId,
                                               ++head,
                                               *mutationId,
                                               deviceId,
                                               activationId,
                                               *entityType,
                                               *entityId,
                                               operation,
                                               payload);
    answer["results"].push_back(
            Json { { "mutation_id", syncText(*mutationId) }, { "revision", revision } });
    stored.append(Json { { "revision", revision },
                         { "mutation_id", syncText(*mutationId) },
                         { "device_id", syncText(deviceId) },
                         { "entity_type", syncText(*entityType) },
                         { "entity_id", syncText(*entityId) },
                         { "operation", syncText(operation) } });
    // Deletions derive nothing. firstOfRecord was read before the insert above; asking again now
    // would find the new row.
    if (m_control.derivedRecords() && operation == QLatin1String("UPSERT"))
        deriveRecords(
                companyId, deviceId, activationId, *entityType, payload, firstOfRecord, head, stored);
}

// Appends the product and customer changes that follow from one accepted change, under the same
// running head and inside push()'s transaction. Each starts from the record's current payload and
// rewrites only the stock or balance fields and the update time, so other fields survive. A
// product or customer without a live record is skipped, not created.
void SyncApi::deriveRecords(const QString &companyId,
                            const QString &deviceId,
                            const QString &activationId,
                            const QString &entityType,
                            const Json &payload,
                            bool firstOfRecord,
                            std::int64_t &head,
                            QList<Json> &stored)
{
    SyncEffect effect = syncEffectOf(entityType, payload);
    // A sale sent again (a later payment on it) took its goods out when it first came.
    if (!firstOfRecord)
        effect.stock.clear();
    // Derived rows carry the sending device's id, so pushOne() does not take them for another
    // device's change when that device next pushes the same product or customer.
    const auto store = [&](const QString &type, const QString &id, const Json &record) {
        const QString mutationId = crypto::uuidV4();
        const std::int64_t revision = insertChange(companyId,
                                                   ++head,
                                                   mutationId,
                                                   deviceId,
                                                   activationId,
                                                   type,
                                                   id,
                                                   QStringLiteral("UPSERT"),
                                                   record);
        stored.append(Json { { "revision", revision },
                             { "mutation_id", syncText(mutationId) },
                             { "device_id", syncText(deviceId) },
                             { "entity_type", syncText(type) },
                             { "entity_id", syncText(id) },
                             { "operation", "UPSERT" } });
    };
    for (const auto &[productId, moved] : effect.stock) {
        std::optional<Json> product = currentRecord(companyId, QStringLiteral("product"), productId);
        if (!product)
            continue;
        double quantity = moved;
        // A refund movement counts its lines as the sale lines hold them: grams for goods
        // sold by weight, whose stock is kept in kilograms.
        if (effect.linesInGrams && syncSoldByWeight(*product))
            quantity /= 1000.0;
        // Rounding to three decimals, a gram for stock in kilograms, keeps floating-point residue
        // out of the record. Returning 350 grams to a stock of 2.5 adds 0.35 and stores 2.85.
        const double stock = std::round((syncNumberOf(*product, { "stock_quantity", "quantity" })
                                         + quantity)
                                        * 1000.0)
                / 1000.0;
        (*product)["stock_quantity"] = stock;
        (*product)["quantity"] = stock;
        (*product)["updated_at"] = syncText(CloudDatabase::nowText());
        store(QStringLiteral("product"), productId, *product);
    }
    if (effect.customerId.isEmpty() || effect.balanceCents == 0)
        return;
    std::optional<Json> customer
            = currentRecord(companyId, QStringLiteral("customer"), effect.customerId);
    if (!customer)
        return;
    // The three balance fields are written from this one integer, so they agree: -5000 with 2000
    // collected gives -3000, stored as -30.0 lira.
    const std::int64_t balance = syncBalanceCentsOf(*customer) + effect.balanceCents;
    (*customer)["balance_cents"] = balance;
    (*customer)["balance_minor"] = balance;
    (*customer)["balance"] = double(balance) / 100.0;
    (*customer)["updated_at"] = syncText(CloudDatabase::nowText());
    store(QStringLiteral("customer"), effect.customerId, *customer);
}

// Gives a record's payload as of its newest change after the last reset covering its type. If that
// change is a deletion, the answer is nullopt rather than an older payload. Rows inserted earlier
// in the open transaction are seen too, so several sales in one push add up.
std::optional<Json> SyncApi::currentRecord(const QString &companyId,
                                           const QString &entityType,
                                           const QString &entityId)
{
    SQLite::Statement latest(m_database.db(),
                             "SELECT operation, payload FROM sync_changes WHERE company_id = ? "
                             "AND entity_type = ? AND entity_id = ? AND revision > ? "
                             "ORDER BY revision DESC LIMIT 1");
    latest.bind(1, syncText(companyId));
    latest.bind(2, syncText(entityType));
    latest.bind(3, syncText(entityId));
    latest.bind(4, resetFloor(companyId, entityType));
    if (!latest.executeStep() || latest.getColumn(0).getString() != "UPSERT")
        return std::nullopt;
    std::optional<Json> payload = json::parse(std::string_view(latest.getColumn(1).getString()));
    if (!payload || !payload->is_object())
        return std::nullopt;
    return payload;
}

// Returns changes past the cursor in revision order, deletions and reset markers included, so a
// client can replay them. next_cursor is the revision of the last new row, or the cursor itself
// when there was none.
HttpResponse SyncApi::pull(const RequestContext &context)
{
    const QString companyId = context.caller().companyId;
    const std::int64_t cursor = queryInteger(context.request, "cursor", 0, 0);
    const std::int64_t limit = std::min<std::int64_t>(
            queryInteger(context.request, "limit", PageLimit, 1), PageLimit);
    Json changes = Json::array();
    // A page that repeats what an earlier page gave, as a retrying server or proxy may; the
    // page stays within its limit.
    std::int64_t repeated = 0;
    if (cursor > 0 && m_control.duplicateDeliveries() > 0) {
        SQLite::Statement again(m_database.db(),
                                std::string("SELECT * FROM (SELECT ") + ChangeColumns
                                        + " FROM sync_changes WHERE company_id = ? AND "
                                          "revision <= ? ORDER BY revision DESC LIMIT ?) "
                                          "ORDER BY revision");
        again.bind(1, syncText(companyId));
        again.bind(2, cursor);
        // Leaves room for at least one new row, so paging still moves on. With a cursor of 10, a
        // limit of 100 and 3 duplicates, revisions 8, 9 and 10 come first, then up to 97 new
        // changes.
        again.bind(3, std::min<std::int64_t>(m_control.duplicateDeliveries(), limit - 1));
        while (again.executeStep()) {
            changes.push_back(change(again));
            ++repeated;
        }
    }
    SQLite::Statement query(m_database.db(),
                            std::string("SELECT ") + ChangeColumns
                                    + " FROM sync_changes WHERE company_id = ? AND revision > ? "
                                      "ORDER BY revision LIMIT ?");
    query.bind(1, syncText(companyId));
    query.bind(2, cursor);
    query.bind(3, limit - repeated);
    std::int64_t next = cursor;
    while (query.executeStep()) {
        changes.push_back(change(query));
        next = query.getColumn(0).getInt64();
    }
    return HttpResponse::json(200, Json { { "changes", changes }, { "next_cursor", next } });
}

// Appends one change for the control without push()'s conflict check, rules, derived records or
// listener call. Only company and entity type are required; other ids are generated or fixed, the
// operation defaults to UPSERT and the payload to an empty object.
HttpResponse SyncApi::inject(const Json &args)
{
    const auto text = [&](const char *key, const QString &fallback) {
        return idText(args, key).value_or(fallback);
    };
    const auto companyId = idText(args, "company_id");
    const auto entityType = idText(args, "entity_type");
    if (!companyId || !entityType)
        throw ApiError(400, "VALIDATION_ERROR", "'company_id' ve 'entity_type' zorunludur.");
    const QString mutationId = text("mutation_id", crypto::uuidV4());
    SQLite::Transaction transaction(m_database.db());
    const std::int64_t revision = head(*companyId) + 1;
    insertChange(*companyId,
                 revision,
                 mutationId,
                 text("device_id", QStringLiteral("injected-device")),
                 QString(),
                 *entityType,
                 text("entity_id", crypto::uuidV4()),
                 text("operation", QStringLiteral("UPSERT")),
                 args.value("payload", Json::object()));
    setHead(*companyId, revision);
    transaction.commit();
    return HttpResponse::json(
            200, Json { { "revision", revision }, { "mutation_id", syncText(mutationId) } });
}

// Gives the current state in one answer, without paging. The subquery keeps a row only if it is
// its record's newest, so a record whose newest change is a deletion drops out whole instead of
// showing an older version.
HttpResponse SyncApi::bootstrap(const RequestContext &context)
{
    const QString companyId = context.caller().companyId;
    const std::int64_t operationalFloor = resetFloor(companyId, QString());
    const std::int64_t catalogFloor = resetFloor(companyId, QStringLiteral("product"));
    // The newest change of every record that still exists, in revision order.
    SQLite::Statement query(m_database.db(),
                            std::string("SELECT ") + ChangeColumns
                                    + " FROM sync_changes c WHERE company_id = ?1 "
                                      "AND entity_type <> 'system_reset' AND operation <> 'DELETE' "
                                      "AND revision = (SELECT MAX(revision) FROM sync_changes l "
                                      "WHERE l.company_id = ?1 AND l.entity_type = c.entity_type "
                                      "AND l.entity_id = c.entity_id) ORDER BY revision");
    query.bind(1, syncText(companyId));
    Json changes = Json::array();
    while (query.executeStep()) {
        const QString entityType = QString::fromStdString(query.getColumn(3).getString());
        // Each row is held against the floor of its type. With a catalogue reset at 20 and an
        // operational one at 10, a product last changed at 15 is left out and a sale at 15 stays.
        const std::int64_t floor = isCatalogType(entityType) ? catalogFloor : operationalFloor;
        if (query.getColumn(0).getInt64() > floor)
            changes.push_back(change(query));
    }
    // The cursor is the head rather than the last row's revision, so a following pull does not go
    // back over deletions, markers or wiped rows.
    return HttpResponse::json(200,
                              Json { { "changes", changes }, { "next_cursor", head(companyId) } });
}

HttpResponse SyncApi::operationalReset(const RequestContext &context)
{
    return reset(context, "operational");
}

HttpResponse SyncApi::catalogReset(const RequestContext &context)
{
    return reset(context, "catalog");
}

// Deletes nothing: the marker takes the next revision, so every earlier change lies below it.
// resetFloor() finds it by entity_id, which is why the scope is stored there, and pull() hands the
// same marker to the devices.
HttpResponse SyncApi::reset(const RequestContext &context, const char *scope)
{
    const Session &caller = context.caller();
    const QString deviceId = requiredDeviceId(context.body);
    const QString activationId = idText(context.body, "device_activation_id").value_or(QString());
    SQLite::Transaction transaction(m_database.db());
    const std::int64_t revision = head(caller.companyId) + 1;
    insertChange(caller.companyId,
                 revision,
                 crypto::uuidV4(),
                 deviceId,
                 activationId,
                 QStringLiteral("system_reset"),
                 QString::fromLatin1(scope),
                 QStringLiteral("UPSERT"),
                 Json { { "scope", scope },
                        { "reset_at", syncText(CloudDatabase::nowText()) },
                        { "requested_by", syncText(caller.userId) } });
    setHead(caller.companyId, revision);
    transaction.commit();
    return HttpResponse::json(200, Json { { "reset_revision", revision }, { "scope", scope } });
}

// --- helpers -----------------------------------------------------------------------------------

std::int64_t SyncApi::resetFloor(const QString &companyId, const QString &entityType)
{
    // An IN list, which the entity index seeks; with an OR here SQLite read every change of the
    // company, once for each pushed mutation and derived record.
    SQLite::Statement query(m_database.db(),
                            "SELECT COALESCE(MAX(revision), 0) FROM sync_changes "
                            "WHERE company_id = ? AND entity_type = 'system_reset' "
                            "AND entity_id IN ('operational', ?)");
    query.bind(1, syncText(companyId));
    // A product is covered by both kinds of reset and gets the later of the two; another type, or
    // an empty one, looks for operational resets alone. With no reset, COALESCE gives 0 instead of
    // NULL.
    query.bind(2, isCatalogType(entityType) ? "catalog" : "operational");
    query.executeStep();
    return query.getColumn(0).getInt64();
}

// Doubles as the check that the company exists: push(), inject() and reset() call it before their
// first insert, so an unknown company ends in a 404 with nothing written.
std::int64_t SyncApi::head(const QString &companyId)
{
    SQLite::Statement query(m_database.db(), "SELECT sync_revision FROM companies WHERE id = ?");
    query.bind(1, syncText(companyId));
    if (!query.executeStep())
        throw ApiError(404, "COMPANY_NOT_FOUND", "Şirket bulunamadı.");
    return query.getColumn(0).getInt64();
}

void SyncApi::setHead(const QString &companyId, std::int64_t revision)
{
    SQLite::Statement update(m_database.db(),
                             "UPDATE companies SET sync_revision = ? WHERE id = ?");
    update.bind(1, revision);
    update.bind(2, syncText(companyId));
    update.exec();
}

// Writes one row under the revision the caller chose and gives that number back. It does not touch
// the company's head; the caller has to store it with setHead() in the same transaction, or the
// next write would reuse the number.
std::int64_t SyncApi::insertChange(const QString &companyId,
                                   std::int64_t revision,
                                   const QString &mutationId,
                                   const QString &deviceId,
                                   const QString &activationId,
                                   const QString &entityType,
                                   const QString &entityId,
                                   const QString &operation,
                                   const Json &payload)
{
    SQLite::Statement insert(m_database.db(),
                             "INSERT INTO sync_changes (company_id, revision, mutation_id, "
                             "device_id, device_activation_id, entity_type, entity_id, operation, "
                             "payload, created_at) VALUES (?,?,?,?,?,?,?,?,?,?)");
    insert.bind(1, syncText(companyId));
    insert.bind(2, revision);
    insert.bind(3, syncText(mutationId));
    insert.bind(4, syncText(deviceId));
    insert.bind(5, syncText(activationId));
    insert.bind(6, syncText(entityType));
    insert.bind(7, syncText(entityId));
    insert.bind(8, syncText(operation));
    insert.bind(9, json::dump(payload));
    insert.bind(10, syncText(CloudDatabase::nowText()));
    insert.exec();
    return revision;
}

// Expects a row selected with ChangeColumns. The payload goes out as its stored text when the
// control asks for that, otherwise as parsed JSON, with an empty object in place of text that does
// not parse.
Json SyncApi::change(SQLite::Statement &row) const
{
    const std::string payloadText = row.getColumn(6).getString();
    Json payload = m_control.payloadAsText()
            ? Json(payloadText)
            : json::parse(std::string_view(payloadText)).value_or(Json::object());
    return Json { { "revision", row.getColumn(0).getInt64() },
                  { "mutation_id", row.getColumn(1).getString() },
                  { "device_id", row.getColumn(2).getString() },
                  { "entity_type", row.getColumn(3).getString() },
                  { "entity_id", row.getColumn(4).getString() },
                  { "operation", row.getColumn(5).getString() },
                  { "payload", payload },
                  { "created_at", row.getColumn(7).getString() } };
}

HttpResponse SyncApi::deviceActivation(const RequestContext &context)
{
    const QString companyId = context.caller().companyId;
    const QString deviceId = requiredDeviceId(context.body);
    SQLite::Statement issue(m_database.db(),
                            "INSERT OR IGNORE INTO device_activations (company_id, device_id, "
                            "device_activation_id, created_at) VALUES (?,?,?,?)");
    issue.bind(1, syncText(companyId));
    issue.bind(2, syncText(deviceId));
    issue.bind(3, syncText(crypto::uuidV4()));
    issue.bind(4, syncText(CloudDatabase::nowText()));
    issue.exec();
    // An ignored insert leaves the earlier row in place, so the id is read back rather than taken
    // from the UUID made above.
    SQLite::Statement read(m_database.db(),
                           "SELECT device_activation_id FROM device_activations "
                           "WHERE company_id = ? AND device_id = ?");
    read.bind(1, syncText(companyId));
    read.bind(2, syncText(deviceId));
    read.executeStep();
    return HttpResponse::json(200,
                              Json { { "device_activation_id", read.getColumn(0).getString() } });
}

// The list is stored whole as JSON text, not merged with an earlier one, and the answer counts its
// entries.
HttpResponse SyncApi::putDeviceHardwareProfile(const RequestContext &context)
{
    const QString companyId = context.caller().companyId;
    const Json &body = context.body;
    const QString activationId = requiredActivationId(body);
    const QString deviceId = requiredDeviceId(body);
    if (!body.contains("profile") || !body["profile"].is_array())
        throw ApiError(400, "VALIDATION_ERROR", "'profile' bir liste olmalıdır.");
    SQLite::Statement upsert(m_database.db(),
                             "INSERT OR REPLACE INTO device_hardware_profiles (company_id, "
                             "device_id, device_activation_id, profile, updated_at) "
                             "VALUES (?,?,?,?,?)");
    upsert.bind(1, syncText(companyId));
    upsert.bind(2, syncText(deviceId));
    upsert.bind(3, syncText(activationId));
    upsert.bind(4, body["profile"].dump());
    upsert.bind(5, syncText(CloudDatabase::nowText()));
    upsert.exec();
    return HttpResponse::json(200, Json { { "stored", body["profile"].size() } });
}

// The activation id has to be present, but the row is found by company and device. Having no
// stored profile is no error and gives an empty list.
HttpResponse SyncApi::restoreDeviceHardwareProfile(const RequestContext &context)
{
    const QString companyId = context.caller().companyId;
    requiredActivationId(context.body);
    const QString deviceId = requiredDeviceId(context.body);
    SQLite::Statement select(m_database.db(),
                             "SELECT profile FROM device_hardware_profiles "
                             "WHERE company_id = ? AND device_id = ?");
    select.bind(1, syncText(companyId));
    select.bind(2, syncText(deviceId));
    Json profile = Json::array();
    if (select.executeStep())
        profile = Json::parse(select.getColumn(0).getString());
    return HttpResponse::json(200, Json { { "profile", profile } });
}

} // namespace korvane::cloud_double
