#include "infrastructure/sync_v4/sync_db_executor.h"

#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/database/schema/database_schema.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QSet>

namespace korvane {
namespace {

// The gateway's operations behind the executor interface.
class GatewayExecutor final : public DbExecutor
{
public:
    explicit GatewayExecutor(DbGateway &gateway)
        : m_gateway(gateway)
    { }

    Rows query(const QString &table, const QueryOptions &options) override
    {
        return m_gateway.query(table, options);
    }
    Rows rawQuery(const QString &sql, const SqlArgs &args) override
    {
        return m_gateway.rawQuery(sql, args);
    }
    void rawQueryEach(const QString &sql, const SqlArgs &args, const RowReader &read) override
    {
        m_gateway.rawQueryEach(sql, args, read);
    }
    qint64 insert(const QString &table, const Json &values, ConflictAlgorithm conflict) override
    {
        return m_gateway.insert(table, values, conflict);
    }
    int update(const QString &table,
               const Json &values,
               const QString &where,
               const SqlArgs &whereArgs) override
    {
        return m_gateway.update(table, values, where, whereArgs);
    }
    int delete_(const QString &table, const QString &where, const SqlArgs &whereArgs) override
    {
        return m_gateway.delete_(table, where, whereArgs);
    }
    qint64 rawInsert(const QString &sql, const SqlArgs &args) override
    {
        return m_gateway.rawInsert(sql, args);
    }
    int rawUpdate(const QString &sql, const SqlArgs &args) override
    {
        return m_gateway.rawUpdate(sql, args);
    }
    int rawDelete(const QString &sql, const SqlArgs &args) override
    {
        return m_gateway.rawDelete(sql, args);
    }
    void execute(const QString &sql) override { m_gateway.execute(sql); }

private:
    DbGateway &m_gateway;
};

// The checks that have passed, as "name|database"; it lives for the process and only grows.
QSet<QString> &passedChecks()
{
    static QSet<QString> checks;
    return checks;
}

} // namespace

SyncDbExecutor::SyncDbExecutor(DbGateway &gateway)
    : m_executor(std::make_unique<GatewayExecutor>(gateway))
    , m_databaseKey([&gateway] { return QString::fromStdString(gateway.connection().getFilename()); })
{ }

SyncDbExecutor::SyncDbExecutor(SQLite::Database &database)
    // The connection's own statements, without the gateway's queue or lock check.
    : m_executor(std::make_unique<TransactionExecutorImpl>(database))
    , m_databaseKey([&database] { return QString::fromStdString(database.getFilename()); })
{ }

SyncDbExecutor::~SyncDbExecutor() = default;

void SyncDbExecutor::ensureOnce(const char *name,
                                const std::function<void(DbExecutor &)> &check) const
{
    const QString key = QString::fromLatin1(name) + QLatin1Char('|') + m_databaseKey();
    if (passedChecks().contains(key))
        return;
    check(*m_executor);
    passedChecks().insert(key);
}

void createSchemaObjects(DbExecutor &executor, std::initializer_list<std::string_view> names)
{
    for (const std::string_view name : names) {
        const std::string_view sql = DatabaseSchema::createStatement(name);
        executor.execute(QString::fromUtf8(sql.data(), qsizetype(sql.size())));
    }
}

} // namespace korvane
