#include "platform/clock/clock.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/prefs/json_file_preferences.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <limits>
#include <vector>

namespace korvane {
namespace {

class JsonFilePreferencesTest : public ::testing::Test
{
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("shared_preferences.json")); }
    QStringList entries() const
    {
        return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    test::TempDir m_dir;
};

TEST_F(JsonFilePreferencesTest, EveryTypeSurvivesAReopenAsItsOwnJsonType)
{
    const QString turkish = QStringLiteral("Şişli Çağlayan Öğütücü İğne ılık — ₺1.250,00");
    const QStringList list { turkish, QString(), QStringLiteral("ikinci") };
    {
        JsonFilePreferences prefs(path());
        prefs.setString(QStringLiteral("business_name"), turkish);
        prefs.setInt(QStringLiteral("max_int"), std::numeric_limits<qint64>::max());
        prefs.setInt(QStringLiteral("min_int"), std::numeric_limits<qint64>::min());
        prefs.setDouble(QStringLiteral("ratio"), 0.1);
        prefs.setDouble(QStringLiteral("whole_real"), 10.0);
        prefs.setBool(QStringLiteral("flag"), false);
        prefs.setStringList(QStringLiteral("names"), list);
        prefs.setStringList(QStringLiteral("empty_list"), {});
        prefs.setString(QStringLiteral("gone"), QStringLiteral("x"));
        prefs.remove(QStringLiteral("gone"));
    }

    JsonFilePreferences reopened(path());
    EXPECT_EQ(reopened.getString(QStringLiteral("business_name")), turkish);
    EXPECT_EQ(reopened.getInt(QStringLiteral("max_int")), std::numeric_limits<qint64>::max());
    EXPECT_EQ(reopened.getInt(QStringLiteral("min_int")), std::numeric_limits<qint64>::min());
    EXPECT_EQ(reopened.getDouble(QStringLiteral("ratio")), 0.1);
    EXPECT_EQ(reopened.getDouble(QStringLiteral("whole_real")), 10.0);
    EXPECT_EQ(reopened.getBool(QStringLiteral("flag")), false);
    EXPECT_EQ(reopened.getStringList(QStringLiteral("names")), list);
    EXPECT_EQ(reopened.getStringList(QStringLiteral("empty_list")), QStringList());
    EXPECT_FALSE(reopened.containsKey(QStringLiteral("gone")));
    EXPECT_EQ(reopened.keys(),
              (QStringList { "business_name",
                             "max_int",
                             "min_int",
                             "ratio",
                             "whole_real",
                             "flag",
                             "names",
                             "empty_list" }));

    // On disk each value keeps its JSON type: a real stays a real even when it is whole.
    const Json disk = Json::parse(test::readFile(path()).toStdString());
    EXPECT_TRUE(disk["max_int"].is_number_integer());
    EXPECT_TRUE(disk["whole_real"].is_number_float());
    EXPECT_TRUE(disk["flag"].is_boolean());
    EXPECT_TRUE(disk["names"].is_array());
    EXPECT_EQ(disk["business_name"].get<std::string>(), turkish.toStdString());
}

TEST_F(JsonFilePreferencesTest, ReadingAsAnotherTypeGivesNothing)
{
    ASSERT_TRUE(test::writeFile(path(),
                                R"({"text":"12","int":7,"real":7.5,"whole_real":2.0,"bool":true,)"
                                R"("list":["a"],"mixed_list":["a",1],"null":null,"object":{"a":1},)"
                                R"("huge":18446744073709551615})"));
    JsonFilePreferences prefs(path());

    struct Case
    {
        const char *key;
        bool asString, asInt, asDouble, asBool, asList;
    };
    const Case cases[] = {
        { "text", true, false, false, false, false },
        { "int", false, true, true, false, false }, // an integer reads as a real too
        { "real", false, false, true, false, false },
        { "whole_real", false, false, true, false, false }, // a real never reads as an integer
        { "bool", false, false, false, true, false },
        { "list", false, false, false, false, true },
        { "mixed_list", false, false, false, false, false },
        { "null", false, false, false, false, false },
        { "object", false, false, false, false, false },
        { "huge", false, false, true, false, false }, // beyond qint64
        { "absent", false, false, false, false, false },
    };
    for (const Case &c : cases) {
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(prefs.getString(key).has_value(), c.asString) << c.key;
        EXPECT_EQ(prefs.getInt(key).has_value(), c.asInt) << c.key;
        EXPECT_EQ(prefs.getDouble(key).has_value(), c.asDouble) << c.key;
        EXPECT_EQ(prefs.getBool(key).has_value(), c.asBool) << c.key;
        EXPECT_EQ(prefs.getStringList(key).has_value(), c.asList) << c.key;
    }
    EXPECT_EQ(prefs.getDouble(QStringLiteral("int")), 7.0);
    // Values of kinds the store does not write are kept when the file is rewritten.
    prefs.setBool(QStringLiteral("bool"), false);
    EXPECT_TRUE(JsonFilePreferences(path()).containsKey(QStringLiteral("object")));
}

TEST_F(JsonFilePreferencesTest, EveryChangeReplacesTheFileWholeAndLeavesNoTemporaryFile)
{
    JsonFilePreferences prefs(path());
    prefs.setString(QStringLiteral("step"), QStringLiteral("one"));
    const QByteArray first = test::readFile(path());

    // A reader that opened the file before the change still sees the complete old file: the new
    // one replaced it by rename instead of being written into it.
    QFile earlier(path());
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    prefs.setString(QStringLiteral("step"), QStringLiteral("two"));
    prefs.setInt(QStringLiteral("count"), 3);
    EXPECT_EQ(earlier.readAll(), first);

    EXPECT_EQ(JsonFilePreferences(path()).getString(QStringLiteral("step")), QStringLiteral("two"));
    EXPECT_EQ(entries(), QStringList { QStringLiteral("shared_preferences.json") });

    prefs.clear();
    EXPECT_EQ(test::readFile(path()), QByteArray("{}"));
}

// The file is written from the texts it kept of the keys that did not change: after every kind
// of change it must still read back as what was set, in the bytes of the whole store dumped at
// once.
TEST_F(JsonFilePreferencesTest, TheFileIsTheWholeStoreDumpedAfterEveryChange)
{
    JsonFilePreferences prefs(path());
    const QString escaped = QStringLiteral("\"tırnak\" \\ \n\t\x01 ₺ 😀 {\"a\":[1,2]}");
    const std::vector<std::pair<const char *, std::function<void()>>> steps = {
        { "texts",
          [&] {
              prefs.setString(QStringLiteral("plain"), QStringLiteral("bir"));
              prefs.setString(QStringLiteral("escaped"), escaped);
          } },
        { "numbers",
          [&] {
              prefs.setInt(QStringLiteral("count"), -3);
              prefs.setDouble(QStringLiteral("real"), 1.0);
              prefs.setBool(QStringLiteral("flag"), true);
          } },
        { "a list",
          [&] {
              prefs.setStringList(QStringLiteral("list"), { escaped, QString() });
          } },
        { "one text changed",
          [&] {
              prefs.setString(QStringLiteral("plain"), QStringLiteral("iki"));
          } },
        { "a text back as it was",
          [&] {
              prefs.setString(QStringLiteral("plain"), QStringLiteral("bir"));
          } },
        { "a text that becomes a number",
          [&] {
              prefs.setInt(QStringLiteral("escaped"), 7);
          } },
        { "and a text again",
          [&] {
              prefs.setString(QStringLiteral("escaped"), escaped);
          } },
        { "a batch",
          [&] {
              PreferencesBatch batch;
              batch.setString(QStringLiteral("plain"), escaped + escaped)
                      .remove(QStringLiteral("count"))
                      .setString(QStringLiteral("new"), QStringLiteral("üç"));
              prefs.apply(batch);
          } },
        { "a removal",
          [&] {
              prefs.remove(QStringLiteral("escaped"));
          } },
    };
    for (const auto &[what, step] : steps) {
        SCOPED_TRACE(what);
        step();
        const QByteArray bytes = test::readFile(path());
        const Json stored = Json::parse(bytes.begin(), bytes.end());
        EXPECT_EQ(QByteArray::fromStdString(
                          stored.dump(-1, ' ', false, Json::error_handler_t::replace)),
                  bytes);
        const JsonFilePreferences reopened(path());
        EXPECT_EQ(reopened.keys(), prefs.keys());
        for (const QString &key : prefs.keys()) {
            EXPECT_EQ(reopened.getString(key), prefs.getString(key)) << key.toStdString();
            EXPECT_EQ(reopened.getStringList(key), prefs.getStringList(key)) << key.toStdString();
            EXPECT_EQ(reopened.getInt(key), prefs.getInt(key)) << key.toStdString();
            EXPECT_EQ(reopened.getDouble(key), prefs.getDouble(key)) << key.toStdString();
            EXPECT_EQ(reopened.getBool(key), prefs.getBool(key)) << key.toStdString();
        }
    }
    EXPECT_EQ(JsonFilePreferences(path()).getString(QStringLiteral("plain")), escaped + escaped);
}

TEST_F(JsonFilePreferencesTest, AnUnreadableFileOpensEmptyAndIsKeptAsideBeforeTheFirstWrite)
{
    auto clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 1, 15), QTime(12, 0, 5, 7)));
    ScopedClock scope(clock);
    const QByteArray contents[] = { "{\"half\": \"writ", "", "[1,2]", "\"text\"" };
    for (const QByteArray &bad : contents) {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        ASSERT_TRUE(test::writeFile(path(), bad));

        JsonFilePreferences prefs(path());
        EXPECT_TRUE(prefs.keys().isEmpty()) << bad.constData();
        // Only reading leaves the file alone.
        EXPECT_EQ(test::readFile(path()), bad);

        prefs.setString(QStringLiteral("device_id"), QStringLiteral("abc"));
        const QString aside = QStringLiteral("shared_preferences.json.corrupt-20260115-120005-007");
        EXPECT_EQ(entries(), (QStringList { QStringLiteral("shared_preferences.json"), aside }))
                << bad.constData();
        EXPECT_EQ(test::readFile(m_dir.filePath(aside)), bad);
        EXPECT_EQ(JsonFilePreferences(path()).getString(QStringLiteral("device_id")),
                  QStringLiteral("abc"));

        // Set aside once only: later writes just replace the new file.
        prefs.setInt(QStringLiteral("n"), 1);
        EXPECT_EQ(entries().size(), 2);
    }
}

TEST_F(JsonFilePreferencesTest, AWriteThatFailsThrowsAndKeepsThePreviousValue)
{
    // The folder of the file is a plain file, so nothing can be written there.
    const QString blocker = m_dir.filePath(QStringLiteral("not_a_folder"));
    ASSERT_TRUE(test::writeFile(blocker, "x"));
    JsonFilePreferences prefs(blocker + QStringLiteral("/shared_preferences.json"));

    EXPECT_THROW(prefs.setString(QStringLiteral("token"), QStringLiteral("t")),
                 PreferencesWriteError);
    EXPECT_FALSE(prefs.containsKey(QStringLiteral("token")));
}

TEST(Preferences, ProcessWideStoreIsInMemoryUntilOneIsInstalled)
{
    auto file = std::make_shared<InMemoryPreferences>();
    {
        ScopedPreferences scope(file);
        Preferences::instance().setBool(QStringLiteral("seen"), true);
        EXPECT_EQ(file->getBool(QStringLiteral("seen")), true);
    }
    EXPECT_NE(&Preferences::instance(), file.get());
    Preferences::setInstance(nullptr);
    EXPECT_FALSE(Preferences::instance().containsKey(QStringLiteral("seen")));
}

} // namespace
} // namespace korvane
