#pragma once

#include "platform/json/json.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <vector>

namespace korvane::terminal_sim {

// One scripted answer. The script file is a JSON object whose keys are operations
// ("capabilities", "sale") and whose values are lists of steps, used in turn; the last step of a
// list repeats. An operation without steps gets a ready terminal and an approval.
//
// Step keys: "reply" (object sent as one compact line or frame), "raw" (text sent instead, as it
// stands), "delayMs" (wait before answering), "close" (true: close without answering), "hold"
// (true: never answer), "lineEnd" (bridge: "\n", "\r\n" or "\r"), "noise" (serial: bytes before the
// frame), "invalidFirst" (serial: an undecodable frame first), "chunkSize" and "chunkDelayMs"
// (serial: the bytes written in pieces).
struct Step
{
    Json reply = Json::object();
    std::optional<QByteArray> raw;
    int delayMs = 0;
    bool close = false;
    bool hold = false;
    QByteArray lineEnd = "\n";
    QByteArray noise;
    bool invalidFirst = false;
    int chunkSize = 0;
    int chunkDelayMs = 0;
};

class Script
{
public:
    // Throws std::runtime_error for a file that is not a script.
    static Script load(const QString &path);

    // The next step of an operation.
    Step next(const std::string &operation, const Json &request);

private:
    std::map<std::string, std::vector<Step>> m_steps;
    std::map<std::string, size_t> m_used;
};

// Empty when the request has exactly the keys of its operation, in order and of their types;
// otherwise what is wrong with it.
QString checkRequest(const Json &request, bool serial);

// STX, payload, ETX, LRC.
QByteArray paxFrame(const QByteArray &payload);

} // namespace korvane::terminal_sim
