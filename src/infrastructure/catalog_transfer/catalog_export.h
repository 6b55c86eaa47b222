#pragma once

#include "domain/models/product_entity.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <functional>

namespace korvane::catalog_export {

// The catalogue as an archive another workstation imports: one "images/<id>.jpg" entry per
// product whose picture is a file in one of `pictureFolders` (its bytes as stored), then the
// workbook "market_data_catalog.xlsx". A web address stays in the "Gorsel Linki" column; any
// other reference gives an empty link, and a file outside the picture folders is never read.
// `progress` (may be empty) gets 0.1..0.8 while products are added, then 0.85, 0.9 and 1.0.
// Throws AppError "ZIP arşivi oluşturulamadı." when the archive cannot be made.
QByteArray buildArchive(const QList<ProductEntity> &products, const QStringList &pictureFolders,
                        const std::function<void(double)> &progress);

} // namespace korvane::catalog_export
