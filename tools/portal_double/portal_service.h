#pragma once

#include "http_double/http_message.h"

#include "platform/json/json.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace korvane::portal_double {

using http_double::HttpRequest;
using http_double::HttpResponse;

// A scripted answer for the next call of one command.
struct PortalScript
{
    enum class Kind {
        Error, // {"error": text}
        EmptyToken, // sign-in: {"data":{"token":""},"messages": text} (no messages when text is empty)
        Status, // the HTTP status `status` with an empty body
        NotJson, // 200 with a body that is not JSON
        NoSuccessWord, // 200 with {"data": text}
        Stall, // handled, then the head and part of the body, then silence
        Drop, // handled, then the connection closed unanswered
        Delay, // handled, answered after `delayMs`
    };
    QString cmd;
    Kind kind = Kind::Error;
    QString text;
    int status = 500;
    int delayMs = 0;
    int remaining = 1;
};

// One request as it arrived, for tests to read back. A request that broke the protocol carries
// what was wrong in `violation` and was answered 400.
struct PortalRequest
{
    QString cmd;
    QString callid;
    QString pageName;
    QString token;
    Json jp;
    QString violation;
};

// The e-Archive portal's command dispatcher on loopback: POST /earsiv-services/dispatch. It reads
// the form strictly (field order, call ids, headers, key order of the parameters) and keeps
// users, session tokens, drafts by UUID, one pending SMS code per token and signed invoices, and
// checks each draft's line arithmetic, so a client that drifts from the protocol fails loudly.
class PortalService
{
public:
    static constexpr qint64 kTokenLifeMs = 1500 * 1000;

    explicit PortalService(bool testControl = false);

    HttpResponse handle(const HttpRequest &request);

    // --- what tests steer and read (also served under /__control/ with test control) ------
    void addUser(const QString &userId, const QString &password);
    void script(PortalScript script);
    // The code waiting for the session `token`, or for the latest session that asked when empty.
    std::optional<QString> pendingCode(const QString &token = {}) const;
    // Told each code as it is "sent": a tester at the program has no phone to read it from.
    void announceCodes(std::function<void(const QString &code)> announce) { m_announce = std::move(announce); }
    const QList<PortalRequest> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    void expireTokens();
    int draftCount() const { return int(m_drafts.size()); }
    // "draft" or "signed"; empty when the UUID is unknown.
    QString draftState(const QString &uuid) const;
    std::optional<Json> draft(const QString &uuid) const;

private:
    struct Draft
    {
        QString owner;
        Json invoice;
        bool signed_ = false;
    };
    struct Session
    {
        QString userId;
        qint64 expiresAtMs = 0;
    };

    HttpResponse dispatch(const HttpRequest &request);
    HttpResponse control(const HttpRequest &request);
    HttpResponse command(PortalRequest &record);
    HttpResponse login(const Json &jp);
    HttpResponse createDraft(const Session &session, const Json &jp);
    HttpResponse sendSmsCode(const QString &token);
    HttpResponse verifySmsCode(const Session &session, const QString &token, const Json &jp);
    HttpResponse showInvoice(const Session &session, const Json &jp);
    std::optional<PortalScript> takeScript(const QString &cmd);

    bool m_testControl = false;
    QHash<QString, QString> m_users; // user code → password
    QHash<QString, Session> m_sessions;
    QHash<QString, Draft> m_drafts;
    QHash<QString, QString> m_codes; // token → pending code
    QString m_lastCodeToken;
    std::function<void(const QString &)> m_announce;
    QHash<QString, QByteArray> m_callIds; // call id → the body it came with
    QList<PortalScript> m_scripts;
    QList<PortalRequest> m_requests;
};

// What is wrong with a draft invoice object (key order, totals, line arithmetic, unit codes,
// dates); empty when nothing is.
QString checkInvoice(const Json &invoice);

} // namespace korvane::portal_double
