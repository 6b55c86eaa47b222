/*
 * Checks the id and random byte helpers. Name-based ids are compared with fixed texts, because the
 * same namespace and name must give the same id on each run. Random ids can only be checked for
 * their form and for not repeating, on one thread and on several at once.
 */
#include "platform/crypto/crypto_error.h"
#include "platform/crypto/random.h"
#include "platform/crypto/uuid.h"

#include "support/test_support.h"

#include <QRegularExpression>
#include <QSet>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace korvane::crypto {
namespace {

TEST(UuidV5, NameBasedIdsAreStable)
{
    const struct
    {
        QUuid nameSpace;
        QString name;
        const char *id;
    } cases[] = {
        // The published example.
        { UuidNamespaceDns, "www.example.com", "2ed6657d-e927-568b-95e1-2665a8aea6a2" },
        // Cross-checked with Python's uuid.uuid5: the name is hashed as UTF-8.
        { UuidNamespaceOid, "evt-prod-42", "9760f05b-96be-5e79-8769-a02471db6911" },
        { UuidNamespaceDns, u"şeker-ürün.örnek"_qs, "40df6665-3b8b-505e-bb5e-519418102d9b" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(uuidV5(c.nameSpace, c.name), QString::fromLatin1(c.id));
    }
}

TEST(UuidV4, CanonicalLowerCaseVersion4AndUnique)
{
    // The third group must start with the version digit 4 and the fourth with 8, 9, a or b, the
    // variant bits of a standard UUID.
    static const QRegularExpression canonical(
            "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString id = uuidV4();
        ASSERT_TRUE(canonical.match(id).hasMatch()) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000);
}

// Each thread draws its ids on its own; ids made on several threads at once never meet.
TEST(UuidV4, IdsOfThreadsAtOnceNeverMeet)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 300;
    // The vector has its full size before a thread starts, so each thread appends to its own list
    // and needs no lock; the lists are read only after the joins.
    std::vector<QStringList> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&made, t] {
            for (int i = 0; i < kEach; ++i)
                made[t] << uuidV4();
        });
    for (std::thread &thread : threads)
        thread.join();
    QSet<QString> seen;
    for (const QStringList &ids : made)
        for (const QString &id : ids)
            seen.insert(id);
    EXPECT_EQ(seen.size(), kThreads * kEach);
}

TEST(RandomBytes, GivesTheCountAskedAndRefusesANegativeOne)
{
    EXPECT_TRUE(randomBytes(0).isEmpty());
    const QByteArray a = randomBytes(32);
    EXPECT_EQ(a.size(), 32);
    // Two draws of 32 random bytes are equal with a chance of 1 in 2^256, so equality means a
    // broken source.
    EXPECT_NE(a, randomBytes(32));
    EXPECT_THROW(randomBytes(-1), CryptoError);
}

} // namespace
} // namespace korvane::crypto
