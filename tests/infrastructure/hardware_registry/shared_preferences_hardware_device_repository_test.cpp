/*
 * Checks that the device repository keeps its whole list as one text value in the preferences, in
 * a stable order, and refuses to touch a value it cannot read. The repository and the test share
 * one preferences object, so a test can put a raw text under the registry key and compare it again
 * after a call. A second repository over the same path shows what actually reached the file.
 */
#include "infrastructure/repositories/shared_preferences_hardware_device_repository.h"

#include "platform/prefs/json_file_preferences.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

HardwareDevice storedScale(const char *id)
{
    HardwareDevice device;
    device.id = QString::fromUtf8(id);
    device.name = QString::fromUtf8(id);
    device.type = HardwareDeviceType::scale;
    device.connectionType = HardwareConnectionType::tcp;
    return device;
}

class SharedPreferencesHardwareDeviceRepositoryTest : public ::testing::Test
{
protected:
    QStringList ids()
    {
        QStringList found;
        for (const HardwareDevice &device : repo.getAll())
            found << device.id;
        return found;
    }

    // Declaration order matters: path is built from dir, prefs from path, and repo from prefs.
    test::TempDir dir;
    QString path = dir.filePath("prefs.json");
    std::shared_ptr<JsonFilePreferences> prefs = std::make_shared<JsonFilePreferences>(path);
    SharedPreferencesHardwareDeviceRepository repo { prefs };
};

TEST_F(SharedPreferencesHardwareDeviceRepositoryTest, SaveKeepsPlacesAndRemoveKeepsTheRest)
{
    EXPECT_TRUE(repo.getAll().isEmpty());
    // A key that is present but holds an empty string reads as an empty list, not as a format
    // error.
    prefs->setString(SharedPreferencesHardwareDeviceRepository::registryKey(), QString());
    EXPECT_TRUE(repo.getAll().isEmpty());

    repo.save(storedScale("a"));
    repo.save(storedScale("b"));
    repo.save(storedScale("c"));
    HardwareDevice renamed = storedScale("a");
    renamed.name = QStringLiteral("Yeni");
    // Saving a known id replaces that device where it stands, so "a" stays first instead of moving
    // behind "c".
    repo.save(renamed);
    EXPECT_EQ(ids(), (QStringList { "a", "b", "c" }));

    // The text itself is compared, so removing an unknown id may not even reformat the stored
    // list.
    const QString before = *prefs->getString(SharedPreferencesHardwareDeviceRepository::registryKey());
    repo.remove(QStringLiteral("unknown"));
    EXPECT_EQ(*prefs->getString(SharedPreferencesHardwareDeviceRepository::registryKey()), before);
    repo.remove(QStringLiteral("b"));

    // What a new start reads from the file.
    SharedPreferencesHardwareDeviceRepository reopened(std::make_shared<JsonFilePreferences>(path));
    const auto devices = reopened.getAll();
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices.at(0).name, "Yeni");
    EXPECT_EQ(devices.at(1).id, "c");
}

TEST_F(SharedPreferencesHardwareDeviceRepositoryTest, AnUnreadableListFailsEveryCallAndIsNotOverwritten)
{
    // Four kinds of damage: text that does not parse, an object instead of an array, an array item
    // that is no object, and a device with an id but no other field.
    for (const char *text : { "{not json", "{}", "[1]", R"([{"id":"a"}])" }) {
        prefs->setString(SharedPreferencesHardwareDeviceRepository::registryKey(),
                         QString::fromUtf8(text));
        EXPECT_THROW(repo.getAll(), HardwareDeviceFormatError) << text;
        EXPECT_THROW(repo.save(storedScale("x")), HardwareDeviceFormatError) << text;
        EXPECT_THROW(repo.remove(QStringLiteral("a")), HardwareDeviceFormatError) << text;
        // Even save, which normally writes a new list, must leave the damaged text as it was.
        EXPECT_EQ(*prefs->getString(SharedPreferencesHardwareDeviceRepository::registryKey()),
                  QString::fromUtf8(text));
    }
}

} // namespace
} // namespace korvane
