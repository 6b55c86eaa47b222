#include "domain/services/admin_pin.h"

#include "infrastructure/database/database_fixture.h"
#include "infrastructure/repositories/sqlite_settings_repository.h"

namespace korvane::test {
namespace {

// The digest older versions stored for "1234": SHA-256 of its four bytes in hex.
const QString kOlder1234 = QStringLiteral(
        "03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4");

class AdminPinTest : public LegacyDatabaseTest
{
protected:
    void store(const std::optional<QString> &pin)
    {
        settings.updateSettings(settings.getSettings().copyWith({ .adminPinCode = pin }));
    }
    std::optional<QString> stored() { return settings.getSettings().adminPinCode; }

    SqliteSettingsRepository settings { std::make_shared<DbGatewayImpl>(database) };
};

TEST(AdminPinHash, SaltedSlowAndNeverTheBareDigest)
{
    const QString first = AdminPin::hash(QStringLiteral("1234"));
    const QString second = AdminPin::hash(QStringLiteral("1234"));
    EXPECT_NE(first, second) << "a fresh salt each time";
    for (const QString &h : { first, second }) {
        EXPECT_TRUE(h.startsWith(QStringLiteral("pbkdf2$10000$")));
        EXPECT_TRUE(AdminPin::verify(QStringLiteral("1234"), h));
        EXPECT_FALSE(AdminPin::verify(QStringLiteral("1235"), h));
        EXPECT_FALSE(AdminPin::isOlderDigest(h));
    }
    struct Case
    {
        const char *pin;
        QString stored;
        bool verifies;
    };
    const Case cases[] = {
        { "1234", kOlder1234, true },
        { "1234", kOlder1234.toUpper(), true },
        { "4321", kOlder1234, false },
        { "", kOlder1234, false },
        { "1234", QString(), false },
        { "1234", kOlder1234.left(63), false },
        { "1234", QStringLiteral("pbkdf2$x$y$z"), false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(AdminPin::verify(QString::fromLatin1(c.pin), c.stored), c.verifies)
                << c.pin << " " << c.stored.toStdString();
}

// An older digest still lets its PIN in, once: the row then holds the salted form, which the same
// PIN opens; a wrong PIN changes nothing.
TEST_F(AdminPinTest, AnOlderDigestVerifiesAndIsReplacedOnTheFirstRightPin)
{
    store(kOlder1234);
    EXPECT_FALSE(AdminPin::verifyAndUpgrade(settings, QStringLiteral("0000")));
    EXPECT_EQ(stored(), kOlder1234);

    EXPECT_TRUE(AdminPin::verifyAndUpgrade(settings, QStringLiteral("1234")));
    const QString upgraded = stored().value();
    EXPECT_TRUE(upgraded.startsWith(QStringLiteral("pbkdf2$10000$")));
    EXPECT_TRUE(AdminPin::verify(QStringLiteral("1234"), upgraded));

    EXPECT_TRUE(AdminPin::verifyAndUpgrade(settings, QStringLiteral("1234")));
    EXPECT_EQ(stored(), upgraded) << "a salted PIN is not rewritten";
    store(std::nullopt);
    EXPECT_FALSE(AdminPin::verifyAndUpgrade(settings, QStringLiteral("1234"))) << "no PIN set";
}

} // namespace
} // namespace korvane::test
