/*
 * Turns a JSON script into canned terminal answers, checks the shape of incoming requests and
 * frames payloads for the serial link. Loading fills a table of steps per operation; each later
 * request for an operation takes the next step from it and advances that operation's own counter,
 * so a Script changes as it is used. Operations with no steps fall back to a built-in answer that
 * echoes fields of the request. The request check and the framing keep no state and can be called
 * in any order.
 */
#include "terminal_script.h"

#include <QFile>

#include <stdexcept>

namespace korvane::terminal_sim {

namespace {

// Only a missing key gets its default; a key holding an incompatible type makes the JSON library
// throw, which ends the load.
Step readStep(const Json &item)
{
    Step step;
    if (!item.is_object())
        throw std::runtime_error("a step is not an object");
    if (item.contains("reply"))
        step.reply = item["reply"];
    // Left unset when the key is absent, so an empty "raw" text stays distinct from none.
    if (item.contains("raw"))
        step.raw = QByteArray::fromStdString(item["raw"].get<std::string>());
    step.delayMs = item.value("delayMs", 0);
    step.close = item.value("close", false);
    step.hold = item.value("hold", false);
    step.lineEnd = QByteArray::fromStdString(item.value("lineEnd", std::string("\n")));
    step.noise = QByteArray::fromStdString(item.value("noise", std::string()));
    step.invalidFirst = item.value("invalidFirst", false);
    step.chunkSize = item.value("chunkSize", 0);
    step.chunkDelayMs = item.value("chunkDelayMs", 0);
    return step;
}

// Any operation other than "capabilities" gets the approval, with the request's transactionId
// copied in, or an empty string if it has none.
Step defaultStep(const std::string &operation, const Json &request)
{
    Step step;
    if (operation == "capabilities") {
        step.reply = Json { { "vendor", "SIM" },
                            { "model", "Bridge" },
                            { "protocol", request.value("protocol", std::string()) },
                            { "paired", true },
                            { "saleSupported", true } };
    } else {
        step.reply = Json { { "decision", "APPROVED" },
                            { "authorizationCode", "A1B2C3" },
                            { "transactionId", request.value("transactionId", std::string()) },
                            { "errorCode", nullptr },
                            { "errorMessage", nullptr } };
    }
    return step;
}

} // namespace

Script Script::load(const QString &path)
{
    Script script;
    // With no path the table stays empty, so next() gives the default answer for every operation.
    if (path.isEmpty())
        return script;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the script");
    const std::optional<Json> parsed = json::parse(file.readAll());
    if (!parsed || !parsed->is_object())
        throw std::runtime_error("the script is not a JSON object");
    for (const auto &[operation, steps] : parsed->items()) {
        // An empty list adds no entry to m_steps, so that operation also keeps its default answer.
        for (const Json &item : steps)
            script.m_steps[operation].push_back(readStep(item));
    }
    return script;
}

Step Script::next(const std::string &operation, const Json &request)
{
    const auto found = m_steps.find(operation);
    if (found == m_steps.end() || found->second.empty())
        return defaultStep(operation, request);
    size_t &used = m_used[operation];
    // The clamp repeats the last step: with two steps, successive calls use indexes 0, 1, 1. The
    // empty check above keeps size() - 1 from wrapping round.
    const size_t index = std::min(used, found->second.size() - 1);
    ++used;
    return found->second[index];
}

QString checkRequest(const Json &request, bool serial)
{
    if (!request.is_object())
        return QStringLiteral("not a JSON object");
    struct Key
    {
        const char *name;
        Json::value_t type;
    };
    const std::string operation = request.value("operation", std::string());
    std::vector<Key> expected;
    // Over serial, "capabilities" falls through to the unknown operation result.
    if (operation == "capabilities" && !serial) {
        expected = { { "operation", Json::value_t::string },
                     { "vendor", Json::value_t::string },
                     { "protocol", Json::value_t::string } };
    } else if (operation == "sale") {
        expected = { { "operation", Json::value_t::string },
                     { "transactionId", Json::value_t::string },
                     { "idempotencyKey", Json::value_t::string },
                     { "amountMinor", Json::value_t::number_integer } };
        // Keys are compared by position, so "amount" must be added here, between "amountMinor" and
        // "currency". A sale has seven keys, or eight over serial.
        if (serial)
            expected.push_back({ "amount", Json::value_t::number_float });
        expected.push_back({ "currency", Json::value_t::string });
        expected.push_back({ "vendor", Json::value_t::string });
        expected.push_back({ "protocol", Json::value_t::string });
    } else {
        return QStringLiteral("unknown operation");
    }
    // Equal sizes keep expected[index++] in range in the loop below.
    if (request.size() != expected.size())
        return QStringLiteral("expected %1 keys, got %2").arg(expected.size()).arg(request.size());
    size_t index = 0;
    for (const auto &[key, value] : request.items()) {
        // The increment comes before the message is built, so the reported key position counts
        // from 1.
        const Key &want = expected[index++];
        if (key != want.name)
            return QStringLiteral("key %1 is \"%2\", expected \"%3\"")
                    .arg(index)
                    .arg(QString::fromStdString(key), QLatin1String(want.name));
        // The parser stores non-negative integers as unsigned, so 1500 arrives as number_unsigned
        // and -1500 as number_integer; both pass.
        const bool integerAsUnsigned = want.type == Json::value_t::number_integer
                && value.type() == Json::value_t::number_unsigned;
        if (value.type() != want.type && !integerAsUnsigned)
            return QStringLiteral("\"%1\" has the wrong type").arg(QLatin1String(want.name));
    }
    return {};
}

QByteArray paxFrame(const QByteArray &payload)
{
    QByteArray frame;
    frame.append('\x02');
    frame.append(payload);
    frame.append('\x03');
    // The check byte starts from ETX and leaves STX out. For payload "A" (0x41) it is 0x03 ^ 0x41
    // = 0x42, giving the frame 02 41 03 42.
    char lrc = '\x03';
    for (char byte : payload)
        lrc = static_cast<char>(lrc ^ byte);
    frame.append(lrc);
    return frame;
}

} // namespace korvane::terminal_sim
