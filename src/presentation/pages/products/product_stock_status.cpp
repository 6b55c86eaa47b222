#include "presentation/pages/products/product_stock_status.h"

#include <array>

namespace korvane {

ProductStockStatus ProductStockStatus::of(const ProductEntity &product)
{
    const double quantity = product.quantity.toDouble();
    if (quantity <= 0)
        return { Kind::outOfStock,
                 QStringLiteral("Tükendi"),
                 QColor(0xDC, 0x26, 0x26),
                 QColor(0xFE, 0xE2, 0xE2) };
    if (quantity <= product.minStock.toDouble())
        return { Kind::critical,
                 QStringLiteral("Kritik Stok"),
                 QColor(0xF5, 0x7C, 0x00),
                 QColor(0xFE, 0xF7, 0xE6) };
    return { Kind::inStock,
             QStringLiteral("Stokta Var"),
             QColor(0x11, 0x87, 0x5D),
             QColor(0xE9, 0xF6, 0xEF) };
}

QString ProductCategoryIcon::forCategory(const QString &category)
{
    struct Entry
    {
        const char *icon;
        std::array<const char *, 7> keywords;
    };
    static const Entry table[] = {
        { "drink", { "içecek", "icecek", "meşrubat", "su", "gazoz", "soda" } },
        { "food", { "gıda", "gida", "yiyecek", "ekmek", "bakliyat", "makarna" } },
        { "cookie",
          { "atıştırmalık", "atistirmalik", "bisküvi", "çikolata", "cips", "tatlı", "dondurma" } },
        { "cleaning", { "temizlik", "deterjan", "sabun" } },
        { "leaf", { "manav", "meyve", "sebze" } },
        { "bakery", { "şarküteri", "sarkuteri", "peynir", "süt", "yoğurt" } },
    };
    // Plain Unicode lower-casing: "IÇECEK" becomes "içecek" with a dotted i. The capital
    // dotted İ lower-cases to i followed by a combining dot, which is dropped so that "İçecek",
    // the usual spelling, is a drink too.
    QString key = category.toLower().trimmed();
    key.remove(QChar(0x0307));
    for (const Entry &entry : table) {
        for (const char *keyword : entry.keywords) {
            if (keyword && key == QString::fromUtf8(keyword))
                return QString::fromLatin1(entry.icon);
        }
    }
    return QStringLiteral("box");
}

} // namespace korvane
