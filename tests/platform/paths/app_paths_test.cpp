#include "platform/paths/app_paths.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace korvane {
namespace {

// Sets environment variables for one test and puts the previous values back.
class ScopedEnvironment
{
public:
    ~ScopedEnvironment()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }
    void set(const char *name, const QString &value)
    {
        save(name);
        qputenv(name, value.toUtf8());
    }
    void unset(const char *name)
    {
        save(name);
        qunsetenv(name);
    }

private:
    void save(const char *name)
    {
        m_saved.emplace_back(QByteArray(name),
                             qEnvironmentVariableIsSet(name)
                                     ? std::optional<QByteArray>(qgetenv(name))
                                     : std::nullopt);
    }
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

TEST(AppPaths, KorvaneHomeRootsAllThreeFoldersAndCreatesThem)
{
    test::TempDir dir;
    ScopedEnvironment env;
    env.set("KORVANE_HOME", dir.filePath(QStringLiteral("home")));

    const QString home = QDir(dir.path()).absoluteFilePath(QStringLiteral("home"));
    const std::pair<QString, QString> cases[] = {
        { AppPaths::applicationSupport(), home + QStringLiteral("/support") },
        { AppPaths::documents(), home + QStringLiteral("/documents") },
        { AppPaths::temporary(), home + QStringLiteral("/tmp") },
    };
    for (const auto &[actual, expected] : cases) {
        EXPECT_EQ(actual, expected);
        EXPECT_TRUE(QFileInfo(actual).isDir()) << actual;
    }
    EXPECT_EQ(AppPaths::homeOverride(), home);
}

TEST(AppPaths, WithoutKorvaneHomeTheStandardFoldersAreUsed)
{
    test::TempDir dir;
    ScopedEnvironment env;
    // An empty value counts as unset.
    env.set("KORVANE_HOME", QString());
    const QString root = QDir(dir.path()).absolutePath();
    env.set("HOME", root);
    env.set("XDG_DATA_HOME", root + QStringLiteral("/data"));
    env.set("XDG_CONFIG_HOME", root + QStringLiteral("/config"));
    env.set("TMPDIR", root + QStringLiteral("/scratch"));
    QDir().mkpath(root + QStringLiteral("/scratch"));

    EXPECT_TRUE(AppPaths::homeOverride().isEmpty());
    const QString support = AppPaths::applicationSupport();
    EXPECT_TRUE(support.startsWith(root + QStringLiteral("/data/"))) << support;
    EXPECT_TRUE(QFileInfo(support).isDir());
    EXPECT_EQ(AppPaths::documents(), root + QStringLiteral("/Documents"));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Documents")).isDir());
    EXPECT_EQ(AppPaths::temporary(), root + QStringLiteral("/scratch"));
}

} // namespace
} // namespace korvane
