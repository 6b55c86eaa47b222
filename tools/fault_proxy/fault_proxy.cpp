/*
 * Answers control calls itself, forwards ordinary requests without a fault, and asks the schedule
 * what to do with each sync push or pull. A fault acts in one of two stages: before the forward,
 * where it can end the request or send another one first, or after it, where it replaces or
 * damages the answer. Forwarded pushes are remembered in a bounded queue from which later replays
 * are picked.
 */
#include "fault_proxy.h"

#include "upstream_call.h"

namespace korvane::fault_proxy {

using http_double::HttpRequest;
using http_double::HttpResponse;

namespace {

const QString kPushPath = QStringLiteral("/api/v4/sync/push");
const QString kPullPath = QStringLiteral("/api/v4/sync/pull");
const QString kControlPrefix = QStringLiteral("/__proxy/");

HttpResponse failure(int status)
{
    return HttpResponse::json(status, Json { { "message", "fault proxy" } });
}

} // namespace

// Replays are picked with a separate generator derived from the seed, so picking one does not
// shift the schedule's own draws.
FaultProxy::FaultProxy(quint16 upstreamPort, quint64 seed, double rate)
    : m_upstreamPort(upstreamPort)
    , m_schedule(seed, rate)
    , m_replayPick(seed ^ 0x5eedu)
{ }

HttpResponse FaultProxy::handle(const HttpRequest &request)
{
    if (request.path.startsWith(kControlPrefix))
        return control(request);
    const bool push = request.path == kPushPath;
    if (!push && request.path != kPullPath)
        return forward(request);

    // Each call counts a request and may advance the random sequence, so paths without faults must
    // return before it.
    const Fault fault = m_schedule.next(push);
    if (fault.kind == FaultKind::DropBefore) {
        HttpResponse dropped;
        dropped.fault = HttpResponse::Fault::Drop;
        return dropped;
    }
    if (fault.kind == FaultKind::StatusBefore)
        return failure(fault.status);
    // Runs before the current push is stored below, so the replay can only pick an earlier one.
    if (fault.kind == FaultKind::Replay)
        replayEarlierPush();

    HttpResponse response = forward(request);
    // A push is kept whatever the upstream answered, but not when a fault returned before the
    // forward. Beyond kKeptPushes the oldest one goes.
    if (push) {
        m_pushes.push_back(request);
        if (m_pushes.size() > kKeptPushes)
            m_pushes.pop_front();
    }
    switch (fault.kind) {
    case FaultKind::Twice:
        response = forward(freshlyKeyed(request));
        break;
    case FaultKind::DropAfter:
        response.fault = HttpResponse::Fault::Drop;
        break;
    case FaultKind::StatusAfter:
        response = failure(fault.status);
        break;
    case FaultKind::Delay:
        response.delayMs = fault.delayMs;
        break;
    case FaultKind::CutBody:
        response.fault = HttpResponse::Fault::CutBody;
        break;
    // Covers None and Replay, whose work is done by now.
    default:
        break;
    }
    return response;
}

HttpResponse FaultProxy::forward(const HttpRequest &request)
{
    std::optional<HttpResponse> answer = callUpstream(m_upstreamPort, request, kUpstreamTimeoutMs);
    // A missing upstream answer becomes a 502, so the caller has a response in either case.
    return answer ? std::move(*answer) : failure(502);
}

HttpRequest FaultProxy::freshlyKeyed(const HttpRequest &request)
{
    HttpRequest copy = request;
    const QByteArray suffix = "-proxy-" + QByteArray::number(++m_freshKeys);
    // The counter makes each copy's key new, even for the same push: "abc" becomes "abc-proxy-1"
    // on the first call and "abc-proxy-2" on the next. A request without the header is copied
    // unchanged.
    for (auto &[name, value] : copy.headers) {
        if (name.compare("idempotency-key", Qt::CaseInsensitive) == 0)
            value += suffix;
    }
    return copy;
}

void FaultProxy::replayEarlierPush()
{
    if (m_pushes.empty())
        return;
    // Both bounds are inclusive: three kept pushes give indexes 0 to 2. The empty check above is
    // needed because size() - 1 would wrap around at zero.
    const size_t pick = std::uniform_int_distribution<size_t>(0, m_pushes.size() - 1)(m_replayPick);
    forward(freshlyKeyed(m_pushes.at(pick)));
}

HttpResponse FaultProxy::control(const HttpRequest &request)
{
    // A blank body counts as an empty object, so a plain GET of the stats works.
    const std::optional<Json> parsed
            = request.body.trimmed().isEmpty() ? Json::object() : json::parse(request.body);
    if (!parsed || !parsed->is_object())
        return HttpResponse::json(400, Json { { "message", "body must be a JSON object" } });
    const Json &args = *parsed;
    const QString name = request.path.mid(kControlPrefix.size());
    if (name == QLatin1String("calm")) {
        m_schedule.setCalm(args.value("calm", true));
    } else if (name == QLatin1String("faults")) {
        if (args.contains("seed"))
            m_schedule.reseed(args["seed"].get<quint64>());
        if (args.contains("rate"))
            m_schedule.setRate(args["rate"].get<double>());
        // Ends calm even when neither a seed nor a rate was sent.
        m_schedule.setCalm(false);
    } else if (name == QLatin1String("fault")) {
        const FaultKind kind
                = faultFromName(QString::fromStdString(args.value("kind", std::string())));
        if (kind == FaultKind::None)
            return HttpResponse::json(400, Json { { "message", "unknown fault kind" } });
        m_schedule.queue(kind, args.value("count", 1));
    } else if (name != QLatin1String("stats")) {
        return HttpResponse::json(404, Json { { "message", "unknown control" } });
    }
    return HttpResponse::json(200, m_schedule.stats());
}

} // namespace korvane::fault_proxy
