/*
 * Holds the behaviour a test sets on the cloud double and answers the named control calls that set
 * it. Settings such as the remote config stay until changed or reset, while scripts and sync rules
 * are lists searched in the order they were added and used up by their counts. A scripted request
 * takes two steps: takeScript() picks the script, then shape() applies it to a real response or to
 * an empty JSON object. Requests and mails are kept, when the control is enabled, for the test to
 * read back through handle().
 */
#include "test_control.h"

#include "api_error.h"
#include "cloud_database.h"
#include "request_context.h"

namespace korvane::cloud_double {
namespace {

constexpr qsizetype MaxRecordedPerPath = 1000;

Json defaultRemoteConfig()
{
    return Json { { "kill_switch", false },         { "sync_interval_seconds", 300 },
                  { "log_level", "info" },          { "telemetry_interval_seconds", 600 },
                  { "enable_payment_retry", true }, { "shared_hardware_enabled", true } };
}

// Absent and null both give the fallback. Text is parsed, so "25" gives 25, while "2.5", "abc" and
// a fractional number reach the throw.
int intArg(const Json &args, const char *key, int fallback)
{
    if (!args.contains(key) || args[key].is_null())
        return fallback;
    if (args[key].is_number_integer())
        return args[key].get<int>();
    if (args[key].is_string()) {
        bool ok = false;
        const int value = args[key].get<QString>().toInt(&ok);
        if (ok)
            return value;
    }
    throw ApiError(400,
                   "VALIDATION_ERROR",
                   QStringLiteral("'%1' must be an integer").arg(QLatin1String(key)));
}

// Text counts as true only when it is exactly "true"; "True" or "1" gives false, neither the
// fallback nor an error.
bool boolArg(const Json &args, const char *key, bool fallback)
{
    if (!args.contains(key) || args[key].is_null())
        return fallback;
    if (args[key].is_boolean())
        return args[key].get<bool>();
    if (args[key].is_string())
        return args[key].get<QString>() == QLatin1String("true");
    throw ApiError(400,
                   "VALIDATION_ERROR",
                   QStringLiteral("'%1' must be a boolean").arg(QLatin1String(key)));
}

Json toArray(const QList<Json> &items)
{
    Json array = Json::array();
    for (const Json &item : items)
        array.push_back(item);
    return array;
}

HttpResponse ok(Json body = Json::object())
{
    body["ok"] = true;
    return HttpResponse::json(200, body);
}

} // namespace

TestControl::TestControl(bool enabled)
    : m_enabled(enabled)
    , m_remoteConfig(defaultRemoteConfig())
{ }

// An empty result means the name is not one of these controls; bad arguments throw ApiError
// instead.
std::optional<HttpResponse> TestControl::handle(const QString &name, const Json &args)
{
    if (name == QLatin1String("script"))
        return addScript(args);
    if (name == QLatin1String("received"))
        return received(args);
    if (name == QLatin1String("sync/rule"))
        return addSyncRule(args);
    if (name == QLatin1String("sync/options")) {
        // The current value is the fallback for each option, so a call that names one option
        // leaves the others as they were.
        m_payloadAsText = boolArg(args, "payload_as_text", m_payloadAsText);
        m_duplicateDeliveries
                = qMax(0, intArg(args, "duplicate_deliveries", m_duplicateDeliveries));
        m_derivedRecords = boolArg(args, "derived_records", m_derivedRecords);
        return ok();
    }
    if (name == QLatin1String("protocol")) {
        // Without `min_version` this goes back to 6, the value resetState() sets, and does not
        // keep the current one.
        m_minProtocolVersion = intArg(args, "min_version", 6);
        return ok();
    }
    if (name == QLatin1String("remote-config")) {
        if (!args.contains("document") || !args["document"].is_object())
            throw ApiError(400, "VALIDATION_ERROR", "'document' must be an object");
        // The document is replaced whole: keys missing from the new one are not filled in from the
        // defaults.
        m_remoteConfig = args["document"];
        return ok();
    }
    if (name == QLatin1String("release")) {
        releaseHeld();
        return ok();
    }
    if (name == QLatin1String("mails"))
        return HttpResponse::json(200, Json { { "mails", toArray(m_mails) } });
    return std::nullopt;
}

// Opens the gate that held scripts share, then puts a new one in its place so that scripts added
// later can hold again. A script queued before the release keeps its pointer to the opened gate.
void TestControl::releaseHeld()
{
    m_hold->open();
    m_hold = std::make_shared<HttpGate>();
}

void TestControl::resetState()
{
    // Has to be done explicitly: responses already shaped own a pointer to the gate, so clearing
    // the scripts would not open it for them.
    releaseHeld();
    m_scripts.clear();
    m_syncRules.clear();
    m_received.clear();
    m_mails.clear();
    m_minProtocolVersion = 6;
    m_remoteConfig = defaultRemoteConfig();
    m_payloadAsText = false;
    m_duplicateDeliveries = 0;
    m_derivedRecords = true;
}

HttpResponse TestControl::addScript(const Json &args)
{
    ControlScript script;
    script.path = requiredText(args, "path");
    script.method = optionalText(args, "method").value_or(QString()).toUpper();
    script.remaining = intArg(args, "count", 1);
    // Status stays unset when absent or null, which shape() treats differently from 200: it then
    // keeps the real response's status.
    if (args.contains("status") && !args["status"].is_null())
        script.status = intArg(args, "status", 200);
    if (args.contains("body"))
        script.body = args["body"];
    script.delayMs = qMax(0, intArg(args, "delay_ms", 0));
    if (boolArg(args, "hold", false))
        script.gate = m_hold;
    const QString fault = optionalText(args, "fault").value_or(QString());
    if (fault == QLatin1String("stall"))
        script.fault = ControlScript::Fault::Stall;
    else if (fault == QLatin1String("drop"))
        script.fault = ControlScript::Fault::Drop;
    else if (fault == QLatin1String("malformed"))
        script.fault = ControlScript::Fault::Malformed;
    else if (!fault.isEmpty())
        throw ApiError(400, "VALIDATION_ERROR", "'fault' is one of stall, drop, malformed");
    // A script with just a path and `delay_ms` 500 changes timing, not content. It gets `handle`
    // even if the call passed false, since without a real response shape() could send only an
    // empty object.
    const bool onlyDelay
            = !script.status && !script.body && script.fault == ControlScript::Fault::None;
    script.handle = onlyDelay || boolArg(args, "handle", false);
    if (script.remaining < 1)
        throw ApiError(400, "VALIDATION_ERROR", "'count' must be at least 1");
    m_scripts.append(script);
    return ok();
}

HttpResponse TestControl::addSyncRule(const Json &args)
{
    SyncRule rule;
    const QString action = requiredText(args, "action");
    if (action == QLatin1String("reject"))
        rule.action = SyncRule::Action::Reject;
    else if (action == QLatin1String("omit"))
        rule.action = SyncRule::Action::Omit;
    else
        throw ApiError(400, "VALIDATION_ERROR", "'action' is reject or omit");
    // An empty filter matches everything in takeSyncRule(), so a rule with just an action applies
    // to the next mutation, whatever its type or id.
    rule.entityType = optionalText(args, "entity_type").value_or(QString());
    rule.entityId = optionalText(args, "entity_id").value_or(QString());
    rule.mutationId = optionalText(args, "mutation_id").value_or(QString());
    rule.error = optionalText(args, "error").value_or(QStringLiteral("rejected_by_test"));
    // Zero or less is accepted here, unlike in addScript(): takeSyncRule() counts down only from a
    // positive number, so such a rule stays until resetState().
    rule.remaining = intArg(args, "count", 1);
    m_syncRules.append(rule);
    return ok();
}

HttpResponse TestControl::received(const Json &args) const
{
    const QString path = requiredText(args, "path");
    // value() gives an empty list for a path that was never recorded, without adding an entry.
    return HttpResponse::json(200, Json { { "requests", toArray(m_received.value(path)) } });
}

void TestControl::record(const HttpRequest &request)
{
    if (!m_enabled)
        return;
    // Name and value pairs in an array, not an object, keep the headers' order and repeated names.
    Json headers = Json::array();
    for (const auto &[name, value] : request.headers)
        headers.push_back(Json::array({ name.toStdString(), value.toStdString() }));
    QList<Json> &list = m_received[request.path];
    list.append(Json { { "method", request.method.toStdString() },
                       { "path", request.path.toStdString() },
                       { "query", request.query.toString(QUrl::FullyEncoded).toStdString() },
                       { "headers", headers },
                       { "body", QString::fromUtf8(request.body).toStdString() },
                       { "received_at", CloudDatabase::nowText().toStdString() } });
    // One entry is added per call, so removing one is enough: the 1001st request to a path pushes
    // out its oldest.
    if (list.size() > MaxRecordedPerPath)
        list.removeFirst();
}

// The earliest matching script wins, so scripts for one path play in sequence: with counts 2 and
// 1, the first answers two requests and the second answers the third.
std::optional<ControlScript> TestControl::takeScript(const HttpRequest &request)
{
    for (qsizetype i = 0; i < m_scripts.size(); ++i) {
        ControlScript &script = m_scripts[i];
        if (script.path != request.path)
            continue;
        if (!script.method.isEmpty() && script.method.toLatin1() != request.method)
            continue;
        // Copied before the countdown because `script` refers into the list, and removeAt() would
        // leave that reference dangling.
        ControlScript taken = script;
        if (--script.remaining <= 0)
            m_scripts.removeAt(i);
        return taken;
    }
    return std::nullopt;
}

// Later steps override earlier ones: a scripted body replaces the error body, and the malformed
// text replaces both while the status stays.
HttpResponse TestControl::shape(const ControlScript &script, std::optional<HttpResponse> real)
{
    HttpResponse response = real ? std::move(*real) : HttpResponse::json(200, Json::object());
    if (script.status) {
        response.status = *script.status;
        // A scripted 503 without a body gets an error body even over a real answer; a scripted 202
        // keeps the real body.
        if (!script.body && response.status >= 400) {
            const ApiError scripted(response.status,
                                    QStringLiteral("SCRIPTED_STATUS"),
                                    QStringLiteral("Test kontrolünün verdiği yanıt."));
            response.body = QByteArray::fromStdString(json::dump(scripted.body()));
        }
    }
    if (script.body) {
        // A text is sent as it stands (for bodies that are not JSON); anything else as JSON.
        response.body = script.body->is_string()
                ? QByteArray::fromStdString(script.body->get<std::string>())
                : QByteArray::fromStdString(json::dump(*script.body));
    }
    if (script.fault == ControlScript::Fault::Malformed)
        response.body = "{\"truncated\": [1, 2";
    if (script.fault == ControlScript::Fault::Stall)
        response.fault = HttpResponse::Fault::StallBody;
    if (script.fault == ControlScript::Fault::Drop)
        response.fault = HttpResponse::Fault::Drop;
    response.delayMs = script.delayMs;
    response.gate = script.gate;
    // Set last and for every body, so scripted plain text is labelled JSON too.
    response.setHeader("Content-Type", "application/json; charset=utf-8");
    return response;
}

std::optional<SyncRule> TestControl::takeSyncRule(const QString &entityType,
                                                  const QString &entityId,
                                                  const QString &mutationId)
{
    for (qsizetype i = 0; i < m_syncRules.size(); ++i) {
        SyncRule &rule = m_syncRules[i];
        if ((!rule.entityType.isEmpty() && rule.entityType != entityType)
            || (!rule.entityId.isEmpty() && rule.entityId != entityId)
            || (!rule.mutationId.isEmpty() && rule.mutationId != mutationId))
            continue;
        SyncRule taken = rule;
        // A count of 1 drops to 0 and removes the rule on first use; a count of 0 fails the first
        // test and is never lowered.
        if (rule.remaining > 0 && --rule.remaining == 0)
            m_syncRules.removeAt(i);
        return taken;
    }
    return std::nullopt;
}

void TestControl::sendMail(Json mail)
{
    if (m_enabled)
        m_mails.append(std::move(mail));
}

} // namespace korvane::cloud_double
