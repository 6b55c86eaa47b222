#pragma once

#include <QString>

#include <optional>

namespace korvane {

// Where the product form keeps the photos it is given: "product_images" in the documents folder,
// each named after the product (its id when the form opened, or a new UUID for a new product)
// by the picture file rules, so no product id can name a file outside that folder. Only a
// picture that decodes and fits the size cap is copied; the copy replaces a file of the same
// name and appears only once complete.
struct ProductFormPhotoStore
{
    static QString folder();
    // The path of the stored copy of `source` named after `stem`, or none when it was refused.
    static std::optional<QString> store(const QString &source, const QString &stem);
};

} // namespace korvane
