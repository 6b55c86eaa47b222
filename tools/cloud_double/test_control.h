#pragma once

#include "http.h"

#include "platform/json/json.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace korvane::cloud_double {

// A scripted answer for the next calls of one path.
struct ControlScript
{
    enum class Fault { None, Stall, Drop, Malformed };

    QString method; // empty: any method
    QString path;
    int remaining = 1;
    std::optional<int> status;
    std::optional<Json> body;
    int delayMs = 0;
    // Set for a script that holds its answers until the control's "release".
    std::shared_ptr<HttpGate> gate;
    Fault fault = Fault::None;
    // Whether the real handler runs first (its effects happen, only the answer is replaced or
    // damaged). A script that only delays always handles.
    bool handle = false;
};

// A scripted refusal or omission of pushed mutations.
struct SyncRule
{
    enum class Action { Reject, Omit };

    Action action = Action::Reject;
    QString entityType; // empty: any
    QString entityId;
    QString mutationId;
    QString error;
    int remaining = 1; // -1: every match
};

// What tests steer and read through /__control/...: scripted answers and faults, the requests
// received, sync rejections, the protocol minimum, the remote configuration document and the
// mails the account service "sent". The knobs exist in every run (with their defaults); the
// control paths and the recording only with --test-control.
class TestControl
{
public:
    explicit TestControl(bool enabled);

    bool enabled() const { return m_enabled; }

    // Answers the control call `name` (the path after "/__control/") when it is one of this
    // object's; nullopt for the ones that belong to the account service or the database.
    std::optional<HttpResponse> handle(const QString &name, const Json &args);
    // Forgets scripts, rules, recordings, mails and knob changes; sends every answer held.
    void resetState();

    void record(const HttpRequest &request);
    std::optional<ControlScript> takeScript(const HttpRequest &request);
    // The answer a script gives, built on the real answer when the script handled the call.
    static HttpResponse shape(const ControlScript &script, std::optional<HttpResponse> real);

    int minProtocolVersion() const { return m_minProtocolVersion; }
    const Json &remoteConfig() const { return m_remoteConfig; }
    bool payloadAsText() const { return m_payloadAsText; }
    // How many changes at or before its cursor a pull page repeats (0: none).
    int duplicateDeliveries() const { return m_duplicateDeliveries; }
    // Whether an accepted sale, refund or money movement also stores the customer and product
    // records it changed, as a real service keeps them.
    bool derivedRecords() const { return m_derivedRecords; }
    std::optional<SyncRule>
    takeSyncRule(const QString &entityType, const QString &entityId, const QString &mutationId);
    void sendMail(Json mail);

private:
    HttpResponse addScript(const Json &args);
    HttpResponse addSyncRule(const Json &args);
    HttpResponse received(const Json &args) const;
    void releaseHeld();

    bool m_enabled;
    // The gate of the answers held since the last release.
    std::shared_ptr<HttpGate> m_hold = std::make_shared<HttpGate>();
    QList<ControlScript> m_scripts;
    QList<SyncRule> m_syncRules;
    QHash<QString, QList<Json>> m_received;
    QList<Json> m_mails;
    int m_minProtocolVersion = 6;
    Json m_remoteConfig;
    bool m_payloadAsText = false;
    int m_duplicateDeliveries = 0;
    bool m_derivedRecords = true;
};

} // namespace korvane::cloud_double
