/*
 * Checks how sync messages are read from JSON into typed values and how requests are written back
 * out. Case text goes through parsed into a value reader or a fromJson, and the result is compared
 * field by field or as dumped text. Refusals go through errorOf, which turns a thrown
 * SyncFormatError into its message. Two levels of strictness run through the cases: cursors and
 * revisions refuse text that is not an integer, while other fields mostly fall back to a default.
 * The last tests go the other way, from outbox rows and ids to push bodies, paths and reset
 * bodies.
 */
#include "infrastructure/sync_v4/sync_bootstrap_response_dto.h"
#include "infrastructure/sync_v4/sync_pull_change_dto.h"
#include "infrastructure/sync_v4/sync_pull_response_dto.h"
#include "infrastructure/sync_v4/sync_push_response_dto.h"
#include "infrastructure/sync_v4/sync_requests.h"
#include "infrastructure/sync_v4/sync_values.h"
#include "platform/clock/clock.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

Json parsed(const char *text)
{
    return Json::parse(text);
}

// Returns the message of a SyncFormatError thrown by read, or the marker "<no error>" when read
// returns normally. Another exception type is not caught here and fails the test, so comparing
// with EXPECT_NE against the marker still demands a SyncFormatError, whatever its wording.
std::string errorOf(const std::function<void()> &read)
{
    try {
        read();
    } catch (const SyncFormatError &e) {
        return e.what();
    }
    return "<no error>";
}

TEST(SyncValuesTest, CursorsReadNumbersAndIntegerTextOnly)
{
    const std::string bad = "Sync cursor must be an integer.";
    // Number cases are cut towards zero, so 42.9 gives 42 and -3.5 gives -3, but the same fraction
    // as text ("4.5") is refused. Text may carry spaces or a plus sign. 1e300 and
    // 18446744073709551615 lie beyond the qint64 maximum of 9223372036854775807 and are refused
    // rather than wrapped.
    const struct
    {
        const char *json;
        std::optional<qint64> expected; // nullopt: refused
    } cases[] = {
        { "null", 7 },
        { "42", 42 },
        { "42.9", 42 },
        { "-3.5", -3 },
        { "\" 42 \"", 42 },
        { "\"+5\"", 5 },
        { "0", 0 },
        { "\"4a2\"", std::nullopt },
        { "\"\"", std::nullopt },
        { "\"4.5\"", std::nullopt },
        { "true", std::nullopt },
        { "[1]", std::nullopt },
        { "{}", std::nullopt },
        { "1e300", std::nullopt },
        { "18446744073709551615", std::nullopt },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        // The fallback is 7 rather than 0, so that the null case, which yields the fallback, can
        // be told from the case "0", which is a real cursor.
        if (c.expected)
            EXPECT_EQ(syncCursor(parsed(c.json), 7), *c.expected);
        else
            EXPECT_EQ(errorOf([&] { syncCursor(parsed(c.json), 7); }), bad);
    }
}

TEST(SyncValuesTest, LenientNumbersFallBackToZero)
{
    // The two readers judge the same input separately. The text " 3.5 " is 0 as an integer because
    // it is not integer text, yet 3.5 as a double; "1e3" gives 0 and 1000.0. A number too large
    // for qint64 becomes 0 as an integer but keeps its approximate size as a double, and the text
    // "NaN" becomes 0.0 so that no NaN gets through.
    const struct
    {
        const char *json;
        qint64 asInt;
        double asDouble;
    } cases[] = {
        { "7", 7, 7.0 },          { "7.9", 7, 7.9 },
        { "-7.9", -7, -7.9 },     { "null", 0, 0.0 },
        { "\"12\"", 12, 12.0 },   { "\" 3.5 \"", 0, 3.5 },
        { "\"abc\"", 0, 0.0 },    { "true", 0, 0.0 },
        { "[]", 0, 0.0 },         { "\"NaN\"", 0, 0.0 },
        { "\"1e3\"", 0, 1000.0 }, { "18446744073709551615", 0, 1.8446744073709552e19 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(syncInt(parsed(c.json)), c.asInt);
        // EXPECT_DOUBLE_EQ allows a difference of a few units in the last place, which suits
        // values such as 7.9 that have no exact binary form.
        EXPECT_DOUBLE_EQ(syncDouble(parsed(c.json)), c.asDouble);
    }
}

TEST(SyncPullChangeDtoTest, ChangesReadLenientlyIntoTheFixedMap)
{
    // A missing or null operation becomes UPSERT, and a numeric entity_id of 42 becomes the text
    // "42". A payload may arrive as an object or as text holding one; broken text, an array, or
    // text holding an array all end as an empty object.
    const struct
    {
        const char *in;
        const char *map;
    } cases[] = {
        { R"({"payload":{"id":"c1","name":"Ayşe"},"operation":"DELETE","entity_id":"c1",
             "entity_type":"customer","created_at":"2026-03-01T10:00:00.000Z","device_id":"d2",
             "mutation_id":"m1","revision":17})",
          R"({"revision":17,"mutation_id":"m1","device_id":"d2","entity_type":"customer","entity_id":"c1","operation":"DELETE","payload":{"id":"c1","name":"Ayşe"},"created_at":"2026-03-01T10:00:00.000Z"})" },
        { "{}",
          R"({"revision":0,"mutation_id":"","device_id":"","entity_type":"","entity_id":"","operation":"UPSERT","payload":{},"created_at":""})" },
        { R"({"revision":"18","entity_id":42,"operation":null,"payload":"{\"a\":1}"})",
          R"({"revision":18,"mutation_id":"","device_id":"","entity_type":"","entity_id":"42","operation":"UPSERT","payload":{"a":1},"created_at":""})" },
        { R"({"revision":1.9,"payload":"{not json"})",
          R"({"revision":1,"mutation_id":"","device_id":"","entity_type":"","entity_id":"","operation":"UPSERT","payload":{},"created_at":""})" },
        { R"({"payload":"[1,2]"})",
          R"({"revision":0,"mutation_id":"","device_id":"","entity_type":"","entity_id":"","operation":"UPSERT","payload":{},"created_at":""})" },
        { R"({"payload":[1,2],"entity_type":"system_reset"})",
          R"({"revision":0,"mutation_id":"","device_id":"","entity_type":"system_reset","entity_id":"","operation":"UPSERT","payload":{},"created_at":""})" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        // Comparing dumped text fixes the key order as well as the values: the first case lists
        // its keys in another order and must still come out in the fixed one.
        EXPECT_EQ(SyncPullChangeDto::fromJson(parsed(c.in)).toMap().dump(), c.map);
    }
    // A missing revision reads as 0, but one that is present and not an integer throws, so a
    // damaged revision cannot pass for 0.
    EXPECT_EQ(errorOf([] { SyncPullChangeDto::fromJson(parsed(R"({"revision":"r1"})")); }),
              "Sync cursor must be an integer.");
}

TEST(SyncPullResponseDtoTest, PagesAndBootstrapsReadTheirCursorAndChanges)
{
    // The 500 is the caller's current cursor; a page with a missing or null next_cursor leaves it
    // where it was.
    const auto pull = [](const char *text) {
        return SyncPullResponseDto::fromJson(parsed(text), 500);
    };
    EXPECT_EQ(pull("{}").nextCursor, 500);
    EXPECT_EQ(pull(R"({"next_cursor":null,"changes":null})").nextCursor, 500);
    EXPECT_EQ(pull(R"({"next_cursor":" 42 "})").nextCursor, 42);
    EXPECT_EQ(pull(R"({"next_cursor":42.9})").nextCursor, 42);
    const SyncPullResponseDto page
            = pull(R"({"changes":[{"revision":1},7,"x",{"revision":2}],"next_cursor":2})");
    // The entries 7 and "x" are skipped because they are not objects, leaving revisions 1 and 2.
    // The assertion stops the test before changes[1] is read from a shorter list.
    ASSERT_EQ(page.changes.size(), 2u);
    EXPECT_EQ(page.changes[1].revision, 2);
    EXPECT_EQ(errorOf([&] { pull(R"({"next_cursor":"4x2"})"); }),
              "Sync cursor must be an integer.");
    EXPECT_NE(errorOf([&] { pull(R"({"changes":{"revision":1}})"); }), "<no error>");
    EXPECT_NE(errorOf([&] { pull("[]"); }), "<no error>");

    const auto bootstrap = [](const char *text) {
        return SyncBootstrapResponseDto::fromJson(parsed(text));
    };
    // A bootstrap takes no current cursor, so a missing next_cursor reads as 0.
    EXPECT_EQ(bootstrap("{}").nextCursor, 0);
    EXPECT_TRUE(bootstrap(R"({"changes":null})").changes.empty());
    EXPECT_EQ(bootstrap(R"({"changes":[{"entity_id":"p1"}],"next_cursor":"9"})").nextCursor, 9);
    EXPECT_EQ(errorOf([&] { bootstrap(R"({"changes":"all"})"); }),
              "Sync bootstrap changes must be a list.");
    // Unlike a pulled page, which skips entries that are not objects, a bootstrap is refused as a
    // whole because of the single 5.
    EXPECT_EQ(errorOf([&] { bootstrap(R"({"changes":[{"entity_id":"p1"},5]})"); }),
              "Sync bootstrap change must be an object.");
}

TEST(SyncPushResponseDtoTest, AnswersReadAcknowledgementsConflictsAndRejections)
{
    const SyncPushResponseDto answer = SyncPushResponseDto::fromJson(parsed(R"({
        "results":[{"mutation_id":"m1","revision":"11"},{"revision":12},"junk"],
        "conflicts":[{"mutation_id":"m2","entity_type":"sale","entity_id":5,"server_revision":30},{}],
        "rejected":[{"mutation_id":"m3","error":"bad payload"},{"mutation_id":7},{}]})"));
    // "junk" is dropped, while an object without a mutation_id is kept with an empty one, hence
    // two results out of three entries.
    ASSERT_EQ(answer.results.size(), 2u);
    EXPECT_EQ(answer.results[0].mutationId, QStringLiteral("m1"));
    EXPECT_EQ(answer.results[0].revision, 11);
    EXPECT_EQ(answer.results[1].mutationId, QString());
    ASSERT_EQ(answer.conflicts.size(), 2u);
    EXPECT_EQ(answer.conflicts[0].entityId, QStringLiteral("5"));
    EXPECT_EQ(answer.conflicts[0].serverRevision, 30);
    EXPECT_EQ(answer.conflicts[1].serverRevision, 0);
    EXPECT_EQ(answer.conflicts[1].entityType, QString());
    ASSERT_EQ(answer.rejected.size(), 3u);
    EXPECT_EQ(answer.rejected[0].error, QStringLiteral("bad payload"));
    EXPECT_EQ(answer.rejected[1].mutationId, QStringLiteral("7"));
    // An entry without an error text gets the fixed word "rejected".
    EXPECT_EQ(answer.rejected[1].error, QStringLiteral("rejected"));
    // For rejections the id is optional, so an entry that names no mutation stays distinct from
    // one that does.
    EXPECT_FALSE(answer.rejected[2].mutationId.has_value());

    EXPECT_TRUE(SyncPushResponseDto::fromJson(parsed("{}")).results.empty());
    EXPECT_NE(errorOf([] {
                  SyncPushResponseDto::fromJson(parsed(R"({"results":{"mutation_id":"m1"}})"));
              }),
              "<no error>");
    EXPECT_NE(errorOf([] { SyncPushResponseDto::fromJson(parsed(R"({"rejected":"all"})")); }),
              "<no error>");
    // One unreadable revision in a result makes the whole answer fail; the entry is not skipped as
    // "junk" was.
    EXPECT_EQ(errorOf([] {
                  SyncPushResponseDto::fromJson(parsed(R"({"results":[{"revision":"x"}]})"));
              }),
              "Sync cursor must be an integer.");
}

TEST(SyncPushResponseDtoTest, AConflictRowIsStampedInUtc)
{
    // The clock holds a local time without a zone. 15:04:05.006 must come out as 12:04:05.006Z, so
    // the expected text holds only where local time is three hours ahead of UTC.
    ScopedClock clock(
            std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 1), QTime(15, 4, 5, 6))));
    const SyncPushConflict conflict {
        QStringLiteral("m2"), QStringLiteral("sale"), QStringLiteral("s1"), 30
    };
    EXPECT_EQ(
            conflict.toDbRow().dump(),
            R"({"mutation_id":"m2","entity_type":"sale","entity_id":"s1","server_revision":30,"detected_at":"2026-03-01T12:04:05.006Z"})");
}

TEST(SyncRequestsTest, PushBodiesAreBuiltFromOutboxRows)
{
    // The outbox holds the payload as text, but the push body must carry it as a nested object,
    // with 10.0 still written as 10.0. Local columns such as id, state and attempts stay out of
    // the body, and a null base_revision is sent as 0.
    const Json row = parsed(
            R"({"id":3,"state":"SENDING","attempts":1,"payload":"{\"id\":\"p1\",\"price\":10.0}",
        "base_revision":null,"operation":"UPSERT","entity_id":"p1","entity_type":"product","mutation_id":"m1"})");
    SyncPushRequest request { QStringLiteral("act-1"), QStringLiteral("dev-1") };
    request.mutations.push_back(SyncPushRequest::mutationFromOutboxRow(row));
    Json withRevision = row;
    withRevision["base_revision"] = 1234;
    request.mutations.push_back(SyncPushRequest::mutationFromOutboxRow(withRevision));
    EXPECT_EQ(
            korvane::json::dump(request.toJson()),
            R"({"device_activation_id":"act-1","device_id":"dev-1","mutations":[)"
            R"({"mutation_id":"m1","entity_type":"product","entity_id":"p1","operation":"UPSERT","base_revision":0,"payload":{"id":"p1","price":10.0}},)"
            R"({"mutation_id":"m1","entity_type":"product","entity_id":"p1","operation":"UPSERT","base_revision":1234,"payload":{"id":"p1","price":10.0}}]})");
    EXPECT_EQ(SyncPushRequest::path, QStringLiteral("/api/v4/sync/push"));

    // The payload text breaks off after the colon, so it cannot be parsed; the error names the
    // mutation id, which ties the failure to its row.
    Json corrupt = row;
    corrupt["payload"] = "{\"id\":";
    EXPECT_EQ(errorOf([&] { SyncPushRequest::mutationFromOutboxRow(corrupt); }),
              "Outbox payload of mutation m1 is not JSON text.");
}

TEST(SyncRequestsTest, PullBootstrapAndResetRequests)
{
    EXPECT_EQ(syncPullPath(0, QStringLiteral("act-1"), QStringLiteral("dev-1")),
              QStringLiteral("/api/v4/sync/"
                             "pull?cursor=0&limit=200&device_activation_id=act-1&device_id=dev-1"));
    // Ids are percent-encoded as UTF-8, so ç becomes the two bytes %C3%A7. Left bare, the & in "a
    // b&c=d" would end the parameter early and start another. The cursor is beyond 32 bits and
    // must be written in full.
    EXPECT_EQ(syncPullPath(987654321012, QStringLiteral("a b&c=d"), QStringLiteral("ç/1")),
              QStringLiteral("/api/v4/sync/pull?cursor=987654321012&limit=200"
                             "&device_activation_id=a%20b%26c%3Dd&device_id=%C3%A7%2F1"));
    EXPECT_EQ(syncBootstrapPath(QStringLiteral("act-1"), QStringLiteral("dev-1")),
              QStringLiteral("/api/v4/sync/bootstrap?device_activation_id=act-1&device_id=dev-1"));

    EXPECT_EQ(syncResetPath(SyncResetScope::operational),
              QStringLiteral("/api/v4/sync/operational-reset"));
    EXPECT_EQ(syncResetPath(SyncResetScope::catalog), QStringLiteral("/api/v4/sync/catalog-reset"));
    EXPECT_EQ(syncResetBody(QStringLiteral("act-1"), QStringLiteral("dev-1")).dump(),
              R"({"device_activation_id":"act-1","device_id":"dev-1"})");
    // The reset revision may be integer text, and an answer without one reads as 0.
    EXPECT_EQ(syncResetRevision(parsed(R"({"reset_revision":"12"})")), 12);
    EXPECT_EQ(syncResetRevision(parsed("{}")), 0);
}

} // namespace
} // namespace korvane
