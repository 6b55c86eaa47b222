#include "infrastructure/printing/labels/label_data.h"

#include "platform/errors/format_error.h"
#include "platform/errors/type_error.h"

#include <QRegularExpression>

namespace korvane {

namespace {

Json labelOptionalText(const std::optional<QString> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

const Json &labelField(const Json &map, const char *key)
{
    static const Json null;
    const auto it = map.find(key);
    return it == map.end() ? null : *it;
}

[[noreturn]] void labelTypeError(const char *key, const char *expected, const Json &value)
{
    throw TypeError(QStringLiteral("LabelModel \"%1\": expected %2, got %3")
                            .arg(QLatin1String(key),
                                 QLatin1String(expected),
                                 QLatin1String(value.type_name())));
}

QString labelRequiredText(const Json &map, const char *key)
{
    const Json &value = labelField(map, key);
    if (!value.is_string())
        labelTypeError(key, "text", value);
    return value.get<QString>();
}

std::optional<QString> labelNullableText(const Json &map, const char *key)
{
    const Json &value = labelField(map, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_string())
        labelTypeError(key, "text or null", value);
    return value.get<QString>();
}

std::optional<double> labelNullableNumber(const Json &map, const char *key)
{
    const Json &value = labelField(map, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_number())
        labelTypeError(key, "a number or null", value);
    return value.get<double>();
}

double labelRequiredNumber(const Json &map, const char *key)
{
    const Json &value = labelField(map, key);
    if (!value.is_number())
        labelTypeError(key, "a number", value);
    return value.get<double>();
}

} // namespace

Json LabelModel::toMap() const
{
    Json map = Json::object();
    map["productName"] = productName;
    map["weight"] = weight;
    map["price"] = price;
    map["barcode"] = labelOptionalText(barcode);
    map["qrData"] = qrData;
    map["timestamp"] = json::toIso8601(timestamp);
    map["batchNo"] = labelOptionalText(batchNo);
    map["brand"] = labelOptionalText(brand);
    map["unit"] = unit;
    map["shelfCode"] = labelOptionalText(shelfCode);
    map["businessName"] = labelOptionalText(businessName);
    map["origin"] = origin;
    map["vat"] = vat ? Json(*vat) : Json(nullptr);
    map["unitPrice"] = unitPrice ? Json(*unitPrice) : Json(nullptr);
    return map;
}

LabelModel LabelModel::fromMap(const Json &map)
{
    if (!map.is_object())
        labelTypeError("labels[]", "an object", map);
    LabelModel label;
    label.productName = labelRequiredText(map, "productName");
    label.weight = labelRequiredNumber(map, "weight");
    label.price = labelRequiredNumber(map, "price");
    label.barcode = labelNullableText(map, "barcode");
    label.qrData = labelRequiredText(map, "qrData");
    const QString stamp = labelRequiredText(map, "timestamp");
    // Only ISO text: the date reader would also take a text of digits as epoch milliseconds.
    static const QRegularExpression isoDate(QStringLiteral("^[+-]?\\d{4,6}-\\d\\d-\\d\\d"));
    const auto when = isoDate.match(stamp).hasMatch() ? json::readDateTime(stamp) : std::nullopt;
    if (!when)
        throw FormatError(
                QStringLiteral("LabelModel \"timestamp\": not a date and time: %1").arg(stamp));
    // The reader answers in local time; a zone in the text means the label was made in UTC.
    static const QRegularExpression zone(QStringLiteral("(Z|[+-]\\d\\d(:?\\d\\d)?)$"));
    const qsizetype timeStart = stamp.indexOf(QRegularExpression(QStringLiteral("[T ]")));
    const bool zoned = timeStart > 0 && zone.match(stamp.mid(timeStart).trimmed()).hasMatch();
    label.timestamp = zoned ? when->toUTC() : *when;
    label.batchNo = labelNullableText(map, "batchNo");
    label.brand = labelNullableText(map, "brand");
    label.unit = labelNullableText(map, "unit").value_or(QStringLiteral("adet"));
    label.shelfCode = labelNullableText(map, "shelfCode");
    label.businessName = labelNullableText(map, "businessName");
    label.origin = labelNullableText(map, "origin").value_or(QStringLiteral("TÜRKİYE"));
    const Json &vat = labelField(map, "vat");
    if (!vat.is_null()) {
        if (!vat.is_number_integer())
            labelTypeError("vat", "an integer or null", vat);
        label.vat = vat.get<int>();
    }
    label.unitPrice = labelNullableNumber(map, "unitPrice");
    return label;
}

} // namespace korvane
