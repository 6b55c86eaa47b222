/*
 * Exercises the company record over HTTP: version checks on PATCH, the separation of tenants, and
 * logo upload. Registration leaves the new owner's token in `client->token`, and each later call
 * acts as the company that token belongs to. A test therefore changes tenant by swapping the
 * token, so the order of registrations and assignments matters.
 */
#include "cloud_double_client.h"

namespace korvane::test {
namespace {

using CompanyTest = CloudDoubleTest;

TEST_F(CompanyTest, VersionsGuardEveryChange)
{
    registerAndLogin("sirket@example.com", "Deniz Market", "1234567890");
    const Json company = client->get("/company").json();
    EXPECT_EQ(company["name"], "Deniz Market");
    EXPECT_EQ(company["tax_number"], "1234567890");
    EXPECT_EQ(company["city"], "Ankara");
    // An ASSERT, because the expected versions below count on from 1: the update makes it 2, and
    // the refused and unchanged writes leave it at 2.
    ASSERT_EQ(company["version"], 1);

    // The program's update: its fields, nulls for what it has not, and `force`.
    const Reply updated = client->patch("/company",
                                        Json { { "expected_version", 1 },
                                               { "force", true },
                                               { "name", "Deniz Market 2" },
                                               { "phone", "0312 000 00 00" },
                                               { "logo_url", nullptr } });
    ASSERT_EQ(updated.status, 200) << updated.body.toStdString();
    EXPECT_EQ(updated.json()["version"], 2);
    EXPECT_EQ(updated.json()["name"], "Deniz Market 2");
    EXPECT_EQ(updated.json()["city"], "Ankara"); // not sent, kept

    // Same `expected_version` as before, now one behind. `force` does not override the check, and
    // the refusal carries the current version so a client can catch up.
    const Reply stale = client->patch(
            "/company",
            Json { { "expected_version", 1 }, { "force", true }, { "name", "Eski Sürüm" } });
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.code(), "VERSION_CONFLICT");
    EXPECT_EQ(stale.json()["current_version"], 2);
    EXPECT_EQ(client->get("/company").json()["name"], "Deniz Market 2");

    // Sending what is already stored changes nothing, so the version stays.
    EXPECT_EQ(client->patch("/company",
                            Json { { "expected_version", 2 }, { "name", "Deniz Market 2" } })
                      .json()["version"],
              2);
    // Without `expected_version` the request itself is refused with 400; it is not treated as a
    // conflict.
    EXPECT_EQ(client->patch("/company", Json { { "name", "Sürümsüz" } }).status, 400);
}

TEST_F(CompanyTest, TaxNumberOfAnotherCompanyIsRefusedAndTenantsStayApart)
{
    const Account first = registerAndLogin("bir@example.com", "Bir Market", "1111111111");
    // Replaces the token in `client`, so the calls from here act as the second company; the first
    // company's token survives in `first`.
    registerAndLogin("iki@example.com", "İki Market", "2222222222");
    EXPECT_EQ(client->get("/company").json()["name"], "İki Market");

    // The first company's number written with spaces: 1111111111 and "111 111 1111" must count as
    // equal for this to conflict.
    const Reply conflict = client->patch("/company",
                                         Json { { "expected_version", 1 },
                                                { "force", true },
                                                { "tax_number", "111 111 1111" } });
    EXPECT_EQ(conflict.status, 409);
    EXPECT_NE(conflict.body.indexOf("TAX_NUMBER_CONFLICT"), -1);
    // What the program does next: the fresh version without the tax number.
    EXPECT_EQ(
            client->patch("/company", Json { { "expected_version", 1 }, { "owner_name", "Veli" } })
                    .json()["version"],
            2);

    // Back to the first tenant. Its version is still 1, so the second company's change to version
    // 2 did not reach it.
    client->token = first.accessToken;
    const Json own = client->get("/company").json();
    EXPECT_EQ(own["name"], "Bir Market");
    EXPECT_EQ(own["version"], 1);
}

TEST_F(CompanyTest, UploadedLogoIsServedAtItsDisplayAddress)
{
    registerAndLogin("logo@example.com");
    // The eight-byte PNG signature plus 300 filler bytes, 308 in all. There is no decodable
    // picture behind it, so acceptance cannot depend on decoding one.
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a") + QByteArray(300, '\x07');
    const Reply uploaded = client->uploadLogo(png);
    ASSERT_EQ(uploaded.status, 200) << uploaded.body.toStdString();
    const QString url = json::text(uploaded.json(), "display_url");
    EXPECT_TRUE(url.startsWith(cloud().baseUrl() + QStringLiteral("/company/logo/"))) << url;

    // `fetch` takes the absolute address and sends no token, so the display address has to answer
    // without one.
    const Reply fetched = client->fetch(url);
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body, png);
    EXPECT_EQ(fetched.header("Content-Type"), "image/png");

    // Reading the logo is open, uploading is not: with no token the same bytes get 401.
    client->token.clear();
    EXPECT_EQ(client->uploadLogo(png).status, 401);
}

} // namespace
} // namespace korvane::test
