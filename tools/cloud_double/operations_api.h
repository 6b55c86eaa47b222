#pragma once

#include "http.h"
#include "request_context.h"

#include <QSet>

namespace korvane::cloud_double {

class CloudDatabase;
class TestControl;

// The remote configuration document and the telemetry sink.
class OperationsApi
{
public:
    OperationsApi(CloudDatabase &database, TestControl &control);

    HttpResponse remoteConfig(const RequestContext &context);
    // Stores a batch of at most 100 metrics and answers exactly 200, which is what lets the
    // client delete them.
    HttpResponse uploadTelemetry(const RequestContext &context);
    // A CSV of the caller's company's synchronised records of one kind (`type` = sales,
    // products or debtors): one line per record, its id and its latest payload.
    HttpResponse analyticsExport(const RequestContext &context);

    // One WhatsApp event for the shop's linked account: {"queued": true} the first time a client
    // event id is seen, {"duplicate": true} after.
    HttpResponse whatsappEvent(const RequestContext &context);

    static constexpr int MaxMetrics = 100;

private:
    CloudDatabase &m_database;
    TestControl &m_control;
    QSet<QString> m_whatsappEvents; // company id + "/" + client event id
};

} // namespace korvane::cloud_double
