#include "infrastructure/network/api_exception.h"

#include "platform/json/json.h"

namespace korvane {

ApiException::ApiException(QString message, std::optional<int> status, std::optional<QString> body)
    : AppError(std::move(message))
    , m_status(status)
    , m_body(std::move(body))
{
    const QString statusText = m_status ? QString::number(*m_status) : QStringLiteral("null");
    const QString text = QStringLiteral("ApiException: ") + AppError::message()
            + QStringLiteral(" (Status: ") + statusText + QLatin1Char(')');
    m_text = text.toStdString();
}

std::optional<QString> ApiException::serverMessage() const
{
    if (!m_body)
        return std::nullopt;
    const Json body = Json::parse(m_body->toStdString(), nullptr, false);
    if (!body.is_object())
        return std::nullopt;
    const auto text = [](const Json &object) -> std::optional<QString> {
        const auto found = object.find("message");
        if (found == object.end() || !found->is_string() || found->get<std::string>().empty())
            return std::nullopt;
        return found->get<QString>();
    };
    if (auto message = text(body))
        return message;
    const auto inner = body.find("error");
    return inner != body.end() && inner->is_object() ? text(*inner) : std::nullopt;
}

ApiException ApiException::sessionExpired()
{
    return ApiException(QStringLiteral("Session expired"), 401);
}

ApiException ApiException::timeout()
{
    return ApiException(QStringLiteral("Ağ bağlantısı zaman aşımına uğradı (20s). Lütfen "
                                       "bağlantınızı kontrol edin."),
                        408);
}

ApiException ApiException::deadlineExceeded(std::chrono::milliseconds deadline)
{
    const qint64 seconds = (deadline.count() + 999) / 1000;
    return ApiException(QStringLiteral("Sunucunun yanıtı %1 saniye içinde tamamlanmadı. Lütfen "
                                       "bağlantınızı kontrol edin.")
                                .arg(seconds),
                        408);
}

ApiException ApiException::answerTooLarge(qint64 maxBytes)
{
    constexpr qint64 mebibyte = 1024 * 1024;
    const QString limit = maxBytes >= mebibyte
            ? QStringLiteral("%1 MB").arg((maxBytes + mebibyte - 1) / mebibyte)
            : QStringLiteral("%1 KB").arg((maxBytes + 1023) / 1024);
    return ApiException(
            QStringLiteral("Sunucunun yanıtı kabul edilenden büyük (en fazla %1).").arg(limit));
}

ApiException ApiException::networkError(const QString &detail)
{
    return ApiException(QStringLiteral("Network error during request: ") + detail);
}

} // namespace korvane
