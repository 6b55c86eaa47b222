#include "infrastructure/network/api_response.h"

#include "infrastructure/network/api_exception.h"

#include <QStringDecoder>

namespace korvane {
namespace {

struct MediaType
{
    QByteArray type;
    QByteArray charset;
};

MediaType parseContentType(const QByteArray &contentType)
{
    MediaType media;
    const QList<QByteArray> parts = contentType.split(';');
    media.type = parts.value(0).trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts.at(i).trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq < 0 || param.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = param.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        media.charset = value;
    }
    return media;
}

} // namespace

ApiResponse
ApiResponse::fromBytes(int statusCode, const QByteArray &contentType, const QByteArray &bytes)
{
    const MediaType media = parseContentType(contentType);
    QByteArray charset = media.charset;
    if (charset.isEmpty())
        charset = media.type == "application/json" ? QByteArray("utf-8") : QByteArray("iso-8859-1");
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return ApiResponse(statusCode, QString::fromLatin1(bytes));
    return ApiResponse(statusCode, decoder.decode(bytes));
}

Json ApiResponse::json() const
{
    std::optional<Json> parsed = korvane::json::parse(m_body.toUtf8());
    if (!parsed)
        throw ApiException(QStringLiteral("Response body is not JSON"), m_statusCode, m_body);
    return std::move(*parsed);
}

} // namespace korvane
