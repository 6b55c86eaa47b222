#pragma once

#include "infrastructure/catalog_transfer/catalog_data.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace korvane {

// Checks a picked catalogue file (a workbook, or a zip of a workbook and product pictures),
// takes the workbook out of it and, when given an extraction folder, turns every picture into a
// 320 × 320 JPEG in a new subfolder of it. Archives are read from the file and unpacked one
// entry at a time, never held whole. Runs on a worker thread: it touches only the file system.
//
// Refusals throw AppError with their Turkish messages before any picture is written; a failure
// while pictures are written removes the ones written so far.
namespace catalog_prepare {

PreparedCatalogFile prepareFile(const QString &path, const std::optional<QString> &extractionFolder,
                                const CatalogProgress &progress);

// The workbook a zip's candidates give (the shallowest, then one named as a catalogue or a
// product list, then by name).
QString chooseWorkbook(const QStringList &candidates);

// A picture as a 320 × 320 baseline JPEG on white, never enlarged; a ready one is passed through
// byte for byte. Throws AppError "Görsel dosyası çözümlenemedi." for bytes that do not decode or
// a picture too large to decode safely.
QByteArray optimizeCardImage(const QByteArray &bytes);
bool isReadyCardJpeg(const QByteArray &bytes);

// A new, empty folder inside `extractionFolder` for one run's pictures ("import_<µs>"), so no
// picture of an earlier run is ever replaced. Throws AppError when it cannot be made.
QString createRunFolder(const QString &extractionFolder);

// The most pixels a picture may have to be decoded.
constexpr qint64 kMaxDecodedPixels = 40'000'000;

} // namespace catalog_prepare

} // namespace korvane
