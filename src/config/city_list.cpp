#include "config/city_list.h"

#include "platform/errors/app_error.h"
#include "platform/json/json.h"

#include <QFile>

#include <algorithm>

namespace korvane {

std::optional<CityList> loadCityList(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    const QByteArray text = file.readAll();
    Json root;
    try {
        root = Json::parse(text.constData(), text.constData() + text.size());
        const Json &countries = root.at("countries");
        if (!countries.is_array())
            throw AppError(QStringLiteral("countries is no list"));
        for (const Json &country : countries) {
            if (!country.is_object() || !country.contains("code")
                || country["code"] != "TR")
                continue;
            CityList list;
            for (const Json &city : country.at("cities")) {
                QStringList districts;
                for (const Json &district : city.at("districts"))
                    districts << district.get<QString>();
                list.districtsByCity.insert(city.at("name").get<QString>(), districts);
            }
            list.names = list.districtsByCity.keys();
            // QString's operator< compares UTF-16 code units: plain character order.
            std::sort(list.names.begin(), list.names.end());
            return list;
        }
        return std::nullopt;
    } catch (const nlohmann::json::exception &e) {
        throw AppError(QString::fromUtf8(e.what()));
    }
}

} // namespace korvane
