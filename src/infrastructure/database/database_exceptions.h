#pragma once

#include "platform/errors/app_error.h"

namespace korvane {

// An error SQLite reported, with its primary and extended result codes. The text keeps SQLite's
// own message ("database is locked", "UNIQUE constraint failed: ...") so callers can match it.
class SqliteException : public AppError
{
public:
    SqliteException(const QString &message, int code, int extendedCode)
        : AppError(message)
        , m_code(code)
        , m_extendedCode(extendedCode)
    { }

    int code() const { return m_code; }
    int extendedCode() const { return m_extendedCode; }
    bool isConstraint() const { return m_code == 19; }

private:
    int m_code;
    int m_extendedCode;
};

// SQLite reported the file busy or locked, or a backup held the files for too long.
class DatabaseLockedException : public SqliteException
{
public:
    static inline const QString kBackupMessage
            = QStringLiteral("Database is temporarily locked for backup");

    explicit DatabaseLockedException(const QString &message = kBackupMessage,
                                     int code = 5,
                                     int extendedCode = 5)
        : SqliteException(message, code, extendedCode)
    { }
};

class DatabaseClosedException : public AppError
{
public:
    static inline const QString kGatewayMessage = QStringLiteral("Veritabanı bağlantısı kapalı.");

    explicit DatabaseClosedException(const QString &message = kGatewayMessage)
        : AppError(QStringLiteral("DatabaseClosedException: ") + message)
        , m_detail(message)
    { }
    const QString &detail() const { return m_detail; }

private:
    QString m_detail;
};

class IncompatibleDatabaseSchemaException : public AppError
{
public:
    explicit IncompatibleDatabaseSchemaException(const QString &message)
        : AppError(QStringLiteral("IncompatibleDatabaseSchemaException: ") + message)
        , m_detail(message)
    { }
    const QString &detail() const { return m_detail; }

private:
    QString m_detail;
};

} // namespace korvane
