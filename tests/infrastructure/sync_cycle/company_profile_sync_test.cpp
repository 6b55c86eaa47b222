/*
 * Tests how the local settings row and the server's company profile are exchanged, against a
 * server double that records each request. Tests put edits into the row through SQL or into the
 * server through a PATCH, run the exchange, then compare the row, the stored preferences and the
 * recorded requests. Two preferences steer the outcome: a dirty flag that asks for a push, and the
 * server version last taken in. The last tests cover which logo values may leave the machine and
 * what happens without a settings row.
 */
#include "infrastructure/sync_cycle/sync_cycle_fixture.h"

#include "infrastructure/sync_v4/company_profile_sync.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

namespace korvane::test {
namespace {

// Set by a test to mark unsent local edits. The exchange clears it after a successful push and
// leaves it set when the server can't be reached.
const QString kDirty = QStringLiteral("sync_v4_company_dirty");
const QString kVersion = QStringLiteral("sync_v4_company_version");

class CompanyProfileSyncTest : public SyncCycleTest
{
protected:
    // The base set-up runs first, then the stored version is dropped so the first exchange of each
    // test starts with no known server version.
    void SetUp() override
    {
        SyncCycleTest::SetUp();
        prefs.remove(kVersion);
    }

    // True means a push went through or the local row changed. False covers several cases, such as
    // nothing newer, a failed request or no settings row, so tests check the preferences or
    // requests as well.
    bool exchange() { return awaitTask(CompanyProfileSync::exchange(api, gateway, prefs)); }

    Json server() { return awaitTask(api.get(QStringLiteral("/company"))).json(); }

    // Reads the current version just before the PATCH and sends it as the expected one, so several
    // calls in one test each build on the last.
    void patchServer(Json body)
    {
        body["expected_version"] = server()["version"];
        awaitTask(api.send(QStringLiteral("PATCH"), QStringLiteral("/company"), body));
    }

    void setLocal(const char *column, const QString &value)
    {
        // A column name can't be a bound parameter, so it is put into the SQL text, while the
        // value is bound. There is no WHERE, so every settings row is changed.
        gateway.rawUpdate(QStringLiteral("UPDATE settings SET %1 = ?").arg(QLatin1String(column)),
                          { value.toStdString() });
    }

    Json local()
    {
        return gateway.rawQuery(QStringLiteral(
                "SELECT business_name, business_phone, business_tax_id, owner_name, currency "
                "FROM settings")).at(0);
    }

    // The bodies of the PATCH calls the double received.
    std::vector<Json> patches()
    {
        std::vector<Json> bodies;
        for (const Json &request : received("/api/v1/company")) {
            // GET calls to the same path are recorded too, including those made by server(), so
            // only the method tells a push apart.
            if (request["method"] == "PATCH")
                bodies.push_back(*json::parse(request["body"].get<std::string>()));
        }
        return bodies;
    }

    static QByteArray png()
    {
        QImage image(4, 4, QImage::Format_RGB32);
        // A new QImage has uninitialised pixels; filling it gives the same picture on each call.
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
};

TEST_F(CompanyProfileSyncTest, ANewInstallationTakesTheServerProfileInItsCycle)
{
    setLocal("business_name", QStringLiteral("Korvane OS"));
    patchServer(*json::parse(R"({"phone":" 05324445566 ","owner_name":"Ayşe D."})"));

    // Runs the whole cycle instead of exchange() alone, so the profile must also show up in the
    // pull count and the changed entity types.
    const SyncV4Result result = cycle();

    EXPECT_EQ(result.pulled, 1);
    EXPECT_EQ(result.changedEntityTypes, QSet<QString> { QStringLiteral("settings") });
    const Json row = local();
    EXPECT_EQ(row["business_name"], "Çınar Market");
    EXPECT_EQ(row["business_phone"], "05324445566");
    EXPECT_EQ(row["owner_name"], "Ayşe D.");
    EXPECT_EQ(row["currency"], "₺");
    EXPECT_EQ(prefs.getInt(kVersion), server()["version"].get<qint64>());
    EXPECT_EQ(prefs.getBool(kDirty), false);
}

TEST_F(CompanyProfileSyncTest, ANamedProfileKeepsItsDataUntilTheServerHasANewerVersion)
{
    setLocal("business_name", QStringLiteral("Yerel Bakkal"));
    setLocal("owner_name", QStringLiteral("Mehmet"));
    const qint64 first = server()["version"].get<qint64>();

    // The first contact only records the version: the row already has a real name, so the server's
    // data is not taken and the result is false.
    EXPECT_FALSE(exchange());
    EXPECT_EQ(prefs.getInt(kVersion), first);
    EXPECT_EQ(local()["business_name"], "Yerel Bakkal");
    EXPECT_FALSE(exchange()); // nothing newer

    patchServer(*json::parse(R"({"name":"Korvane OS","phone":"05001112233","owner_name":""})"));
    EXPECT_TRUE(exchange());
    const Json row = local();
    EXPECT_EQ(row["business_name"], "Yerel Bakkal"); // the placeholder never replaces a name
    EXPECT_EQ(row["business_phone"], "05001112233");
    EXPECT_EQ(row["owner_name"], "Mehmet"); // an empty server field keeps the local one

    patchServer(*json::parse(R"({"name":"Çınar Market 2"})"));
    EXPECT_TRUE(exchange());
    EXPECT_EQ(local()["business_name"], "Çınar Market 2");
}

TEST_F(CompanyProfileSyncTest, LocalEditsAreSentAndATaxNumberConflictIsSentAgainWithoutIt)
{
    // Another company holds the tax number this profile was edited to.
    ApiClient other(cloud.baseUrl());
    awaitTask(other.post(QStringLiteral("/auth/register"),
                         ownerRegistration("zeynep@example.com", kPassword, "Başka", "2222222222")));
    setLocal("business_name", QStringLiteral("Çınar Market Moda"));
    setLocal("business_tax_id", QStringLiteral("2222222222"));
    prefs.setBool(kDirty, true);

    EXPECT_TRUE(exchange());

    const auto sent = patches();
    // The first push is refused because 2222222222 is taken; the second leaves the number out, so
    // the new name still reaches the server.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["tax_number"], "2222222222");
    EXPECT_EQ(sent[0]["force"], true);
    EXPECT_FALSE(sent[1].contains("tax_number"));
    EXPECT_EQ(server()["name"], "Çınar Market Moda");
    EXPECT_EQ(prefs.getString(QStringLiteral("settings_tax_number")), QStringLiteral("1111111111"));
    EXPECT_EQ(prefs.getBool(kDirty), false);
    EXPECT_EQ(prefs.getInt(kVersion), server()["version"].get<qint64>());
    EXPECT_EQ(local()["business_tax_id"], "2222222222"); // the push never changes local data
}

TEST_F(CompanyProfileSyncTest, AnUnreachableServerKeepsTheEditsForTheNextCycle)
{
    prefs.setBool(kDirty, true);
    // Makes the double answer the profile GET with 503. The exchange reads before it pushes, so no
    // PATCH may follow and the dirty flag must stay.
    Json args = *json::parse(R"({"path":"/api/v1/company","method":"GET","status":503})");
    control("script", args);
    EXPECT_FALSE(exchange());
    EXPECT_EQ(prefs.getBool(kDirty), true);
    EXPECT_TRUE(patches().empty());
}

TEST_F(CompanyProfileSyncTest, OnlyAPictureWithinTheLimitAndThePictureFoldersIsUploadedAsTheLogo)
{
    QTemporaryDir pictures;
    QTemporaryDir elsewhere;
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const QString inside = QDir(pictures.path()).filePath(QStringLiteral("logo.png"));
    const QString outside = QDir(elsewhere.path()).filePath(QStringLiteral("logo.png"));
    const QString large = QDir(pictures.path()).filePath(QStringLiteral("large.png"));
    write(inside, png());
    // Same bytes as the accepted file, so only the folder can explain the refusal.
    write(outside, png());
    // Zeros after a valid PNG push the file past 4 MiB while its start still reads as a picture.
    write(large, png() + QByteArray(4 * 1024 * 1024, '\0'));
    const QStringList folders { pictures.path() };
    const auto logo = [&](const QString &value) {
        return awaitTask(CompanyProfileSync::portableLogo(api, value, folders));
    };

    const auto uploaded = logo(QStringLiteral("data:image/png;base64,")
                               + QString::fromLatin1(png().toBase64()));
    ASSERT_TRUE(uploaded.has_value());
    EXPECT_TRUE(uploaded->contains(QLatin1String("/company/logo/")));
    EXPECT_TRUE(logo(inside).has_value());
    EXPECT_EQ(logo(outside), std::nullopt);
    EXPECT_EQ(logo(large), std::nullopt);
    // Without the comma there is no payload to decode, so nothing is uploaded. The web address
    // below is passed through unchanged.
    EXPECT_EQ(logo(QStringLiteral("data:image/png;base64")), std::nullopt);
    EXPECT_EQ(logo(QStringLiteral("https://cdn.example.com/l.png")),
              QStringLiteral("https://cdn.example.com/l.png"));

    // The exchange sends what the upload answered.
    setLocal("business_logo", QStringLiteral("data:image/png;base64,")
                                      + QString::fromLatin1(png().toBase64()));
    prefs.setBool(kDirty, true);
    EXPECT_TRUE(exchange());
    EXPECT_TRUE(patches().back()["logo_url"].get<QString>().contains(QLatin1String("/company/logo/")));
}

TEST_F(CompanyProfileSyncTest, WithoutASettingsRowNothingIsAsked)
{
    gateway.rawDelete(QStringLiteral("DELETE FROM settings"));
    EXPECT_FALSE(exchange());
    // Not even a GET may be sent. Calling server() here would add one to the record and break the
    // check.
    EXPECT_TRUE(received("/api/v1/company").empty());
}

} // namespace
} // namespace korvane::test
