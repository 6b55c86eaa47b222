#pragma once

#include "domain/models/product_entity.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace korvane::catalog_export {

// Writes the catalogue to `path` as an archive another workstation imports: one
// "images/<id>.jpg" entry per product whose picture is a file in one of `pictureFolders` (its
// bytes as stored), then the workbook "market_data_catalog.xlsx". A web address stays in the
// "Gorsel Linki" column; any other reference gives an empty link, and a file outside the picture
// folders is never read. The archive goes to the file as it is made, a few pictures held at a
// time, beside `path` first and renamed over it when whole: a failed export leaves `path` as it
// was. `progress` (may be empty) gets 0.1..0.8 as products' pictures are packed, then 0.85, 0.9
// and 1.0. Throws AppError "ZIP arşivi oluşturulamadı." when the archive cannot be made, and
// "Dosya yazılamadı: <reason>" when the file cannot be written.
void writeArchive(const QList<ProductEntity> &products, const QStringList &pictureFolders,
                  const QString &path, const std::function<void(double)> &progress);

} // namespace korvane::catalog_export
