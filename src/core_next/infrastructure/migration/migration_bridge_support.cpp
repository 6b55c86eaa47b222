#include "core_next/infrastructure/migration/migration_bridge_support.h"

#include "platform/clock/clock.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace korvane::core_next::migration {

namespace {

std::string supportUtf8(const QString &text)
{
    return text.toStdString();
}

QString supportKindName(const Json &value)
{
    return QString::fromUtf8(value.type_name());
}

} // namespace

QString CustomerDiscrepancy::toString() const
{
    return QStringLiteral("CustomerDiscrepancy(ID: %1, Yetkili: %2, BayatMinor: %3, Fark: %4)")
            .arg(customerId)
            .arg(authoritativeCents)
            .arg(staleMinorCents)
            .arg(differenceCents);
}

void reportProgress(const MigrationProgressSink &sink,
                    const QString &stage,
                    const QString &detail,
                    double fraction)
{
    if (sink)
        sink(stage, detail, std::clamp(fraction, 0.0, 1.0));
}

MigrationStateError::MigrationStateError(const QString &message)
    : std::runtime_error(supportUtf8(message))
{ }

MigrationTypeError::MigrationTypeError(const QString &message)
    : std::runtime_error(supportUtf8(message))
{ }

bool legacyTableExists(SQLite::Database &db, const QString &table, bool acceptView)
{
    SQLite::Statement statement(
            db,
            acceptView ? "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') AND name = ?"
                       : "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?");
    statement.bind(1, supportUtf8(table));
    return statement.executeStep();
}

QSet<QString> getTableColumns(SQLite::Database &db, const QString &table)
{
    QSet<QString> columns;
    SQLite::Statement statement(
            db, supportUtf8(QStringLiteral("PRAGMA table_info(%1)").arg(sql::checkedIdentifier(table))));
    while (statement.executeStep())
        columns.insert(QString::fromUtf8(statement.getColumn("name").getText()));
    return columns;
}

void forEachLegacyRow(SQLite::Database &db,
                      const QString &sqlText,
                      const SqlArgs &args,
                      const std::function<void(const Row &row)> &read)
{
    SQLite::Statement statement(db, supportUtf8(sqlText));
    sql::bindAll(statement, args);
    while (statement.executeStep())
        read(sql::readRow(statement));
}

const Json *firstPresent(const Row &row, ColumnList columns)
{
    for (const char *column : columns) {
        const auto found = row.find(column);
        if (found != row.end() && !found->is_null())
            return &*found;
    }
    return nullptr;
}

std::optional<QString> textOf(const Row &row, ColumnList columns)
{
    const Json *value = firstPresent(row, columns);
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return value->get<QString>();
    if (value->is_number_integer() || value->is_number_unsigned())
        return QString::number(value->get<qint64>());
    if (value->is_number_float())
        return QString::number(value->get<double>(), 'g', 17);
    if (value->is_boolean())
        return value->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    // A blob: its bytes as UTF-8, the way SQLite casts one to text.
    const auto &bytes = value->get_binary();
    return QString::fromUtf8(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

QString textOr(const Row &row, ColumnList columns, const QString &fallback)
{
    return textOf(row, columns).value_or(fallback);
}

std::optional<double> realOf(const Row &row, ColumnList columns)
{
    const Json *value = firstPresent(row, columns);
    if (!value)
        return std::nullopt;
    if (value->is_number())
        return value->get<double>();
    throw MigrationTypeError(QStringLiteral("type '%1' is not a subtype of type 'num' (column %2)")
                                     .arg(supportKindName(*value), QString::fromUtf8(*columns.begin())));
}

std::optional<qint64> truncatedIntOf(const Row &row, ColumnList columns)
{
    const Json *value = firstPresent(row, columns);
    if (!value)
        return std::nullopt;
    if (value->is_number_integer() || value->is_number_unsigned())
        return value->get<qint64>();
    if (value->is_number_float())
        return qint64(std::trunc(value->get<double>()));
    throw MigrationTypeError(QStringLiteral("type '%1' is not a subtype of type 'num' (column %2)")
                                     .arg(supportKindName(*value), QString::fromUtf8(*columns.begin())));
}

std::optional<qint64> strictIntOf(const Row &row, ColumnList columns)
{
    const Json *value = firstPresent(row, columns);
    if (!value)
        return std::nullopt;
    if (value->is_number_integer() || value->is_number_unsigned())
        return value->get<qint64>();
    throw MigrationTypeError(QStringLiteral("type '%1' is not a subtype of type 'int' (column %2)")
                                     .arg(supportKindName(*value), QString::fromUtf8(*columns.begin())));
}

double copiedLineQuantity(double legacyQuantity, bool byWeight)
{
    return byWeight ? double(std::llround(legacyQuantity * 1000.0)) : legacyQuantity;
}

qint64 liraToCents(double lira)
{
    // std::llround rounds halves away from zero; the product is taken in double precision first,
    // so 1.005 lira (100.4999… kuruş) stays 100.
    return qint64(std::llround(lira * 100.0));
}

ResolvedAmount resolveAmount(std::optional<double> amount, std::optional<double> minorAmount)
{
    const double lira = amount.value_or(0.0);
    const qint64 fromLira = liraToCents(lira);
    if (minorAmount) {
        const qint64 minor = qint64(std::trunc(*minorAmount));
        // An agreeing kuruş column is the lira amount rounded: the lira keeps its fraction.
        if (fromLira == 0 && minor != 0)
            return { double(minor), minor };
    }
    return { lira * 100.0, fromLira };
}

ResolvedAmount resolveAmount(const Row &row, ColumnList amountColumns, ColumnList minorColumns)
{
    return resolveAmount(realOf(row, amountColumns), realOf(row, minorColumns));
}

qint64 resolveAmountCents(std::optional<double> amount, std::optional<double> minorAmount)
{
    return resolveAmount(amount, minorAmount).cents;
}

qint64 resolveAmountCents(const Row &row, ColumnList amountColumns, ColumnList minorColumns)
{
    return resolveAmount(row, amountColumns, minorColumns).cents;
}

bool roundsToCents(double exactCents, qint64 cents)
{
    // Far above the error of summing a shop's ledger in doubles, far below a kuruş.
    constexpr double kSummingError = 1e-4;
    return std::fabs(exactCents - double(cents)) <= 0.5 + kSummingError;
}

std::optional<qint64> legacyTimeMs(const Json *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_number_integer() || value->is_number_unsigned())
        return value->get<qint64>();
    if (!value->is_string())
        return std::nullopt;
    const QString text = value->get<QString>().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Qt::ISODateWithMs reads an optional fraction and an optional zone ("Z", "+03:00"); without
    // a zone the time is local, as the legacy program wrote it. A space between date and time is
    // what SQLite's own datetime() writes.
    QString normalised = text;
    if (normalised.size() > 10 && normalised.at(10) == QLatin1Char(' '))
        normalised[10] = QLatin1Char('T');
    QDateTime parsed = QDateTime::fromString(normalised, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        // More than three fraction digits (microseconds) are cut to milliseconds.
        static const QRegularExpression longFraction(QStringLiteral("(\\.\\d{3})\\d+"));
        normalised.replace(longFraction, QStringLiteral("\\1"));
        parsed = QDateTime::fromString(normalised, Qt::ISODateWithMs);
    }
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toMSecsSinceEpoch();
}

qint64 legacyTimeMs(const Row &row, ColumnList columns, qint64 fallback)
{
    return legacyTimeMs(firstPresent(row, columns)).value_or(fallback);
}

qint64 nowMs()
{
    return Clock::instance().nowMs();
}

BatchedWriter::BatchedWriter(SQLite::Database &target,
                             const QString &table,
                             const QStringList &columns,
                             Mode mode,
                             const QString &conflictColumn,
                             bool autoFlush,
                             int batchSize)
    : m_target(target)
    , m_table(table)
    , m_columnCount(int(columns.size()))
    , m_autoFlush(autoFlush)
    , m_batchSize(std::max(1, batchSize))
{
    QStringList names;
    QStringList marks;
    QStringList updates;
    for (const QString &column : columns) {
        names << sql::checkedIdentifier(column);
        marks << QStringLiteral("?");
        if (column != conflictColumn)
            updates << QStringLiteral("%1 = excluded.%1").arg(column);
    }
    QString text = mode == Mode::insertOrIgnore
            ? QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)")
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)");
    text = text.arg(sql::checkedIdentifier(table), names.join(QStringLiteral(", ")),
                    marks.join(QStringLiteral(", ")));
    if (mode == Mode::upsert) {
        text += updates.isEmpty()
                ? QStringLiteral(" ON CONFLICT (%1) DO NOTHING").arg(sql::checkedIdentifier(conflictColumn))
                : QStringLiteral(" ON CONFLICT (%1) DO UPDATE SET %2")
                          .arg(sql::checkedIdentifier(conflictColumn), updates.join(QStringLiteral(", ")));
    }
    m_sql = supportUtf8(text);
    m_pending.reserve(size_t(m_batchSize));
}

BatchedWriter::~BatchedWriter() = default;

void BatchedWriter::add(SqlArgs values)
{
    if (int(values.size()) != m_columnCount)
        throw std::logic_error("BatchedWriter: value count differs from the column count");
    m_pending.push_back(std::move(values));
    if (m_autoFlush && full())
        flush();
}

void BatchedWriter::flush()
{
    if (m_pending.empty())
        return;
    if (!m_statement)
        m_statement = std::make_unique<SQLite::Statement>(m_target, m_sql);
    for (const SqlArgs &values : m_pending) {
        m_statement->reset();
        m_statement->clearBindings();
        sql::bindAll(*m_statement, values);
        m_changed += m_statement->exec();
    }
    m_statement->reset();
    m_pending.clear();
}

void writeTargetRow(SQLite::Database &target,
                    const QString &table,
                    const QStringList &columns,
                    const SqlArgs &values,
                    bool replace)
{
    QStringList names;
    QStringList marks;
    for (const QString &column : columns) {
        names << sql::checkedIdentifier(column);
        marks << QStringLiteral("?");
    }
    SQLite::Statement statement(
            target,
            supportUtf8(QStringLiteral("INSERT OR %1 INTO %2 (%3) VALUES (%4)")
                                .arg(replace ? QStringLiteral("REPLACE") : QStringLiteral("IGNORE"),
                                     sql::checkedIdentifier(table),
                                     names.join(QStringLiteral(", ")),
                                     marks.join(QStringLiteral(", ")))));
    sql::bindAll(statement, values);
    statement.exec();
}

} // namespace korvane::core_next::migration
