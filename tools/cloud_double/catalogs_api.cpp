/*
 * Serves a ready-made catalogue file to the program under test and lets a test decide how that
 * goes. The control call "catalogs/ready" sets the file and what metadata says about it, and
 * "catalogs/fault" queues shapes that bend later downloads. Metadata answers from the stored
 * values, while a download takes its shape from the front of the queue. The two controls are
 * independent: readying another catalogue leaves queued shapes in place, and only a reset drops
 * them.
 */
#include "catalogs_api.h"

#include "platform/crypto/digest.h"

#include <QFileInfo>

namespace korvane::cloud_double {
namespace {

// Absent and null both give the fallback. A string is accepted if it parses whole, so "12" gives
// 12, while "12x" and the number 1.5 end in the 400 below.
qint64 catalogArgInteger(const Json &args, const char *key, qint64 fallback)
{
    if (!args.contains(key) || args[key].is_null())
        return fallback;
    if (args[key].is_number_integer())
        return args[key].get<qint64>();
    if (args[key].is_string()) {
        bool ok = false;
        const qint64 value = args[key].get<QString>().toLongLong(&ok);
        if (ok)
            return value;
    }
    throw ApiError(400, "VALIDATION_ERROR",
                   QStringLiteral("'%1' must be an integer").arg(QLatin1String(key)));
}

} // namespace

HttpResponse CatalogsApi::metadata(const RequestContext &context) const
{
    context.caller();
    // A whole answer set by the test wins outright; neither the file's values nor the overrides
    // are merged into it.
    if (m_answer)
        return HttpResponse::json(200, *m_answer);
    Json answer = m_file.isEmpty() ? Json { { "available", false } }
                                   : Json { { "available", true },
                                            { "name", "Korvane Hazır Katalog" },
                                            { "sizeBytes", m_size },
                                            { "productCount", m_productCount },
                                            { "sha256", m_sha256 } };
    // Applied last, so an override can replace a computed value, such as a wrong sha256, or add a
    // key even when no catalogue is available.
    for (const auto &[key, value] : m_overrides.items())
        answer[key] = value;
    return HttpResponse::json(200, answer);
}

HttpResponse CatalogsApi::download(const RequestContext &context)
{
    context.caller();
    if (context.request.header("Accept").trimmed() != "application/zip")
        throw ApiError(406, "NOT_ACCEPTABLE", QStringLiteral("Accept: application/zip gerekli."));
    if (m_file.isEmpty())
        throw ApiError(404, "NOT_FOUND", QStringLiteral("Hazır katalog yok."));
    HttpResponse response;
    response.setHeader("Content-Type", "application/zip");
    response.bodyFile = m_file;
    if (!m_shapes.isEmpty()) {
        Shape &shape = m_shapes.first();
        response.announcedLength = shape.announcedLength;
        response.omitLength = shape.omitLength;
        response.fault = shape.fault;
        response.partialBodyBytes = shape.afterBytes;
        response.dripBytes = shape.dripBytes;
        response.dripIntervalMs = shape.dripIntervalMs;
        // A shape with count 2 shapes two downloads and then leaves the queue. The test follows
        // the decrement, so a count of 0 still shapes one. The reference is dead after the
        // removal, so copy fields out before it.
        if (--shape.remaining <= 0)
            m_shapes.removeFirst();
    }
    return response;
}

std::optional<HttpResponse> CatalogsApi::handleControl(const QString &name, const Json &args)
{
    if (name == QLatin1String("catalogs/ready")) {
        m_file.clear();
        m_answer.reset();
        m_overrides = Json::object();
        if (const auto path = optionalText(args, "file")) {
            // Hashed once here; metadata keeps reporting this digest and size even if the file
            // changes on disk later.
            const std::optional<QByteArray> digest = crypto::sha256File(*path);
            if (!digest)
                throw ApiError(400, "VALIDATION_ERROR", QStringLiteral("'file' cannot be read"));
            m_file = *path;
            m_size = QFileInfo(*path).size();
            m_sha256 = crypto::toHex(*digest);
        }
        m_productCount = catalogArgInteger(args, "product_count", 0);
        if (args.contains("metadata") && args["metadata"].is_object())
            m_overrides = args["metadata"];
        if (args.contains("answer"))
            m_answer = args["answer"];
        return HttpResponse::json(200, Json { { "size", m_size }, { "sha256", m_sha256 } });
    }
    if (name == QLatin1String("catalogs/fault")) {
        Shape shape;
        // Null counts as not given; without that check it would announce a length of 0.
        if (args.contains("length") && !args["length"].is_null()) {
            if (args["length"].is_string() && args["length"].get<QString>() == QLatin1String("none"))
                shape.omitLength = true;
            else
                shape.announcedLength = catalogArgInteger(args, "length", 0);
        }
        // One shape carries one fault, so cut_after wins when both are given.
        if (args.contains("cut_after")) {
            shape.fault = HttpResponse::Fault::CutBody;
            shape.afterBytes = catalogArgInteger(args, "cut_after", 0);
        } else if (args.contains("stall_after")) {
            shape.fault = HttpResponse::Fault::StallBody;
            shape.afterBytes = catalogArgInteger(args, "stall_after", 0);
        }
        shape.dripBytes = catalogArgInteger(args, "drip_bytes", 0);
        shape.dripIntervalMs = int(catalogArgInteger(args, "drip_interval_ms", 0));
        shape.remaining = int(catalogArgInteger(args, "count", 1));
        m_shapes.append(shape);
        return HttpResponse::json(200, Json { { "ok", true } });
    }
    // Tells the caller that the name is not one handled here, as opposed to a refusal, which is
    // thrown.
    return std::nullopt;
}

void CatalogsApi::reset()
{
    m_file.clear();
    m_size = 0;
    m_sha256.clear();
    m_productCount = 0;
    m_overrides = Json::object();
    m_answer.reset();
    m_shapes.clear();
}

} // namespace korvane::cloud_double
