#include "infrastructure/database/schema/scoped_savepoint.h"
#include "platform/logging/log_categories.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace korvane::schema {

ScopedSavepoint::ScopedSavepoint(SQLite::Database &db, std::string name)
    : m_db(db)
    , m_name(std::move(name))
{
    m_db.exec("SAVEPOINT " + m_name);
}

ScopedSavepoint::~ScopedSavepoint()
{
    if (m_done)
        return;
    // A destructor must not throw; the rollback of a savepoint on a live connection only fails
    // when the connection itself is gone, and then there is nothing left to undo.
    try {
        m_db.exec("ROLLBACK TO " + m_name);
        m_db.exec("RELEASE " + m_name);
    } catch (...) {
        qCWarning(lcDatabase).noquote() << "Savepoint not rolled back:" << currentErrorText();
    }
}

void ScopedSavepoint::commit()
{
    m_db.exec("RELEASE " + m_name);
    m_done = true;
}

} // namespace korvane::schema
