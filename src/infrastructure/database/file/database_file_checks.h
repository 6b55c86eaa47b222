#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <exception>
#include <future>
#include <optional>

namespace SQLite {
class Database;
}

namespace korvane {

// What the first bytes of a file say, read before SQLite touches it.
struct DatabaseHeaderProbe
{
    // Unreadable: the file is there but could not be opened or read (held by another program, no
    // permission, a folder in its place); nothing is known of its contents. NotDatabase: it was
    // read and does not begin with the SQLite header.
    enum class State { Absent, Unreadable, NotDatabase, Database };

    State state = State::Absent;
    // Why an unreadable file could not be read: the system's own text.
    QString detail;
};

// What SQLite's own check says of a database file, read through a read-only connection of its own.
struct DatabaseFileCheck
{
    // Unchecked: the check could not run for a reason that says nothing about the file (busy,
    // no permission); such a file must not be treated as damaged.
    enum class State { Absent, NotDatabase, Damaged, Unchecked, Sound };

    State state = State::Absent;
    // The integrity check's first answer when it was not "ok", or the error that stopped it.
    QString detail;
    // PRAGMA user_version as the connection sees it (a log not yet folded in included).
    int version = 0;

    bool isSound() const { return state == State::Sound; }
};

// What PRAGMA foreign_key_check found: how many rows name a parent that is not there, and the
// tables holding them in the order the check met them ("unknown" where SQLite names none).
struct ForeignKeyFinding
{
    int violations = 0;
    QStringList tables;
};

// What a log ("-wal") says of itself, read from its bytes as SQLite reads it: a header that
// holds its checksum, and the frames SQLite would replay, those up to the last commit whose salts
// are the header's and whose running checksum holds.
struct WalLogProbe
{
    bool valid = false;
    quint32 pageSize = 0;
    quint32 checkpointSequence = 0;
    quint32 salt1 = 0;
    quint32 salt2 = 0;
    qint64 committedFrames = 0;

    // "sequence:salt-1:salt-2": one generation of a log, from one checkpoint to the next.
    QString generation() const;
};

// What a database file is, asked of its bytes or of a read-only connection of its own: the tests
// the opening runs before SQLite touches a file, and the checks of safety copies and backups.
class DatabaseFileChecks
{
public:
    // Whether the file exists and can be read, and whether it begins with the text of the SQLite
    // header. Never throws.
    static DatabaseHeaderProbe probeDatabaseHeader(const QString &path);
    // Whether the file exists and begins with the text of the SQLite header. False on any error.
    static bool isDatabaseFile(const QString &path);
    // The schema version in the file header (big-endian at offset 60), read without SQLite; 0
    // when the file is missing, short or unreadable. A log not yet folded into the file can hold
    // a newer value: an open connection's PRAGMA user_version is the one to trust.
    static int readDatabaseUserVersion(const QString &path);
    // The page size in the file header; 0 when the file is missing, short or unreadable.
    static quint32 readPageSize(const QString &path);
    // The log at `walPath`; not valid when it is missing, unreadable or not a log. Without
    // `countFrames` only its header is read.
    static WalLogProbe probeWalLog(const QString &walPath, bool countFrames = true);
    // Whether the file is a Core Next database (version 3 to 10 with `ledger_entries` or
    // `sync_events`). False on any error.
    static bool isCoreNextDatabase(const QString &path);

    // PRAGMA integrity_check's first answer: "ok" for a sound database, "Empty result" when the
    // check answered nothing. SQLite errors reach the caller.
    static QString integrityCheck(SQLite::Database &db);
    // PRAGMA foreign_key_check over the whole file. SQLite errors reach the caller.
    static ForeignKeyFinding foreignKeyCheck(SQLite::Database &db);
    // The same through a read-only connection of its own, so that it can run beside other work
    // on the file. SQLite errors reach the caller.
    static ForeignKeyFinding foreignKeyCheckOf(const QString &path);
    // foreignKeyCheckOf on a thread of its own, begun now. Nothing when it could not run there:
    // the caller checks on a connection of its own then.
    static std::future<std::optional<ForeignKeyFinding>>
    startForeignKeyCheckOf(const QString &path);
    // Whether an error says the file itself is damaged: SQLite's "malformed" and "not a
    // database" results, or a failed integrity check. Busy, locked, full or permission errors
    // do not.
    static bool isDamageError(const std::exception &error);
    // Opens the file read-only and runs the integrity check; never throws. A file that is there
    // but cannot be read is Unchecked, never NotDatabase.
    static DatabaseFileCheck checkDatabaseFile(const QString &path);
};

} // namespace korvane
