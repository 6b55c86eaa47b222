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

// SQLite ended the open transaction by itself (an OR ROLLBACK conflict, a full disk, an I/O
// error) while its body went on: nothing of that body is kept, and every later call of it fails
// with this error instead of writing on its own.
class TransactionLostException : public AppError
{
public:
    TransactionLostException()
        : AppError(QStringLiteral("İşlem yarıda kesildi ve geri alındı; bu işlemdeki hiçbir "
                                  "değişiklik kaydedilmedi."))
    { }
};

// A long transaction on a connection of its own rolled itself back so that a write of the file's
// main connection, waiting for the file, goes first (see LocalDatabase::writesUnderWay). Nothing
// of it is kept; its owner runs it again once that write has ended. Not a failure to log.
class TransactionGaveWayException : public AppError
{
public:
    TransactionGaveWayException()
        : AppError(QStringLiteral("İşlem bekleyen bir kayda yol vermek için geri alındı."))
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

// SQLite's own check found the file damaged; the detail is the check's first answer.
class DatabaseIntegrityException : public AppError
{
public:
    explicit DatabaseIntegrityException(const QString &detail)
        : AppError(QStringLiteral("SQLite integrity check failed: ") + detail)
        , m_detail(detail)
    { }
    const QString &detail() const { return m_detail; }

private:
    QString m_detail;
};

// An older file could not be brought to the current schema. Nothing of the upgrade was kept: the
// file is as it was before the opening began.
class DatabaseUpgradeException : public AppError
{
public:
    DatabaseUpgradeException(int fromVersion, int toVersion, const QString &reason)
        : AppError(QStringLiteral("Veritabanı şema sürümü %1 → %2 yükseltilemedi; dosya "
                                  "değiştirilmeden bırakıldı. Sebep: %3")
                           .arg(fromVersion)
                           .arg(toVersion)
                           .arg(reason))
        , m_fromVersion(fromVersion)
        , m_reason(reason)
    { }
    int fromVersion() const { return m_fromVersion; }
    const QString &reason() const { return m_reason; }

private:
    int m_fromVersion;
    QString m_reason;
};

// The database file (or its log) is there but this program could not open or read it: another
// program holds it, or its permissions (or a folder in its place) keep it from being read. Such a
// file says nothing about its contents, so the opening moved, created and changed nothing; the
// same file opens once the cause is gone.
class DatabaseFileUnreadableException : public AppError
{
public:
    DatabaseFileUnreadableException(const QString &path, const QString &reason)
        : AppError(
                QStringLiteral("Veritabanı dosyası açılamadı veya okunamadı (%1): %2. Dosya başka "
                               "bir program tarafından kullanılıyor ya da erişim izinleri "
                               "bozulmuş olabilir. Dosyaya dokunulmadı; sorun giderildikten "
                               "sonra yeniden deneyin.")
                        .arg(path, reason))
        , m_path(path)
        , m_reason(reason)
    { }
    const QString &path() const { return m_path; }
    // The system's own text for the failure.
    const QString &reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};

// A file of the database set could not be copied, moved or deleted.
class DatabaseFileException : public AppError
{
public:
    using AppError::AppError;
};

} // namespace korvane
