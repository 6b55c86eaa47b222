#pragma once

#include "platform/json/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvane {

// How the product form keeps the shop's category pool (the JSON list in the settings'
// `vatCategories`) in step with its products. Names are matched lower-cased with the plain
// mapping, not the Turkish folding. The pool is rewritten only when it reads as a list of objects:
// a damaged pool is left as it is rather than replaced by a guess.
struct ProductFormCategoryPool
{
    // The pool's objects in stored order; other items are skipped, damage gives none.
    static QList<Json> entries(const std::optional<QString> &poolText);

    // The rate stored for `name`, when the pool has one.
    static std::optional<int> rateOf(const QList<Json> &entries, const QString &name);

    // The pool with `category` at `vat` after a product of it was saved: a new entry appended,
    // or the entry's rate changed. None when nothing changes or the pool is damaged.
    static std::optional<QString> afterSave(const std::optional<QString> &poolText,
                                            const QString &category,
                                            std::optional<int> vat);

    // The pool with a new entry for `name` when it has none of that name; none otherwise.
    static std::optional<QString> withCategory(const std::optional<QString> &poolText,
                                               const QString &name,
                                               std::optional<int> rate);
};

} // namespace korvane
