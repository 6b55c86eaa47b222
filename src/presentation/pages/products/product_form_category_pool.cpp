/*
 * Reads and edits a list of categories kept as the text of a JSON array of objects with a name and
 * a rate. Nothing is stored here: an edit takes the old text and returns the whole new text, or no
 * value when there is nothing to write. Names are compared trimmed and in lower case throughout.
 * Plain reading skips items that are not objects, whereas an edit gives up on them.
 */
#include "presentation/pages/products/product_form_category_pool.h"

namespace korvane {
namespace {

// Every item copied, or none when the text is not a list of objects.
std::optional<QList<Json>> strictEntries(const std::optional<QString> &poolText)
{
    // Missing, blank or unparsable text, or JSON that is not an array, gives an empty list, so an
    // edit starts a new one. Only an array with a non-object item, such as [{"name":"A"}, 5],
    // gives none.
    QList<Json> out;
    if (!poolText || poolText->trimmed().isEmpty())
        return out;
    const std::optional<Json> parsed = json::parse(poolText->toUtf8());
    if (!parsed || !parsed->is_array())
        return out;
    for (const Json &item : *parsed) {
        if (!item.is_object())
            return std::nullopt;
        out.append(item);
    }
    return out;
}

// A missing or null name has the empty key, and a name that is not a string is compared by its
// JSON text, so the number 12 matches "12".
QString nameKey(const Json &entry)
{
    const auto name = entry.find("name");
    if (name == entry.end() || name->is_null())
        return QString();
    return (name->is_string() ? QString::fromStdString(name->get<std::string>())
                              : QString::fromStdString(name->dump()))
            .trimmed()
            .toLower();
}

qsizetype indexOf(const QList<Json> &entries, const QString &name)
{
    const QString key = name.trimmed().toLower();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (nameKey(entries[i]) == key)
            return i;
    }
    return -1;
}

// Whole objects are written back, so fields other than name and rate survive an edit.
QString dumped(const QList<Json> &entries)
{
    Json list = Json::array();
    for (const Json &entry : entries)
        list.push_back(entry);
    return QString::fromStdString(list.dump());
}

Json entry(const QString &name, std::optional<int> rate)
{
    Json out = Json::object();
    out["name"] = name;
    out["rate"] = rate ? Json(*rate) : Json();
    return out;
}

} // namespace

QList<Json> ProductFormCategoryPool::entries(const std::optional<QString> &poolText)
{
    QList<Json> out;
    if (!poolText)
        return out;
    const std::optional<Json> parsed = json::parse(poolText->toUtf8());
    if (!parsed || !parsed->is_array())
        return out;
    for (const Json &item : *parsed) {
        if (item.is_object())
            out.append(item);
    }
    return out;
}

// A fraction is cut off, so 18.5 gives 18. A rate stored as a string counts as no rate.
std::optional<int> ProductFormCategoryPool::rateOf(const QList<Json> &entries, const QString &name)
{
    const qsizetype at = indexOf(entries, name);
    if (at < 0)
        return std::nullopt;
    const auto rate = entries[at].find("rate");
    if (rate == entries[at].end() || !rate->is_number())
        return std::nullopt;
    return static_cast<int>(rate->get<double>());
}

// Adds an unknown category, or changes just the rate of the first match and keeps its stored
// spelling.
std::optional<QString> ProductFormCategoryPool::afterSave(const std::optional<QString> &poolText,
                                                          const QString &category,
                                                          std::optional<int> vat)
{
    std::optional<QList<Json>> list = strictEntries(poolText);
    if (!list)
        return std::nullopt;
    const qsizetype at = indexOf(*list, category);
    if (at < 0) {
        list->append(entry(category.trimmed(), vat));
        return dumped(*list);
    }
    Json &found = (*list)[at];
    const auto rate = found.find("rate");
    // Compared as double, so a stored 18.0 equals 18 and nothing is written, while 18.5 or "18" is
    // replaced. Without a VAT value, a missing rate and a null one are the same.
    const bool same = vat
            ? (rate != found.end() && rate->is_number() && rate->get<double>() == *vat)
            : (rate == found.end() || rate->is_null());
    if (same)
        return std::nullopt;
    found["rate"] = vat ? Json(*vat) : Json();
    return dumped(*list);
}

// A name already in the list gives no value even when the rate differs, so this never changes an
// existing entry.
std::optional<QString> ProductFormCategoryPool::withCategory(const std::optional<QString> &poolText,
                                                             const QString &name,
                                                             std::optional<int> rate)
{
    std::optional<QList<Json>> list = strictEntries(poolText);
    if (!list || indexOf(*list, name) >= 0)
        return std::nullopt;
    list->append(entry(name, rate));
    return dumped(*list);
}

} // namespace korvane
