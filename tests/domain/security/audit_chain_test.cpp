/*
 * Pins the canonical text of audit events, the SHA-256 hash taken over it, the reading and writing
 * of their timestamps, and the check of the links between records. The golden events supply input
 * and expected bytes for the hash test, and goldenChain() turns the linked ones into a chain for
 * verify(). The canonical text contains the predecessor's hash, so a change to one event reaches
 * the hashes of those after it. Expectations that involve local time hold only where the process's
 * local zone is UTC+3 on the dates used.
 */
#include "domain/services/audit_chain.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// The expected texts and digests were computed independently with Python (json.dumps with
// ensure_ascii=False and compact separators, hashlib.sha256); rows already stored depend on them.
struct Golden
{
    AuditEvent event;
    // The exact UTF-8 bytes that are hashed; key order, spacing and escapes all count.
    const char *canonical;
    // SHA-256 of the canonical text as 64 lower-case hex digits.
    const char *hash;
};

// The first three entries form a chain: each previousHash literal repeats the hash of the entry
// before it. Editing a field of the first means recomputing its text and hash, then the second
// entry's previousHash, text and hash, then the third's.
std::vector<Golden> goldens()
{
    std::vector<Golden> list;
    {
        AuditEvent::Fields f;
        f.id = QStringLiteral("0b9a4c1e-8f3d-4a52-9c61-2f7e5d8a1b34");
        f.eventType = QStringLiteral("sale_created");
        f.entityType = QStringLiteral("sale");
        f.entityId = QStringLiteral("sale-1767605400000");
        f.userId = QStringLiteral("user-1");
        f.userName = QStringLiteral("Ayşe Yılmaz");
        // oldValue stays unset here and has to appear as null, not as a missing key. The unset
        // previousHash is written as null too and marks a record with no predecessor.
        f.newValue = QStringLiteral("₺150.00");
        // The literal must be one that parse() accepts, because the optional is dereferenced
        // directly.
        f.timestamp = *AuditTimestamp::parse(QStringLiteral("2026-01-05T09:30:00.123Z"));
        f.deviceId = QStringLiteral("dev-1");
        f.notes = QStringLiteral("Satış: Çiğ köfte, ĞÜŞİÖÇ ığüşöç");
        list.push_back(
                { AuditEvent(f),
                  R"({"id":"0b9a4c1e-8f3d-4a52-9c61-2f7e5d8a1b34","event_type":"sale_created","entity_type":"sale","entity_id":"sale-1767605400000","user_id":"user-1","user_name":"Ayşe Yılmaz","old_value":null,"new_value":"₺150.00","timestamp":"2026-01-05T09:30:00.123Z","device_id":"dev-1","notes":"Satış: Çiğ köfte, ĞÜŞİÖÇ ığüşöç","previous_hash":null})",
                  "39998acb21ca0c297ce60eef9becdbdb34e614b5fcf3a83051c0c2693422a592" });
    }
    {
        AuditEvent::Fields f;
        f.id = QStringLiteral("5f1d2e3c-4b5a-4697-8a8b-9c0d1e2f3a4b");
        f.eventType = QStringLiteral("price_changed");
        f.entityType = QStringLiteral("product");
        f.entityId = QStringLiteral("8690000000001");
        f.oldValue = QStringLiteral("₺10.00");
        f.newValue = QStringLiteral("₺12.50");
        f.timestamp = *AuditTimestamp::parse(QStringLiteral("2026-01-05T09:30:00.123456Z"));
        f.notes = QString::fromUtf8("a\"b\\c\nd\te\rf\bg\fh\x01i\x1fj\x7fk");
        f.previousHash = QStringLiteral(
                "39998acb21ca0c297ce60eef9becdbdb34e614b5fcf3a83051c0c2693422a592");
        list.push_back({ AuditEvent(f),
                         "{\"id\":\"5f1d2e3c-4b5a-4697-8a8b-9c0d1e2f3a4b\",\"event_type\":\"price_"
                         "changed\",\"entity_type\":\"product\",\"entity_id\":\"8690000000001\","
                         "\"user_id\":null,\"user_name\":null,\"old_value\":\"₺10.00\",\"new_"
                         "value\":\"₺12.50\",\"timestamp\":\"2026-01-05T09:30:00.123456Z\","
                         "\"device_id\":null,\"notes\":\"a\\\"b\\\\c\\nd\\te\\rf\\bg\\fh\\u0001i"
                         "\\u001fj\x7fk\",\"previous_hash\":"
                         "\"39998acb21ca0c297ce60eef9becdbdb34e614b5fcf3a83051c0c2693422a592\"}",
                         "15cde244cf29a30d309911b8a095e304a644bca3a77a916642a096ed14266c31" });
    }
    {
        // Given in local time (Istanbul, UTC+3): hashed as the UTC instant.
        AuditEvent::Fields f;
        f.id = QStringLiteral("9e8d7c6b-5a49-4382-b1a0-f9e8d7c6b5a4");
        f.eventType = QStringLiteral("system_action");
        f.entityType = QStringLiteral("system");
        // This QDateTime has no fraction, yet the text must still show three digits: 12:30 local
        // becomes 09:30:00.000Z.
        f.timestamp = AuditTimestamp(QDateTime(QDate(2026, 1, 5), QTime(12, 30), Qt::LocalTime));
        f.notes = QStringLiteral("Sistem İşlemi (yedek): tamam");
        f.previousHash = QStringLiteral(
                "15cde244cf29a30d309911b8a095e304a644bca3a77a916642a096ed14266c31");
        list.push_back(
                { AuditEvent(f),
                  R"({"id":"9e8d7c6b-5a49-4382-b1a0-f9e8d7c6b5a4","event_type":"system_action","entity_type":"system","entity_id":null,"user_id":null,"user_name":null,"old_value":null,"new_value":null,"timestamp":"2026-01-05T09:30:00.000Z","device_id":null,"notes":"Sistem İşlemi (yedek): tamam","previous_hash":"15cde244cf29a30d309911b8a095e304a644bca3a77a916642a096ed14266c31"})",
                  "ed3d4938bce12d034149b79e3ec7c8f0656b4c9f53f73b8679a607539a359b58" });
    }
    {
        AuditEvent::Fields f;
        f.id = QStringLiteral("aa");
        f.eventType = QStringLiteral("x");
        f.entityType = QStringLiteral("y");
        // Joins an offset with a single microsecond: 12:30:00.000001+03:00 must become
        // 09:30:00.000001Z. Conversion through whole milliseconds would drop the last digit and
        // change the hash.
        f.timestamp = *AuditTimestamp::parse(QStringLiteral("2026-01-05T12:30:00.000001+03:00"));
        list.push_back(
                { AuditEvent(f),
                  R"({"id":"aa","event_type":"x","entity_type":"y","entity_id":null,"user_id":null,"user_name":null,"old_value":null,"new_value":null,"timestamp":"2026-01-05T09:30:00.000001Z","device_id":null,"notes":null,"previous_hash":null})",
                  "56484f22229d6434982e16eeab188db55e635e4bc3c0c9c785632093bfe7fd0f" });
    }
    return list;
}

TEST(AuditChainTest, GoldenCanonicalTextsAndHashes)
{
    for (const Golden &g : goldens()) {
        SCOPED_TRACE(g.event.id());
        // Compared before the hash because a differing text shows which field is off, while a
        // differing digest only shows that something is.
        EXPECT_EQ(AuditChain::canonicalText(g.event), QByteArray(g.canonical));
        EXPECT_EQ(AuditChain::recordHash(g.event), QString::fromLatin1(g.hash));
    }
}

TEST(AuditChainTest, TimestampsKeepMicrosecondsAndTheirZone)
{
    struct Case
    {
        const char *stored;
        // The text before conversion to UTC. Input without a zone stays local and is written
        // without a suffix; input with an offset is already held as UTC, so 10:30 at +0100 reads
        // 09:30Z in both columns.
        const char *asHeld;
        const char *utc;
    };
    // Digits past the sixth are cut off, not rounded: .1234567 gives .123456, where rounding would
    // give .123457. Shorter fractions are filled up to three digits, so .5 becomes .500. A bare
    // date means local midnight, which at UTC+3 is 21:00Z on the day before.
    const Case cases[] = {
        { "2026-01-05T09:30:00.123456Z",
          "2026-01-05T09:30:00.123456Z",
          "2026-01-05T09:30:00.123456Z" },
        { "2026-01-05T09:30:00.1234567Z",
          "2026-01-05T09:30:00.123456Z",
          "2026-01-05T09:30:00.123456Z" },
        { "2026-01-05T09:30:00.5Z", "2026-01-05T09:30:00.500Z", "2026-01-05T09:30:00.500Z" },
        { "2026-01-05T09:30:00Z", "2026-01-05T09:30:00.000Z", "2026-01-05T09:30:00.000Z" },
        { "2026-01-05T12:30:00.000250",
          "2026-01-05T12:30:00.000250",
          "2026-01-05T09:30:00.000250Z" },
        { "2026-01-05 12:30:00.040", "2026-01-05T12:30:00.040", "2026-01-05T09:30:00.040Z" },
        { "2026-01-05T10:30:00.001+0100", "2026-01-05T09:30:00.001Z", "2026-01-05T09:30:00.001Z" },
        { "2026-01-05", "2026-01-05T00:00:00.000", "2026-01-04T21:00:00.000Z" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        const std::optional<AuditTimestamp> t
                = AuditTimestamp::parse(QString::fromLatin1(c.stored));
        // Must be an ASSERT, since the lines after it dereference t.
        ASSERT_TRUE(t);
        EXPECT_EQ(t->toIso8601(), QString::fromLatin1(c.asHeld));
        EXPECT_EQ(t->toUtc().toIso8601(), QString::fromLatin1(c.utc));
    }
    // Unreadable text gives an empty optional, not an exception.
    EXPECT_FALSE(AuditTimestamp::parse(QStringLiteral("gestern")));
    // A JSON number is read as milliseconds since the Unix epoch.
    EXPECT_EQ(AuditTimestamp::fromJson(Json(qint64(1767605400123)))->toUtc().toIso8601(),
              QStringLiteral("2026-01-05T09:30:00.123Z"));
}

// A chain of the golden events with their own hashes.
std::vector<AuditEvent> goldenChain()
{
    std::vector<AuditEvent> chain;
    for (const Golden &g : goldens()) {
        // This event has no previousHash and no successor, so it would be a second starting record
        // beside the real first one.
        if (g.event.id() == QLatin1String("aa"))
            continue;
        // The canonical text has no field for a record's own hash, so adding it here does not
        // alter what recordHash() yields for the event.
        chain.push_back(
                g.event.copyWithHashes(g.event.previousHash(), QString::fromLatin1(g.hash)));
    }
    return chain;
}

TEST(AuditChainTest, LinksGiveTheOrderNotTheTimeStamps)
{
    std::vector<AuditEvent> chain = goldenChain();
    EXPECT_TRUE(AuditChain::verify(chain));
    // Leaves the first event at the end of the vector, which the pop_back() further down relies
    // on.
    std::reverse(chain.begin(), chain.end());
    EXPECT_TRUE(AuditChain::verify(chain)) << "the order rows are read in plays no part";
    // An empty log counts as a sound chain.
    EXPECT_TRUE(AuditChain::verify({}));
    // The golden events carry equal or even reversed instants (the third is the same second as
    // the first): a clock set back cannot break a chain that is linked soundly.
    chain.pop_back(); // the first event: its successor now follows nothing
    EXPECT_FALSE(AuditChain::verify(chain));
}

} // namespace
} // namespace korvane
