#include "domain/utils/record_fields.h"

#include "platform/errors/app_error.h"

#include <limits>

namespace korvane::fields {

// The gateway's rule for binding a Json value, so a row put into a sink is stored as the same
// row bound from its map would be.
void putJson(RowSink &sink, const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
        sink.null();
        return;
    case Json::value_t::boolean:
        sink.integer(value.get<bool>() ? 1 : 0);
        return;
    case Json::value_t::number_integer:
        sink.integer(value.get<qint64>());
        return;
    case Json::value_t::number_unsigned: {
        const auto number = value.get<quint64>();
        if (number > quint64(std::numeric_limits<qint64>::max()))
            throw ArgumentError(QStringLiteral("Record value is too large"));
        sink.integer(qint64(number));
        return;
    }
    case Json::value_t::number_float:
        sink.real(value.get<double>());
        return;
    case Json::value_t::string:
        sink.text(QByteArray::fromStdString(value.get_ref<const std::string &>()));
        return;
    case Json::value_t::binary:
    case Json::value_t::object:
    case Json::value_t::array:
    case Json::value_t::discarded:
        break;
    }
    throw ArgumentError(
            QStringLiteral("Record value is a JSON object, array or blob; encode it as text"));
}

} // namespace korvane::fields
