/*
 * Turns the reference of a ledger row into display lines. transactionItems tries the order lookup
 * first, then the sale repository, and passes the first non-empty item list through extracted,
 * which fills in missing names. The result is empty when neither source has items.
 */
#include "providers/orders/transaction_items.h"

#include "domain/models/row_fields.h"
#include "domain/utils/line_unit.h"
#include "platform/json/json.h"

namespace korvane {
namespace {

QList<Json> extracted(const QList<Json> &items, IProductRepository &products)
{
    QList<Json> shown;
    for (const Json &item : items) {
        if (!item.is_object())
            continue;
        const QString productId = row::text(item, "product_id");
        QString name = row::text(item, "product_name");
        if (name.isEmpty())
            name = row::text(item, "name");
        // A stored name wins, so the repository is asked only for a nameless item. With product_id
        // "p7" and no such product the line reads "Ürün #p7".
        if (name.isEmpty() && !productId.isEmpty()) {
            const std::optional<ProductEntity> product = products.findById(productId);
            name = product ? product->name : QStringLiteral("Ürün #") + productId;
        } else if (name.isEmpty()) {
            name = QStringLiteral("Hizmet / Kalem");
        }
        Json line = Json::object();
        line["name"] = name;
        line["quantity"] = row::real(item, "quantity");
        // The key is left out when the item names no unit.
        if (const std::optional<QString> unit = LineUnit::namedBy(item))
            line["unit"] = *unit;
        line["unit_price"] = row::real(item, "unit_price");
        shown.push_back(std::move(line));
    }
    return shown;
}

} // namespace

QList<Json> transactionItems(const QString &referenceId,
                             const OrderItemsLookup &orders,
                             ISaleRepository &sales,
                             IProductRepository &products)
{
    const QString reference = referenceId.trimmed();
    if (reference.isEmpty())
        return {};
    // Only the "sale-" prefix skips the orders: "sale-5" goes straight to the sales, while "ord-5"
    // and a bare "5" try the orders first and fall through to the sales.
    if (reference.startsWith(u"ord-") || !reference.startsWith(u"sale-")) {
        if (const std::optional<QList<Json>> items = orders(reference); items && !items->isEmpty())
            return extracted(*items, products);
    }
    if (const std::optional<SaleEntity> sale = sales.findById(reference);
        sale && !sale->items.isEmpty())
        return extracted(sale->items, products);
    return {};
}

const Provider<OrderItemsLookup> orderItemsLookupProvider {
    "orderItemsLookupProvider",
    [](Ref &) {
        return std::make_shared<OrderItemsLookup>(
                [](const QString &) { return std::optional<QList<Json>>(); });
    }
};

} // namespace korvane
