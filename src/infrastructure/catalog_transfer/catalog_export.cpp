#include "infrastructure/catalog_transfer/catalog_export.h"

#include "infrastructure/catalog/product_image_files.h"
#include "infrastructure/catalog_transfer/catalog_workbook.h"
#include "infrastructure/catalog_transfer/catalog_zip.h"
#include "platform/spreadsheet/xlsx_writer.h"

namespace korvane::catalog_export {

QByteArray buildArchive(const QList<ProductEntity> &products, const QStringList &pictureFolders,
                        const std::function<void(double)> &progress)
{
    const auto report = [&](double value) {
        if (progress)
            progress(value);
    };
    // A catalogue of tens of thousands of rows stays flat in memory.
    XlsxWriter writer({ .constantMemory = true });
    writer.addSheet(QStringLiteral("market_data_catalog"));
    const QStringList &headers = catalog_workbook::exportHeaders();
    for (int c = 0; c < headers.size(); ++c)
        writer.writeText(0, c, headers[c]);

    QList<catalog_zip::ArchiveEntry> entries;
    const qsizetype n = products.size();
    for (qsizetype i = 0; i < n; ++i) {
        const ProductEntity &product = products[i];
        const QString reference = product.imageUrl.value_or(QString());
        QString link;
        if (reference.startsWith(QStringLiteral("http"))) {
            link = reference;
        } else if (!reference.isEmpty()) {
            if (const auto bytes = ProductImageFiles::readPicture(reference, pictureFolders))
                entries.append({ QStringLiteral("images/") + product.id + QStringLiteral(".jpg"),
                                 *bytes, true });
        }
        const int row = static_cast<int>(i) + 1;
        writer.writeText(row, 0, product.id);
        writer.writeText(row, 1, product.name);
        writer.writeText(row, 2, product.category);
        writer.writeText(row, 3, product.description);
        writer.writeNumber(row, 4, product.price);
        writer.writeNumber(row, 5, product.vat.value_or(18));
        writer.writeText(row, 6, link);
        writer.writeNumber(row, 7, product.quantity.toDouble());
        report(0.1 + 0.7 * double(i + 1) / double(n));
    }
    report(0.85);
    entries.append({ QStringLiteral("market_data_catalog.xlsx"), writer.finish(), false });
    report(0.9);
    QByteArray archive = catalog_zip::buildArchive(entries);
    report(1.0);
    return archive;
}

} // namespace korvane::catalog_export
