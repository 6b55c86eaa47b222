/*
 * Judges database files and their logs in two ways: by reading raw bytes at the fixed offsets of
 * the SQLite format, and by asking SQLite through a connection. The byte readers need no
 * connection and answer a default value when the file is missing or too short. The full check
 * joins both ways: the header probe sorts out files that SQLite should not open, then the
 * integrity check runs, and errors thrown on the way are sorted into damage and mere hindrance.
 */
#include "infrastructure/database/file/database_file_checks.h"

#include "infrastructure/database/gateway/database_exceptions.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace korvane {
namespace {

QString checkFailureText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

DatabaseHeaderProbe DatabaseFileChecks::probeDatabaseHeader(const QString &path)
{
    DatabaseHeaderProbe probe;
    if (!QFileInfo::exists(path))
        return probe;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        probe.state = DatabaseHeaderProbe::State::Unreadable;
        probe.detail = file.errorString();
        return probe;
    }
    // A file shorter than 16 bytes, even an empty one, gives no read error. It simply fails the
    // comparison below and is reported as NotDatabase, not Unreadable.
    const QByteArray header = file.read(16);
    if (file.error() != QFileDevice::NoError) {
        probe.state = DatabaseHeaderProbe::State::Unreadable;
        probe.detail = file.errorString();
        return probe;
    }
    probe.state = header.startsWith("SQLite format 3") ? DatabaseHeaderProbe::State::Database
                                                       : DatabaseHeaderProbe::State::NotDatabase;
    return probe;
}

bool DatabaseFileChecks::isDatabaseFile(const QString &path)
{
    return probeDatabaseHeader(path).state == DatabaseHeaderProbe::State::Database;
}

int DatabaseFileChecks::readDatabaseUserVersion(const QString &path)
{
    QFile file(path);
    // The field occupies bytes 60 to 63, hence the minimum of 64 bytes.
    if (file.size() < 64 || !file.open(QIODevice::ReadOnly) || !file.seek(60))
        return 0;
    const QByteArray bytes = file.read(4);
    if (bytes.size() != 4)
        return 0;
    quint32 value = 0;
    for (const char byte : bytes)
        value = (value << 8) | static_cast<quint8>(byte);
    // The stored number is signed: bytes 00 00 00 0A give 10, and FF FF FF FF give -1.
    return static_cast<qint32>(value);
}

namespace {

quint32 bigEndian32(const char *bytes)
{
    // Read as unsigned, because a plain char may be signed and a byte such as 0x82 would then
    // spread ones over the higher bits.
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

// SQLite's running checksum of a log: over 32-bit words taken in pairs, in the byte order the
// log's magic number names.
void walChecksum(const char *data, qsizetype size, bool bigEndianWords, quint32 &s0, quint32 &s1)
{
    const auto word = [bigEndianWords](const char *at) {
        const auto *b = reinterpret_cast<const unsigned char *>(at);
        return bigEndianWords
                ? bigEndian32(at)
                : (quint32(b[3]) << 24) | (quint32(b[2]) << 16) | (quint32(b[1]) << 8) | quint32(b[0]);
    };
    // The sums come in and go out through s0 and s1, so that calls can be chained over separate
    // pieces. The second line must use the s0 just updated, and overflow wraps as the format
    // expects. A tail shorter than 8 bytes is ignored; the callers here pass 24, 8 or a whole
    // page.
    for (qsizetype i = 0; i + 8 <= size; i += 8) {
        s0 += word(data + i) + s1;
        s1 += word(data + i + 4) + s0;
    }
}

} // namespace

QString WalLogProbe::generation() const
{
    return QStringLiteral("%1:%2:%3").arg(checkpointSequence).arg(salt1).arg(salt2);
}

quint32 DatabaseFileChecks::readPageSize(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(16))
        return 0;
    const QByteArray bytes = file.read(2);
    if (bytes.size() != 2)
        return 0;
    const quint32 size = (quint32(quint8(bytes[0])) << 8) | quint32(quint8(bytes[1]));
    // Two bytes cannot hold 65536, so the format writes 1 for it. Bytes 10 00 are taken as they
    // are and give 4096.
    return size == 1 ? 65536 : size;
}

WalLogProbe DatabaseFileChecks::probeWalLog(const QString &walPath, bool countFrames)
{
    constexpr quint32 kMagicLittleEndian = 0x377f0682;
    constexpr quint32 kMagicBigEndian = 0x377f0683;
    constexpr quint32 kFormatVersion = 3007000;

    // Each early return below leaves valid false. The page size may already be filled in by then,
    // so callers must look at valid before the other fields.
    WalLogProbe probe;
    QFile file(walPath);
    if (!file.open(QIODevice::ReadOnly))
        return probe;
    const QByteArray header = file.read(32);
    if (header.size() != 32)
        return probe;
    const quint32 magic = bigEndian32(header.constData());
    if ((magic != kMagicLittleEndian && magic != kMagicBigEndian)
        || bigEndian32(header.constData() + 4) != kFormatVersion)
        return probe;
    const bool bigEndianWords = magic == kMagicBigEndian;
    quint32 s0 = 0;
    quint32 s1 = 0;
    // The checksum covers the first 24 header bytes and is compared with the two words after them.
    // Those stored words are big-endian whichever order the sums use. s0 and s1 are not reset
    // afterwards, because the first frame continues from them.
    walChecksum(header.constData(), 24, bigEndianWords, s0, s1);
    if (s0 != bigEndian32(header.constData() + 24) || s1 != bigEndian32(header.constData() + 28))
        return probe;
    probe.pageSize = bigEndian32(header.constData() + 8);
    // The last test accepts powers of two only: 4096 & 4095 is 0, while 5000 & 4999 is not.
    if (probe.pageSize < 512 || probe.pageSize > 65536 || (probe.pageSize & (probe.pageSize - 1)))
        return probe;
    probe.checkpointSequence = bigEndian32(header.constData() + 12);
    probe.salt1 = bigEndian32(header.constData() + 16);
    probe.salt2 = bigEndian32(header.constData() + 20);
    probe.valid = true;

    qint64 frames = 0;
    // countFrames does not change inside the loop, so counting ends at the first frame that is
    // incomplete or does not fit. Each read takes a 24-byte frame header together with its page.
    while (countFrames) {
        const QByteArray frame = file.read(24 + qint64(probe.pageSize));
        if (frame.size() != 24 + qsizetype(probe.pageSize))
            break;
        // SQLite starts again at the front of the log after a checkpoint, so older frames may
        // still lie behind the new ones. Their salts differ from the header's, which marks the end
        // of this generation. Page number 0 does not exist.
        if (bigEndian32(frame.constData()) == 0
            || bigEndian32(frame.constData() + 8) != probe.salt1
            || bigEndian32(frame.constData() + 12) != probe.salt2)
            break;
        // The sum takes in the page number, the commit word and the page, but skips the salts and
        // the stored checksum. Because it keeps running, a frame holds only if the ones before it
        // did.
        walChecksum(frame.constData(), 8, bigEndianWords, s0, s1);
        walChecksum(frame.constData() + 24, probe.pageSize, bigEndianWords, s0, s1);
        if (s0 != bigEndian32(frame.constData() + 16) || s1 != bigEndian32(frame.constData() + 20))
            break;
        ++frames;
        // This word is non-zero only in a frame that ends a commit. With five good frames and the
        // last commit in the third, the answer is 3, and the two uncommitted frames are left out.
        if (bigEndian32(frame.constData() + 4) != 0)
            probe.committedFrames = frames;
    }
    return probe;
}

bool DatabaseFileChecks::isCoreNextDatabase(const QString &path)
{
    try {
        // 512 bytes is the smallest page SQLite allows. A missing file has size 0 and also ends
        // here, before a connection is opened.
        if (QFileInfo(path).size() < 512)
            return false;
        const int version = readDatabaseUserVersion(path);
        if (version < 3 || version > 10)
            return false;
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement query(db,
                                "SELECT name FROM sqlite_master WHERE type='table' AND name IN "
                                "('ledger_entries', 'sync_events', 'financial_transactions')");
        while (query.executeStep()) {
            const std::string name = query.getColumn(0).getString();
            if (name == "ledger_entries" || name == "sync_events")
                return true;
        }
        return false;
    } catch (...) {
        return false;
    }
}

QString DatabaseFileChecks::integrityCheck(SQLite::Database &db)
{
    SQLite::Statement check(db, "PRAGMA integrity_check");
    if (!check.executeStep())
        return QStringLiteral("Empty result");
    return QString::fromStdString(check.getColumn(0).getString());
}

ForeignKeyFinding DatabaseFileChecks::foreignKeyCheck(SQLite::Database &db)
{
    ForeignKeyFinding found;
    SQLite::Statement check(db, "PRAGMA foreign_key_check");
    while (check.executeStep()) {
        // Violations count result rows, while each table is named once: two rows for one table and
        // one for another give 3 violations and 2 names.
        ++found.violations;
        const SQLite::Column table = check.getColumn(0);
        const QString name = table.isNull() ? QStringLiteral("unknown")
                                            : QString::fromStdString(table.getString());
        if (!found.tables.contains(name))
            found.tables.append(name);
    }
    return found;
}

ForeignKeyFinding DatabaseFileChecks::foreignKeyCheckOf(const QString &path)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    // Never the connection that folds the log in: the file's own connection may be refusing it.
    sqlite3_db_config(db.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return foreignKeyCheck(db);
}

std::future<std::optional<ForeignKeyFinding>>
DatabaseFileChecks::startForeignKeyCheckOf(const QString &path)
{
    // The path is captured by value, since the caller's string may be gone while the thread still
    // runs. The future must be kept until its answer is wanted: the destructor of a future from
    // std::async waits for the thread, so dropping it at once would make the call block.
    return std::async(std::launch::async, [path]() -> std::optional<ForeignKeyFinding> {
        try {
            return foreignKeyCheckOf(path);
        } catch (const std::exception &) {
            return std::nullopt;
        }
    });
}

DatabaseFileCheck DatabaseFileChecks::checkDatabaseFile(const QString &path)
{
    DatabaseFileCheck result;
    const DatabaseHeaderProbe header = probeDatabaseHeader(path);
    switch (header.state) {
    case DatabaseHeaderProbe::State::Absent:
        return result;
    case DatabaseHeaderProbe::State::Unreadable:
        // Held by another program or without permission: nothing is known of its contents.
        result.state = DatabaseFileCheck::State::Unchecked;
        result.detail = header.detail;
        return result;
    case DatabaseHeaderProbe::State::NotDatabase:
        result.state = DatabaseFileCheck::State::NotDatabase;
        return result;
    case DatabaseHeaderProbe::State::Database:
        break;
    }
    try {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
        // Read before the integrity check, so the version is known for a damaged file too, as long
        // as this query succeeds. Otherwise it stays 0.
        result.version = db.execAndGet("PRAGMA user_version").getInt();
        const QString answer = integrityCheck(db);
        if (answer == QLatin1String("ok")) {
            result.state = DatabaseFileCheck::State::Sound;
        } else {
            result.state = DatabaseFileCheck::State::Damaged;
            result.detail = answer;
        }
    } catch (const std::exception &error) {
        // Opening, reading the version and the check itself can all throw. Only an error that
        // speaks of the contents makes the file Damaged; a busy file, for example, becomes
        // Unchecked.
        result.state = isDamageError(error) ? DatabaseFileCheck::State::Damaged
                                            : DatabaseFileCheck::State::Unchecked;
        result.detail = checkFailureText(error);
    }
    return result;
}

bool DatabaseFileChecks::isDamageError(const std::exception &error)
{
    int code = -1;
    if (const auto *sqlite = dynamic_cast<const SQLite::Exception *>(&error))
        code = sqlite->getErrorCode();
    else if (const auto *ours = dynamic_cast<const SqliteException *>(&error))
        code = ours->code();
    else
        return dynamic_cast<const DatabaseIntegrityException *>(&error) != nullptr;
    // Extended result codes keep the primary code in their low byte: 267, a corrupt virtual table,
    // becomes 11, which is SQLITE_CORRUPT. Without the mask such variants would pass as harmless.
    code &= 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

} // namespace korvane
