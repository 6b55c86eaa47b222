/*
 * Checks how a label travels between LabelModel and its Json map: toMap writes it, fromMap reads
 * it back, and comparing the two models shows whether anything was lost. The tests start from a
 * filled label or a sparse one, then alter single keys of the map to see which gaps fromMap fills
 * with defaults and which values it refuses. A value of the wrong kind must raise TypeError, while
 * a timestamp that is text but no valid date must raise FormatError.
 */
#include "infrastructure/printing/labels/label_data.h"
#include "platform/errors/format_error.h"
#include "platform/errors/type_error.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

using namespace Qt::StringLiterals;

LabelModel fullLabel(Qt::TimeSpec spec)
{
    LabelModel label;
    label.productName = u"Süt 1L"_s;
    label.weight = 1.0;
    label.price = 12.5;
    label.barcode = u"8690000000001"_s;
    label.qrData = u"product|8690000000001"_s;
    // The 234 milliseconds matter: a format that dropped them would fail both the equality check
    // and the exact texts below.
    label.timestamp = QDateTime(QDate(2026, 12, 15), QTime(10, 0, 1, 234), spec);
    label.batchNo = u"B7"_s;
    label.brand = u"Sütaş"_s;
    label.unit = u"lt"_s;
    label.shelfCode = u"A-3"_s;
    label.businessName = u"Korvane Market"_s;
    // Unit and origin differ from the defaults "adet" and "TÜRKİYE", so a lost value cannot be
    // hidden by the default that replaces it.
    label.origin = u"ALMANYA"_s;
    label.vat = 10;
    label.unitPrice = 12.5;
    return label;
}

TEST(LabelData, MapHasFourteenKeysInOrderAndReadsBackEqual)
{
    for (const auto spec : { Qt::LocalTime, Qt::UTC }) {
        const LabelModel label = fullLabel(spec);
        const Json map = label.toMap();
        std::vector<std::string> keys;
        for (const auto &[key, value] : map.items())
            keys.push_back(key);
        EXPECT_EQ(keys,
                  (std::vector<std::string> { "productName",
                                              "weight",
                                              "price",
                                              "barcode",
                                              "qrData",
                                              "timestamp",
                                              "batchNo",
                                              "brand",
                                              "unit",
                                              "shelfCode",
                                              "businessName",
                                              "origin",
                                              "vat",
                                              "unitPrice" }));
        EXPECT_TRUE(map["weight"].is_number_float());
        EXPECT_TRUE(map["vat"].is_number_integer());
        const LabelModel back = LabelModel::fromMap(map);
        EXPECT_EQ(back, label);
        // QDateTime equality compares the moment, not the time spec, so the spec needs its own
        // check.
        EXPECT_EQ(back.timestamp.timeSpec(), spec);
    }
    // The trailing Z is what tells a UTC time from a local one when the text is read back.
    EXPECT_EQ(fullLabel(Qt::UTC).toMap()["timestamp"], "2026-12-15T10:00:01.234Z");
    EXPECT_EQ(fullLabel(Qt::LocalTime).toMap()["timestamp"], "2026-12-15T10:00:01.234");
}

TEST(LabelData, AbsentValuesAreNullAndDefaultsFillUnitAndOrigin)
{
    LabelModel label;
    label.productName = u"Ekmek"_s;
    label.qrData = u"product|"_s;
    label.timestamp = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    Json map = label.toMap();
    EXPECT_TRUE(map["barcode"].is_null());
    EXPECT_TRUE(map["vat"].is_null());
    EXPECT_TRUE(map["unitPrice"].is_null());
    EXPECT_EQ(LabelModel::fromMap(map), label);

    // Null and a missing key both count as absent here and get the default. The integer 1 is
    // accepted as weight 1.0, although the text "1" is refused further down.
    map["unit"] = nullptr;
    map.erase("origin");
    map["weight"] = 1;
    const LabelModel back = LabelModel::fromMap(map);
    EXPECT_EQ(back.unit, u"adet"_s);
    EXPECT_EQ(back.origin, u"TÜRKİYE"_s);
    EXPECT_EQ(back.weight, 1.0);
    EXPECT_FALSE(back.barcode.has_value());
}

TEST(LabelData, ValuesOfTheWrongKindAreRefused)
{
    struct Case
    {
        const char *key;
        Json value;
        bool formatError;
    };
    const Case cases[] = {
        { "productName", nullptr, false },
        { "productName", 5, false },
        { "weight", "1", false },
        { "price", nullptr, false },
        { "qrData", nullptr, false },
        { "barcode", 8690, false },
        { "vat", 18.0, false },
        { "vat", "18", false },
        { "unitPrice", "2.5", false },
        { "brand", true, false },
        { "timestamp", nullptr, false },
        { "timestamp", "dün", true },
        { "timestamp", "1765792800000", true },
        { "timestamp", "2026-02-30T10:00:00", true },
    };
    const Json good = fullLabel(Qt::LocalTime).toMap();
    for (const Case &c : cases) {
        // A fresh copy for each case, so that only the one altered key can cause the failure. Note
        // that vat 18.0 is refused although it is whole: vat must be an integer in the Json.
        Json map = good;
        map[c.key] = c.value;
        if (c.formatError)
            EXPECT_THROW(LabelModel::fromMap(map), FormatError) << c.key << c.value.dump();
        else
            EXPECT_THROW(LabelModel::fromMap(map), TypeError) << c.key << c.value.dump();
    }
    Json missing = good;
    missing.erase("price");
    EXPECT_THROW(LabelModel::fromMap(missing), TypeError);
    EXPECT_THROW(LabelModel::fromMap(Json::array()), TypeError);

    Json vat = good;
    vat["vat"] = 18;
    EXPECT_EQ(LabelModel::fromMap(vat).vat, 18);
    vat["vat"] = nullptr;
    EXPECT_FALSE(LabelModel::fromMap(vat).vat.has_value());
    // A text with an offset is accepted, and the time comes back in UTC.
    vat["timestamp"] = "2026-12-15T10:00:01+03:00";
    EXPECT_EQ(LabelModel::fromMap(vat).timestamp.timeSpec(), Qt::UTC);
}

} // namespace
} // namespace korvane::test
