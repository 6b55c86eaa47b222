/*
 * Supplies the two doubles the notification tests share: a SIM channel that answers from a script
 * and a loopback cloud that can be told what to answer and asked what it received. A test fills
 * `answers` or calls `script` before the code under test sends, lets the send finish, then reads
 * `calls` or `received`. `script` and `received` are themselves requests to the cloud process, so
 * both need it running.
 */
#pragma once

#include "infrastructure/network/api_client.h"
#include "platform/errors/app_error.h"
#include "platform/sms/sms_platform.h"
#include "support/await_task.h"
#include "support/cloud_double_process.h"
#include "support/cloud_owner_sign_in.h"
#include "support/test_support.h"

#include <deque>
#include <memory>
#include <vector>

namespace korvane::test {

// The SIM channel with one scripted answer per attempt (refusing once the script is used up) and
// a log of every call.
class ScriptedSmsPlatform final : public SmsPlatform
{
public:
    // `none` becomes an empty optional and `fail` a thrown AppError, so a sender can be tried
    // against a refusal, no answer and a broken channel.
    enum class Answer { accept, refuse, none, fail };
    struct Call
    {
        QString phone;
        QString message;
        std::optional<int> subscriptionId;
    };

    std::deque<Answer> answers;
    std::vector<Call> calls;
    bool permitted = true;

    QCoro::Task<std::optional<bool>>
    sendSmsViaSim(QString phone, QString message, std::optional<int> subscriptionId) override
    {
        // Logged before the answer is chosen, so an attempt that throws still shows up in `calls`.
        calls.push_back({ phone, message, subscriptionId });
        // Copied, not referenced, because pop_front destroys the element.
        const Answer answer = answers.empty() ? Answer::refuse : answers.front();
        if (!answers.empty())
            answers.pop_front();
        if (answer == Answer::fail)
            throw AppError(QStringLiteral("kanal yok"));
        if (answer == Answer::none)
            co_return std::nullopt;
        co_return answer == Answer::accept;
    }
    QCoro::Task<std::optional<QList<SmsSimCard>>> getSmsSimCards() override
    {
        co_return QList<SmsSimCard> { { 7, 0, QStringLiteral("Operatör") } };
    }
    bool hasPermission(SmsPermission) const override { return permitted; }
    QCoro::Task<std::optional<bool>> requestPermission(SmsPermission) override
    {
        co_return permitted;
    }
    bool isAndroid() const override { return true; }
};

// The loopback cloud with a signed-in shop, a client for its API and one for its control.
class NotificationCloud
{
public:
    NotificationCloud() { start(); }

    // Can be called again after stop(). Each start makes new clients and signs the shop up again,
    // so code that copied the earlier `api` pointer must fetch the new one.
    void start()
    {
        process = std::make_unique<CloudDoubleProcess>();
        api = std::make_shared<ApiClient>(
                process->baseUrl(),
                ApiClientOptions { .answerTimeout = std::chrono::milliseconds(3000),
                                   .bodyInactivityTimeout = std::chrono::milliseconds(3000) });
        control = std::make_shared<ApiClient>(process->origin());
        api->setJwtToken(signUpOwner(
                *process, "bildirim@example.com", "Gizli-Parola-1", "Çınar Market", "3333333333"));
    }
    // The client keeps pointing at the stopped double, so every call fails to connect.
    void stop() { process.reset(); }

    // The pointer is tested first because stop() leaves it null.
    bool running() const { return process && process->isRunning(); }

    // The requests at `path`, oldest first: their bodies and idempotency keys.
    struct Received
    {
        Json body;
        QString key;
    };
    std::vector<Received> received(const char *path)
    {
        const Json calls = awaitTask(control->post(QStringLiteral("/__control/received"),
                                                   Json { { "path", path } }))
                                   .json()["requests"];
        std::vector<Received> all;
        for (const Json &call : calls) {
            // The double hands each body back as text, so it is parsed once more; the dereference
            // needs that text to be valid JSON. A request without the header keeps an empty key.
            Received one { *json::parse(call["body"].get<std::string>()), QString() };
            for (const Json &header : call["headers"]) {
                // HTTP header names ignore case, hence the lower-casing before the comparison.
                if (QString::fromStdString(header[0].get<std::string>()).toLower()
                    == u"idempotency-key")
                    one.key = QString::fromStdString(header[1].get<std::string>());
            }
            all.push_back(std::move(one));
        }
        return all;
    }

    // Sets the answer for one coming request at `path`. Several calls queue up and are used in
    // order, after which the double answers by itself again.
    void script(const char *path, Json args)
    {
        args["path"] = path;
        awaitTask(control->post(QStringLiteral("/__control/script"), args));
    }

    std::unique_ptr<CloudDoubleProcess> process;
    std::shared_ptr<ApiClient> api;
    std::shared_ptr<ApiClient> control;
};

inline constexpr const char *kWhatsappPath = "/api/v1/whatsapp/events";
inline constexpr const char *kReportPath = "/api/v1/notifications/sync-local";

} // namespace korvane::test
