/*
 * Checks how a product turns into what its catalogue card shows, without opening a window.
 * CatalogCardLook::of takes a ProductEntity and yields stock state, badge, colours, border and
 * price text; CatalogProductCardDelegate::geometry places the card's parts inside a cell;
 * CatalogPanel::categoryIcon picks an icon name from a category name. The tests share one product
 * builder and otherwise stand alone, mostly as tables of inputs and expected results.
 */
#include "presentation/pages/sales/catalogue_card_delegate.h"
#include "presentation/pages/sales/catalogue_panel.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// The category is lower case Turkish on purpose: BordersAndCategoryText relies on it to check the
// upper-casing of i.
ProductEntity catalogueCardProduct(double quantity, double price = 10.0, bool weighed = false)
{
    ProductEntity p;
    p.id = QStringLiteral("8690000000011");
    p.name = QStringLiteral("Ayran 200 ml");
    p.category = QStringLiteral("süt ürünleri");
    p.price = price;
    // A whole quantity is stored as an integer and the rest as a double, so 5.0 becomes Number(5)
    // while 2.5 stays Number(2.5). Both kinds therefore go through the badge formatting.
    p.quantity = std::trunc(quantity) == quantity ? Number(qint64(quantity)) : Number(quantity);
    p.saleType = weighed ? QStringLiteral("weighed") : QStringLiteral("piece");
    return p;
}

struct BadgeCase
{
    double quantity;
    bool weighed;
    CatalogCardLook::Stock stock;
    const char *badge;
    QColor badgeFill;
    QColor badgeInk;
    QColor cardFill;
};

TEST(CatalogCardLookTest, StockStateSetsBadgeTextAndColours)
{
    using S = CatalogCardLook::Stock;
    const QColor red(0xDC, 0x26, 0x26), redFill(0xFE, 0xE2, 0xE2), redCard(0xFF, 0xF5, 0xF5);
    const QColor yellowFill(0xFE, 0xF9, 0xC3), brown(0x85, 0x4D, 0x0E), yellowCard(0xFF, 0xFD, 0xF5);
    const QColor greenFill(0xE9, 0xF6, 0xEF), green(0x08, 0x6B, 0x48);
    // The rows pin both edges of the low state: 0.001 and 5 are low, 0 and anything below is out,
    // 6 is normal. Badge numbers are written the Turkish way, with a dot for thousands and a comma
    // for decimals. A weighed product keeps the same badge text in every state, so only its
    // colours tell them apart.
    const BadgeCase cases[] = {
        { 5, false, S::low, "5 adet", yellowFill, brown, yellowCard },
        { 6, false, S::normal, "6", greenFill, green, Qt::white },
        { 1250, false, S::normal, "1.250", greenFill, green, Qt::white },
        { 0, false, S::out, "Tükendi", redFill, red, redCard },
        { -3, false, S::out, "Tükendi", redFill, red, redCard },
        { 2.5, false, S::low, "2,5 adet", yellowFill, brown, yellowCard },
        { 0.001, false, S::low, "0,001 adet", yellowFill, brown, yellowCard },
        { 0, true, S::out, "⚖ kg", redFill, red, redCard },
        { 3.25, true, S::low, "⚖ kg", yellowFill, brown, yellowCard },
        { 40, true, S::normal, "⚖ kg", greenFill, green, Qt::white },
    };
    for (const BadgeCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.quantity << (c.weighed ? " weighed" : ""));
        const CatalogCardLook look = CatalogCardLook::of(catalogueCardProduct(c.quantity, 10, c.weighed));
        EXPECT_EQ(look.stock, c.stock);
        EXPECT_EQ(look.badgeText, QString::fromUtf8(c.badge));
        EXPECT_EQ(look.badgeFill, c.badgeFill);
        EXPECT_EQ(look.badgeInk, c.badgeInk);
        EXPECT_EQ(look.cardFill, c.cardFill);
        EXPECT_EQ(look.blocked, c.stock == S::out);
    }
}

TEST(CatalogCardLookTest, BordersAndCategoryText)
{
    const CatalogCardLook out = CatalogCardLook::of(catalogueCardProduct(0));
    // rgb() leaves the alpha out, so the colour and the opacity are checked separately. The
    // opacity gets a tolerance because QColor stores it as an integer fraction.
    EXPECT_EQ(out.cardBorder.rgb(), QColor(0xFC, 0xA5, 0xA5).rgb());
    EXPECT_NEAR(out.cardBorder.alphaF(), 0.55, 0.01);
    const CatalogCardLook low = CatalogCardLook::of(catalogueCardProduct(1));
    EXPECT_EQ(low.cardBorder.rgb(), QColor(0xEA, 0xB3, 0x08).rgb());
    EXPECT_NEAR(low.cardBorder.alphaF(), 0.55, 0.01);
    const CatalogCardLook normal = CatalogCardLook::of(catalogueCardProduct(9));
    // Comparing whole QColor values includes the alpha, so this border must also be fully opaque.
    EXPECT_EQ(normal.cardBorder, QColor(0xE2, 0xE8, 0xF0));
    // Turkish capitals: the dotted i stays dotted.
    EXPECT_EQ(normal.category, QStringLiteral("SÜT ÜRÜNLERİ"));
}

TEST(CatalogCardLookTest, PriceReadsWholeOrWithTwoDecimals)
{
    // Unlike the badge, the price uses a decimal point and no thousands separator: 1234.567 is
    // rounded to ₺1234.57.
    const std::tuple<double, bool, const char *> cases[] = {
        { 12, false, "₺12" },        { 12.5, false, "₺12.50" },  { 85, true, "₺85/kg" },
        { 0.05, false, "₺0.05" },    { 1234.567, false, "₺1234.57" }, { 0, false, "₺0" },
        { 19.99, true, "₺19.99/kg" },
    };
    for (const auto &[price, weighed, text] : cases)
        EXPECT_EQ(CatalogCardLook::formatPrice(price, weighed), QString::fromUtf8(text)) << price;
    EXPECT_EQ(CatalogCardLook::of(catalogueCardProduct(0, 85, true)).priceText,
              QStringLiteral("₺85/kg"));
}

TEST(CatalogCardLookTest, CardTurnsCompactUnder140Wide)
{
    const ProductEntity p = catalogueCardProduct(9);
    const auto wide = CatalogProductCardDelegate::geometry(QRect(0, 0, 210, 266), p);
    EXPECT_FALSE(wide.compact);
    EXPECT_EQ(wide.picture.size(), QSize(72, 72));
    // The rectangle is a whole grid cell, gap included, so a 149 wide cell is already expected to
    // give a compact card.
    const auto narrow = CatalogProductCardDelegate::geometry(QRect(0, 0, 149, 190), p);
    EXPECT_TRUE(narrow.compact);
    EXPECT_EQ(narrow.picture.size(), QSize(46, 46));
    for (const auto &g : { wide, narrow }) {
        EXPECT_TRUE(g.card.contains(g.badge));
        EXPECT_TRUE(g.card.contains(g.plus));
        EXPECT_EQ(g.plus.size(), QSize(32, 32));
        EXPECT_LE(g.picture.bottom(), g.name.top());
        EXPECT_LE(g.name.bottom(), g.plus.top());
        // The order checks above would also pass for a name squeezed to nothing, hence the
        // separate check on its height.
        EXPECT_GT(g.name.height(), 0);
    }
}

TEST(CatalogCategoryIconTest, NamesMapToTheirIcons)
{
    // Whole names are matched after trimming and lower-casing, not parts of them: "su" is a drink,
    // but "Su Ürünleri" falls back to "category", as does an empty name.
    const std::pair<const char *, const char *> cases[] = {
        { "içecek", "drink" },    { "Icecek", "drink" },    { "MEŞRUBAT", "drink" },
        { "su", "drink" },        { "Gazoz", "drink" },     { "Tatlı", "cake" },
        { "tatli", "cake" },      { "Pasta", "cake" },      { "  Kahve  ", "coffee" },
        { "KAHVE", "coffee" },    { "Çay", "coffee" },      { "cay", "coffee" },
        // The general lower-casing turns I into i, not ı.
        { "SICAK içecek", "category" }, { "sıcak içecek", "coffee" },
        { "Yiyecek", "food" },    { "yemek", "food" },      { "FastFood", "food" },
        { "Burger", "food" },     { "pizza", "food" },      { "Süt", "category" },
        { "Su Ürünleri", "category" }, { "", "category" },
    };
    for (const auto &[name, icon] : cases)
        EXPECT_EQ(CatalogPanel::categoryIcon(QString::fromUtf8(name)), QString::fromLatin1(icon))
                << name;
}

} // namespace
} // namespace korvane
