#pragma once

#include "domain/models/product_entity.h"

#include <QString>

#include <optional>

namespace korvane {

// The rules every product a screen saves must keep, whatever screen built it: prices that are
// finite and not negative, stock figures that are finite, a tax rate from 0 to 100 (or none), a
// known sale type, and for weighed goods a unit of "kg" or "gr" and a minimum weight of at
// least one gram. The texts are the ones the product form shows.
struct ProductValidation
{
    // The first broken rule as the user's message; none when the product keeps them all. With
    // `loaded` (the product as the screen read it) only the fields that differ from it are
    // checked: they are all a save writes, so an old record with an odd value stays editable.
    static std::optional<QString> problem(const ProductEntity &product,
                                          const std::optional<ProductEntity> &loaded = {});

    // Throws ArgumentError with that message.
    static void check(const ProductEntity &product,
                      const std::optional<ProductEntity> &loaded = {});
};

} // namespace korvane
