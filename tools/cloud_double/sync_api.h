#pragma once

#include "http.h"
#include "request_context.h"

#include "platform/json/json.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace SQLite {
class Statement;
}

namespace korvane::cloud_double {

class CloudDatabase;
class TestControl;

// Record synchronisation, protocol version 6. Each company has one revision counter and one log
// of accepted changes, each with the device that wrote it. A push is acknowledged per
// `mutation_id` (a replayed id gets its first revision again, whatever Idempotency-Key it
// carries); it conflicts when another device changed the record after the mutation's
// `base_revision`. A reset is a "system_reset" change; what lies before it is no longer handed
// out by bootstrap and no longer conflicts.
class SyncApi
{
public:
    SyncApi(CloudDatabase &database, TestControl &control);

    // Told of every change a push stored, after its transaction committed.
    using ChangeListener = std::function<void(const QString &companyId, const Json &change)>;
    void setChangeListener(ChangeListener listener) { m_changeListener = std::move(listener); }

    HttpResponse push(const RequestContext &context);
    HttpResponse pull(const RequestContext &context);
    HttpResponse bootstrap(const RequestContext &context);
    HttpResponse operationalReset(const RequestContext &context);
    HttpResponse catalogReset(const RequestContext &context);
    // The copy of one workstation's device registry, kept per company and device id: PUT stores
    // the given `profile` list in place of the last one, restore answers it (an empty list for a
    // device that never backed up). Both need the device's activation id and its device id.
    // The installation's activation for the caller's company: issued once per company and
    // device id, the same id answered again for the same pair.
    HttpResponse deviceActivation(const RequestContext &context);

    HttpResponse putDeviceHardwareProfile(const RequestContext &context);
    HttpResponse restoreDeviceHardwareProfile(const RequestContext &context);
    // Test control: writes a change into a company's log as another device's (`company_id`,
    // `device_id`, `entity_type`, `entity_id`, `operation`, `payload` any JSON value,
    // `mutation_id`), at the next revision; answers {revision, mutation_id}.
    HttpResponse inject(const Json &args);

    static constexpr int PageLimit = 200;
    static constexpr int MaxMutations = 100;

    struct SyncEffect
    {
        QList<std::pair<QString, double>> stock;
        // Refund movements count their lines in grams for goods sold by weight.
        bool linesInGrams = false;
        QString customerId;
        std::int64_t balanceCents = 0;
    };
    static SyncEffect syncEffectOf(const QString &entityType, const Json &payload);

private:
    HttpResponse reset(const RequestContext &context, const char *scope);
    // Stores the customer and product records an accepted change moved as new changes of the
    // same device, each the record's newest payload with its balance or stock updated; a record
    // the log does not hold (or holds deleted) is left alone.
    void deriveRecords(const QString &companyId,
                       const QString &deviceId,
                       const QString &activationId,
                       const QString &entityType,
                       const Json &payload,
                       bool firstOfRecord,
                       std::int64_t &head,
                       QList<Json> &stored);
    std::optional<Json>
    currentRecord(const QString &companyId, const QString &entityType, const QString &entityId);
    // Files the mutation's outcome into the answer's `results`, `conflicts` or `rejected`, or
    // nowhere when a test rule omits it.
    void pushOne(const QString &companyId,
                 const QString &deviceId,
                 const QString &activationId,
                 const Json &mutation,
                 std::int64_t &head,
                 Json &answer,
                 QList<Json> &stored);
    std::int64_t resetFloor(const QString &companyId, const QString &entityType);
    std::int64_t head(const QString &companyId);
    void setHead(const QString &companyId, std::int64_t revision);
    std::int64_t insertChange(const QString &companyId,
                              std::int64_t revision,
                              const QString &mutationId,
                              const QString &deviceId,
                              const QString &activationId,
                              const QString &entityType,
                              const QString &entityId,
                              const QString &operation,
                              const Json &payload);
    Json change(SQLite::Statement &row) const;

    CloudDatabase &m_database;
    TestControl &m_control;
    ChangeListener m_changeListener;
};

} // namespace korvane::cloud_double
