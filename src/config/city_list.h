#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvane {

// The bundled list of Türkiye's provinces and their districts, read by every form that asks for
// a province and a district.
struct CityList
{
    // Province name → its districts, in the file's order.
    QHash<QString, QStringList> districtsByCity;
    // The province names sorted by plain character code, so names beginning with Ç, İ, Ö, Ş or Ü
    // follow those beginning with Z.
    QStringList names;

    bool contains(const QString &city) const { return districtsByCity.contains(city); }
    // Empty for a province that is not in the list.
    QStringList districtsOf(const QString &city) const { return districtsByCity.value(city); }
};

inline constexpr auto kCityListResource = ":/assets/data/cities.json";

// Reads a file of the form {"countries": [{"code": "TR", "cities": [{"name", "districts"}]}]}
// (other keys ignored; a later province of the same name replaces an earlier one). No entry for
// "TR" gives none; a missing file, bad JSON or a value of the wrong type throws with the failure.
std::optional<CityList> loadCityList(const QString &path = QString::fromLatin1(kCityListResource));

} // namespace korvane
