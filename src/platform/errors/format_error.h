#pragma once

#include "platform/errors/app_error.h"

namespace korvane {

// A text that failed to parse (a number, a time stamp, JSON, an archive, XML...). message() is the
// short reason; what() is the full text form with the offending input and position, for logs.
class FormatError : public AppError
{
public:
    explicit FormatError(QString message, QString source = {}, qsizetype offset = -1)
        : AppError(message)
        , m_source(std::move(source))
        , m_offset(offset)
        , m_text(textForm(message, m_source, m_offset).toStdString())
    { }

    const QString &source() const noexcept { return m_source; }
    // Position in source of the fault, -1 when not known.
    qsizetype offset() const noexcept { return m_offset; }
    const char *what() const noexcept override { return m_text.c_str(); }

private:
    static QString textForm(const QString &message, const QString &source, qsizetype offset)
    {
        QString text = QStringLiteral("FormatException: ") + message;
        if (offset >= 0)
            text += QStringLiteral(" (at character %1)").arg(offset + 1);
        if (!source.isNull())
            text += QLatin1Char('\n') + source;
        return text;
    }

    QString m_source;
    qsizetype m_offset;
    std::string m_text;
};

} // namespace korvane
