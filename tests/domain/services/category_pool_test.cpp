/*
 * Covers the reading of a category pool from its JSON text and the canonical spelling of a
 * category name. Reading is tolerant: text that is absent, broken or not a list gives an empty
 * pool instead of a failure. Inputs are fixed strings passed to static functions, so the tests
 * depend on no stored data.
 */
#include "domain/services/category_pool.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Gives a nameless entry a visible marker, so the test can see that it was kept. A name that is
// not a string would make get() throw.
QStringList namesOf(const QList<Json> &entries)
{
    QStringList names;
    for (const Json &entry : entries)
        names.push_back(entry.contains("name")
                                ? QString::fromStdString(entry["name"].get<std::string>())
                                : QStringLiteral("<none>"));
    return names;
}

// Çay comes after süt because ç follows the plain Latin letters in code order; no language's
// collation is applied. The nameless entry sorts first.
TEST(CategoryPool, DecodesTolerantlyAndSortsByLowerCasedName)
{
    const struct
    {
        std::optional<QString> text;
        QStringList names;
    } cases[] = {
        { std::nullopt, {} },
        { QStringLiteral(""), {} },
        { QStringLiteral("{\"name\": \"Süt\", \"rate\": 1}"), {} }, // an object, not a list
        { QStringLiteral("[{\"name\": \"Süt\""), {} }, // broken
        { QStringLiteral("[\"Süt\", 3, null, {\"name\": \"Meyve\", \"rate\": null}]"),
          { "Meyve" } },
        { QStringLiteral(
                  "[{\"name\": \"süt\", \"rate\": 1}, {\"rate\": 8}, {\"name\": \"Bakliyat\", "
                  "\"rate\": 10, \"inferred\": true}, {\"name\": \"Çay\"}, {\"name\": \"Ayran\"}]"),
          { "<none>", "Ayran", "Bakliyat", "süt", "Çay" } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(namesOf(CategoryPool::decode(c.text)), c.names) << c.text.value_or("(none)");

    const QList<Json> pool = CategoryPool::decode(
            QStringLiteral("[{\"name\": \"Bakliyat\", \"rate\": 10, \"inferred\": true}]"));
    ASSERT_EQ(pool.size(), 1);
    EXPECT_EQ(pool.front()["rate"], 10);
    EXPECT_EQ(pool.front()["inferred"], true);

    // The product form's offer: every non-null name, a number by its text.
    EXPECT_EQ(
            CategoryPool::names(QStringLiteral(
                    "[{\"name\": \"İçecek\", \"rate\": 20}, {\"rate\": 8}, \"Süt\", {\"name\": 7}, "
                    "{\"name\": null}]")),
            QStringList({ "İçecek", "7" }));
}

// Plain mapping turns istanbul into Istanbul, without the dotted capital of Turkish rules.
TEST(CategoryPool, CanonicalNamesUsePlainCaseMapping)
{
    const struct
    {
        const char *text;
        const char *canonical;
    } cases[] = {
        { "  kuru   MEYVE ", "Kuru Meyve" },
        { "ışık", "Işık" },
        { "istanbul", "Istanbul" },
        { "ŞEKERLEME\tve  ÇUBUK", "Şekerleme Ve Çubuk" },
        { "   ", "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(CategoryPool::canonicalName(QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.canonical))
                << c.text;
}

} // namespace
} // namespace korvane
