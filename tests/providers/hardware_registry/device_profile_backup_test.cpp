/*
 * Checks how the device list is copied to the cloud and brought back, using a local double of the
 * service that records requests and can be told what to answer. Each save sends the whole list,
 * and a load that finds no devices asks for it back. Both depend on an activation id in the
 * preferences, so a test calls activate() before start() when it wants traffic. Results are read
 * from the recorded request bodies, from the list after a new start, or straight from the profile
 * service.
 */
#include "providers/hardware_registry/hardware_registry_fixture.h"

#include "support/cloud_double_process.h"

namespace korvane {
namespace {

using test::awaitTask;

// Workstations of one company against the loopback cloud service, signed in as its owner.
class DeviceProfileBackupTest : public test::HardwareRegistryTest
{
protected:
    void SetUp() override
    {
        // Stops here if the double did not come up, since the requests below would then fail for a
        // less obvious reason.
        ASSERT_TRUE(cloud.isRunning()) << cloud.errorString().toStdString();
        api = std::make_shared<ApiClient>(cloud.baseUrl());
        const Json registration = test::ownerRegistration("ayse@example.com", "Gizli-Parola-1",
                                                          "Çınar Market", "1111111111");
        // The company id is kept because the activation id is stored under it.
        companyId = awaitTask(api->post(QStringLiteral("/auth/register"), registration))
                            .json()["company_id"]
                            .get<QString>();
        Json login = Json::object();
        login["email"] = "ayse@example.com";
        login["password"] = "Gizli-Parola-1";
        api->setJwtToken(awaitTask(api->post(QStringLiteral("/auth/login"), login))
                                 .json()["access_token"]
                                 .get<QString>());
        // Starting the list is left to the tests, because what the first load does depends on
        // whether activate() ran before it.
        prefs->setBool(HardwareDevicesNotifier::migratedPreferenceKey(), true);
    }

    // The id lives in the preferences, so it has to be set again after they are cleared.
    void activate() { DeviceManager(*prefs).setDeviceActivationId(companyId, QStringLiteral("act-1")); }

    // The bodies of the profile calls the double received on `path`, oldest first.
    QList<Json> received(const QString &path)
    {
        Json query = Json::object();
        query["path"] = path;
        const Json answer
                = awaitTask(control->post(QStringLiteral("/__control/received"), query)).json();
        QList<Json> bodies;
        // The body arrives as text inside the control answer, so it is parsed a second time.
        for (const Json &request : answer["requests"])
            bodies << *json::parse(request["body"].get<std::string>());
        return bodies;
    }

    void scriptRestore(Json body)
    {
        // Fixes the answer to the restore call until the next script, so a test sets it just
        // before calling restore().
        Json args = Json::object();
        args["path"] = DeviceHardwareProfileService::kRestorePath;
        args["method"] = "POST";
        args["status"] = 200;
        args["body"] = std::move(body);
        awaitTask(control->post(QStringLiteral("/__control/script"), args));
    }

    test::CloudDoubleProcess cloud;
    // Talks to the double's own control paths, which lie outside the API base path, hence
    // origin(). Declared after cloud because its initializer needs it.
    std::shared_ptr<ApiClient> control = std::make_shared<ApiClient>(cloud.origin());
    QString companyId;
};

TEST_F(DeviceProfileBackupTest, EveryChangeBacksUpTheListWithoutItsSecrets)
{
    activate();
    auto devices = start();
    // Top-level keys are matched without regard to case, so "Password", "PIN" and "TOKEN" are left
    // out as well as "secret".
    awaitTask(devices->save(device("pos", HardwareDeviceType::paymentTerminal,
                                   HardwareConnectionType::tcp,
                                   Json { { "host", "10.0.0.3" }, { "Password", "p" }, { "PIN", "1234" },
                                          { "api_key", "k" }, { "TOKEN", "t" }, { "secret", "s" },
                                          { "apiKey", "k2" }, { "accessToken", "a" },
                                          { "nested", { { "pin", "kept" } } } })));
    awaitTask(devices->save(receiptPrinter("kasa")));

    const QList<Json> bodies = received(DeviceHardwareProfileService::kBackupPath);
    // One body for each save, and the last one holds both devices, not just the one that changed.
    ASSERT_EQ(bodies.size(), 2);
    const Json &last = bodies.last();
    EXPECT_EQ(last["device_activation_id"], "act-1");
    EXPECT_EQ(last["device_id"].get<QString>(), DeviceManager(*prefs).getDeviceId());
    ASSERT_EQ(last["profile"].size(), 2u);
    EXPECT_EQ(last["profile"][0]["id"], "kasa");
    const Json &terminal = last["profile"][1];
    // "isActive" was not in the saved configuration; saving the first device of its type added it.
    EXPECT_EQ(terminal["configuration"],
              Json::parse(R"({"host":"10.0.0.3","accessToken":"a","nested":{"pin":"kept"},
                              "isActive":true})"));
    EXPECT_EQ(terminal["type"], "paymentTerminal");
    EXPECT_EQ(terminal["status"], "unverified");
}

TEST_F(DeviceProfileBackupTest, AnEmptyWorkstationGetsItsDevicesBackFromTheCloud)
{
    activate();
    auto devices = start();
    awaitTask(devices->save(receiptPrinter("kasa")));
    awaitTask(devices->save(scale("terazi", "10.0.0.5")));
    // Read before the preferences are cleared, because the id is stored in them.
    const QString deviceId = DeviceManager(*prefs).getDeviceId();

    // The same workstation set up again: no devices, no settings, only its identity.
    gateway.rawUpdate(QStringLiteral("DELETE FROM printer_routes"));
    gateway.rawUpdate(QStringLiteral("DELETE FROM printer_devices"));
    // Takes the import flag with it, so the next load could import as well as restore, and the
    // check at the end can tell which it did.
    prefs->clear();
    prefs->setString(DeviceManager::deviceIdKey(), deviceId);
    activate();
    start();

    EXPECT_EQ(listedIds(), (QStringList { "kasa", "terazi" }));
    EXPECT_EQ(routedTo(PrintDocumentKind::receipt), "kasa");
    // The restored scale also reaches the older settings, as a saved one does.
    EXPECT_EQ(legacy().scaleHost, "10.0.0.5");
    // Restored devices take the place of the import: it stays due for a later empty start.
    EXPECT_FALSE(prefs->getBool(HardwareDevicesNotifier::migratedPreferenceKey()));
}

TEST_F(DeviceProfileBackupTest, WithoutAnActivationIdNothingIsSent)
{
    auto devices = start();
    awaitTask(devices->save(scale("terazi", "10.0.0.5")));
    const auto restored = awaitTask(box->read(deviceHardwareProfileServiceProvider)->restore());
    EXPECT_TRUE(restored.isEmpty());
    EXPECT_TRUE(received(DeviceHardwareProfileService::kBackupPath).isEmpty());
    // Covers both the direct call above and the first load, which found an empty list and still
    // sent nothing.
    EXPECT_TRUE(received(DeviceHardwareProfileService::kRestorePath).isEmpty());
}

TEST_F(DeviceProfileBackupTest, RestoreReadsOnlyObjectsOfAListedProfile)
{
    activate();
    start();
    const auto service = box->read(deviceHardwareProfileServiceProvider);
    const Json scaleRecord = scale("terazi", "10.0.0.5").toJson();
    // A profile that is an object or is absent counts as empty, and in the mixed list the number
    // and the text are skipped, leaving one device.
    const std::vector<std::pair<Json, qsizetype>> cases = {
        { Json::parse(R"({"profile":{}})"), 0 },
        { Json::parse(R"({"other":[]})"), 0 },
        { Json { { "profile", Json::array({ 1, scaleRecord, "x" }) } }, 1 },
    };
    for (const auto &[answer, expected] : cases) {
        scriptRestore(answer);
        EXPECT_EQ(awaitTask(service->restore()).size(), expected) << answer.dump();
    }
    // Skipping stops at entries that are not objects: an object that lacks the device fields fails
    // the whole restore.
    scriptRestore(Json { { "profile", Json::array({ Json { { "id", "x" } } }) } });
    EXPECT_THROW(awaitTask(service->restore()), HardwareDeviceFormatError);
}

} // namespace
} // namespace korvane
