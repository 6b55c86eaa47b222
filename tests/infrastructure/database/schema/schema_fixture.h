#pragma once

#include "infrastructure/database/schema/database_schema.h"

#include "support/test_support.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <SQLiteCpp/VariadicBind.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace korvane::test {

// A legacy database file in a fresh folder, opened as the program opens it (WAL, foreign keys
// enforced) and given the whole schema.
class LegacySchemaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_db = open();
        DatabaseSchema::createAll(*m_db);
    }

    std::unique_ptr<SQLite::Database> open() const
    {
        auto db = std::make_unique<SQLite::Database>(m_dir.filePath("korvane_pos.db").toStdString(),
                                                     SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db->exec("PRAGMA journal_mode = WAL");
        db->exec("PRAGMA foreign_keys = ON");
        return db;
    }

    SQLite::Database &db() { return *m_db; }

    template<typename... Args>
    int exec(const std::string &sql, const Args &...args)
    {
        SQLite::Statement statement(db(), sql);
        SQLite::bind(statement, args...);
        return statement.exec();
    }

    // The first column of the first row; throws when there is no row.
    template<typename... Args>
    SQLite::Column scalar(const std::string &sql, const Args &...args)
    {
        m_scalar = std::make_unique<SQLite::Statement>(db(), sql);
        SQLite::bind(*m_scalar, args...);
        if (!m_scalar->executeStep())
            throw std::runtime_error("no row: " + sql);
        return m_scalar->getColumn(0);
    }

    // The first row with every column as SQLite's text of it (NULL as "<null>"); empty when there
    // is no row.
    template<typename... Args>
    std::vector<std::string> rowText(const std::string &sql, const Args &...args)
    {
        SQLite::Statement statement(db(), sql);
        SQLite::bind(statement, args...);
        std::vector<std::string> row;
        if (statement.executeStep()) {
            for (int i = 0; i < statement.getColumnCount(); ++i) {
                const SQLite::Column column = statement.getColumn(i);
                row.push_back(column.isNull() ? "<null>" : column.getString());
            }
        }
        return row;
    }

    // The SQLite message of a statement expected to fail; empty when it succeeded.
    template<typename... Args>
    std::string failure(const std::string &sql, const Args &...args)
    {
        try {
            exec(sql, args...);
        } catch (const SQLite::Exception &error) {
            return error.what();
        }
        return {};
    }

    bool hasObject(const std::string &type, const std::string &name)
    {
        return scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = ? AND name = ?", type, name)
                       .getInt()
                == 1;
    }

    TempDir m_dir;

private:
    std::unique_ptr<SQLite::Database> m_db;
    std::unique_ptr<SQLite::Statement> m_scalar;
};

} // namespace korvane::test
