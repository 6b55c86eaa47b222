#pragma once

#include "platform/errors/app_error.h"

namespace korvane {

// A device refused or could not do what was asked. Its text is "CODE: message", which the screens
// show after their prefix.
class HardwareFailure : public AppError
{
public:
    HardwareFailure(QString code, QString message)
        : AppError(code + QStringLiteral(": ") + message)
        , m_code(std::move(code))
        , m_detail(std::move(message))
    { }

    // "POS_NOT_CONFIGURED", "POS_NOT_READY", "POS_NOT_APPROVED", …
    const QString &code() const noexcept { return m_code; }
    // The message without the code.
    const QString &detail() const noexcept { return m_detail; }

private:
    QString m_code;
    QString m_detail;
};

} // namespace korvane
