#pragma once

#include "http.h"
#include "request_context.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvane::cloud_double {

// The ready catalogue every shop may take over: its description and the archive itself, streamed
// from a file the control names so a test can serve hundreds of megabytes. The control also
// shapes the next downloads: a wrong or missing Content-Length, a cut or a stall after some
// bytes, a slow drip.
class CatalogsApi
{
public:
    HttpResponse metadata(const RequestContext &context) const;
    HttpResponse download(const RequestContext &context);

    // The control: "catalogs/ready" and "catalogs/fault". nullopt for other names.
    std::optional<HttpResponse> handleControl(const QString &name, const Json &args);
    void reset();

private:
    struct Shape
    {
        std::optional<qint64> announcedLength;
        bool omitLength = false;
        HttpResponse::Fault fault = HttpResponse::Fault::None;
        qint64 afterBytes = 0;
        qint64 dripBytes = 0;
        int dripIntervalMs = 0;
        int remaining = 1;
    };

    QString m_file;
    qint64 m_size = 0;
    QString m_sha256;
    qint64 m_productCount = 0;
    Json m_overrides = Json::object();
    std::optional<Json> m_answer;
    QList<Shape> m_shapes;
};

} // namespace korvane::cloud_double
