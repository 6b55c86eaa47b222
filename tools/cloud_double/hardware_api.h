#pragma once

#include "http.h"
#include "request_context.h"

#include "platform/json/json.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace korvane::cloud_double {

// Printers shared between a company's workstations. Each workstation publishes its devices
// (presence, kept per company and device id with the publisher's activation id); the list names
// every published device "<owner activation id>:<device id>", online while its last publish is
// younger than the TTL and the control has not forced its owner offline. A print job is queued
// for the owner named by the id's prefix, idempotent on its key; the owner claims its jobs oldest
// first (a job left in "retry_wait" waits again), reports the start and the outcome. State lives
// in memory and goes with the control's reset.
class HardwareApi
{
public:
    static constexpr qint64 DefaultTtlMs = 180000;

    HttpResponse publishPresence(const RequestContext &context);
    HttpResponse list(const RequestContext &context);
    HttpResponse queueJob(const RequestContext &context);
    HttpResponse claim(const RequestContext &context);
    // POST hardware-jobs/<id>/start and hardware-jobs/<id>/result.
    HttpResponse jobAction(const RequestContext &context, const QString &rest);

    // "hardware/options" {ttl_ms}, "hardware/offline" {activation_id, offline},
    // "hardware/jobs" {company_id?}: every job with its state, oldest first.
    std::optional<HttpResponse> handleControl(const QString &name, const Json &args);
    void reset();

private:
    struct Presence
    {
        QString companyId;
        QString deviceId;
        QString activationId;
        Json hardware = Json::array();
        qint64 publishedAtMs = 0;
        QString publishedAt;
    };
    struct Job
    {
        QString id;
        QString companyId;
        QString ownerActivationId;
        QString hardwareId;
        QString operation;
        QString idempotencyKey;
        Json payload;
        QString state = QStringLiteral("queued");
        Json result = Json::object();
        std::optional<QString> errorCode;
        std::optional<QString> errorMessage;
        QString createdAt;
        QString requestedByDeviceId;
        int claims = 0;
    };

    bool online(const Presence &presence) const;
    Job &ownedJob(const RequestContext &context, const QString &jobId);
    static Json jobJson(const Job &job);

    QList<Presence> m_presence;
    QList<Job> m_jobs;
    QSet<QString> m_offline;
    qint64 m_ttlMs = DefaultTtlMs;
};

} // namespace korvane::cloud_double
