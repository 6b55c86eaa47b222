#include "config/device_manager.h"

#include "platform/prefs/preferences.h"
#include "support/test_support.h"

#include <QRegularExpression>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// A typed in-memory store that counts writes, so "nothing is written" can be checked.
class MemoryPreferences final : public Preferences
{
public:
    std::optional<QString> getString(const QString &key) const override
    {
        return typed<QString>(key);
    }
    std::optional<qint64> getInt(const QString &key) const override { return typed<qint64>(key); }
    std::optional<double> getDouble(const QString &key) const override
    {
        return typed<double>(key);
    }
    std::optional<bool> getBool(const QString &key) const override { return typed<bool>(key); }
    std::optional<QStringList> getStringList(const QString &key) const override
    {
        return typed<QStringList>(key);
    }

    void setString(const QString &key, const QString &value) override { put(key, value); }
    void setInt(const QString &key, qint64 value) override { put(key, value); }
    void setDouble(const QString &key, double value) override { put(key, value); }
    void setBool(const QString &key, bool value) override { put(key, value); }
    void setStringList(const QString &key, const QStringList &value) override { put(key, value); }

    bool containsKey(const QString &key) const override { return m_values.contains(key); }
    void remove(const QString &key) override
    {
        ++writes;
        m_values.remove(key);
    }
    QStringList keys() const override { return m_values.keys(); }
    void clear() override
    {
        ++writes;
        m_values.clear();
    }
    void apply(const PreferencesBatch &batch) override
    {
        ++writes;
        for (const auto &[key, value] : batch.changes()) {
            std::visit(
                    [&, &key = key](const auto &v) {
                        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>)
                            m_values.remove(key);
                        else
                            m_values.insert(key, QVariant::fromValue(v));
                    },
                    value);
        }
    }

    int writes = 0;

private:
    template<typename T>
    std::optional<T> typed(const QString &key) const
    {
        const auto it = m_values.constFind(key);
        if (it == m_values.cend() || it->metaType() != QMetaType::fromType<T>())
            return std::nullopt;
        return it->value<T>();
    }
    void put(const QString &key, QVariant value)
    {
        ++writes;
        m_values.insert(key, std::move(value));
    }

    QVariantMap m_values;
};

bool isUuidV4(const QString &id)
{
    static const QRegularExpression v4(QRegularExpression::anchoredPattern(
            QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    return v4.match(id).hasMatch();
}

const QString kGenerated = QStringLiteral("<generated>");

TEST(DeviceManager, ResolvesAndMigratesTheStoredId)
{
    const struct
    {
        const char *name;
        QList<std::pair<QString, QString>> stored;
        QString expected; // kGenerated: a fresh UUID v4
    } cases[] = {
        { "older key, trimmed",
          { { "bristamol_device_id", "  old-bristamol-id \t" } },
          "old-bristamol-id" },
        { "blank first older key wins over a later one",
          { { "device_uuid", "   " }, { "sync_v4_device_id", "sync-id" } },
          kGenerated },
        { "older keys in order",
          { { "sync_v4_device_id", "c" }, { "bristamol_device_id", "b" }, { "device_uuid", "a" } },
          "a" },
        { "blank current key resolves again",
          { { "korvane_device_id", " " }, { "device_uuid", "a" } },
          "a" },
        { "empty store", {}, kGenerated },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPreferences prefs;
        for (const auto &[key, value] : c.stored)
            prefs.setString(key, value);

        const QString id = DeviceManager(prefs).getDeviceId();
        if (c.expected == kGenerated)
            EXPECT_TRUE(isUuidV4(id)) << id;
        else
            EXPECT_EQ(id, c.expected);
        EXPECT_EQ(prefs.getString(QStringLiteral("korvane_device_id")), id);
        EXPECT_EQ(prefs.keys(), QStringList { QStringLiteral("korvane_device_id") });
    }
}

TEST(DeviceManager, StoredIdIsReturnedWithoutWriting)
{
    MemoryPreferences prefs;
    const QString first = DeviceManager::resolveDeviceId(prefs);
    prefs.setString(QStringLiteral("device_uuid"), QStringLiteral("stale"));
    prefs.writes = 0;

    DeviceManager manager(prefs);
    EXPECT_EQ(manager.getDeviceId(), first);
    EXPECT_EQ(manager.getDeviceId(), first);
    EXPECT_EQ(prefs.writes, 0);
    // The current key decides: an older key that appears later is not consulted.
    EXPECT_TRUE(prefs.containsKey(QStringLiteral("device_uuid")));
}

TEST(DeviceManager, CurrentIdIsTrimmed)
{
    MemoryPreferences prefs;
    prefs.setString(QStringLiteral("korvane_device_id"), QStringLiteral(" id-1 "));
    prefs.writes = 0;
    EXPECT_EQ(DeviceManager::resolveDeviceId(prefs), QStringLiteral("id-1"));
    EXPECT_EQ(prefs.writes, 0);
}

} // namespace
} // namespace korvane
