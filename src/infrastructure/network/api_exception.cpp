#include "infrastructure/network/api_exception.h"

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

ApiException ApiException::networkError(const QString &detail)
{
    return ApiException(QStringLiteral("Network error during request: ") + detail);
}

} // namespace korvane
