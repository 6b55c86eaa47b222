#include "presentation/pages/sales/sale_completion_rules.h"

#include "domain/utils/safe_money.h"
#include "presentation/pages/sales/sale_screen_text.h"

namespace korvane {

namespace {

double completionLira(qint64 cents)
{
    return static_cast<double>(cents) / 100.0;
}

// Cash handed over above the total: the cash and the change, else none.
std::optional<Json> completionCashChange(const SalesFlowState &cart)
{
    if (cart.paymentMethod != u"cash" || cart.paidAmountCents() <= cart.totalCents())
        return std::nullopt;
    Json figures = Json::object();
    figures["cash_tendered"] = cart.paidAmount;
    figures["change"] = completionLira(std::max<qint64>(0, cart.paidAmountCents() - cart.totalCents()));
    return figures;
}

} // namespace

QString SaleCompletionRules::maintenanceNotice(const QString &actionName)
{
    return QStringLiteral("Sistem Bakım Modunda: ") + actionName
            + QStringLiteral(" geçici olarak durduruldu.");
}

std::optional<QString> SaleCompletionRules::refusal(const SalesFlowState &cart)
{
    if (cart.cartQuantities.isEmpty())
        return QStringLiteral("Lütfen sepete ürün ekleyin.");
    const bool customer = cart.selectedCustomer.has_value();
    if (cart.paymentMethod == u"debt" && !customer)
        return QStringLiteral("Vadeli satış için müşteri seçilmesi zorunludur!");
    if (cart.paymentMethod == u"karma" && cart.paidAmountCents() < cart.totalCents() && !customer)
        return QStringLiteral("Kalan borç tutarı (Vadeli) için müşteri seçilmesi zorunludur!");
    return std::nullopt;
}

double SaleCompletionRules::cardAmount(const SalesFlowState &cart)
{
    if (cart.paymentMethod == u"card")
        return cart.total();
    if (cart.paymentMethod == u"karma")
        return completionLira(std::max<qint64>(0, SafeMoney::toCents(cart.karmaCard)));
    return 0;
}

QList<SaleItemInput> SaleCompletionRules::lines(const SalesFlowState &cart)
{
    QList<SaleItemInput> lines;
    for (const auto &[id, quantity] : cart.cartQuantities.entries()) {
        const ProductEntity *product = cart.cartProducts.find(id);
        if (!product)
            continue;
        SaleItemInput line;
        line.productId = product->id;
        line.productName = product->name;
        line.quantity = quantity;
        line.saleQuantity = product->isWeighed() ? static_cast<double>(quantity) / 1000.0
                                                 : static_cast<double>(quantity);
        line.unitPrice = product->price;
        lines.push_back(line);
    }
    return lines;
}

double SaleCompletionRules::paidAmount(const SalesFlowState &cart)
{
    if (cart.paymentMethod == u"debt")
        return 0;
    if (cart.paymentMethod == u"karma")
        return cart.paidAmount;
    return cart.total();
}

std::optional<Json> SaleCompletionRules::terminalMetadata(const SalesFlowState &cart,
                                                          const std::optional<Json> &cardMetadata)
{
    if (cart.paymentMethod == u"karma") {
        Json breakdown = Json::object();
        breakdown["cash_tendered"] = cart.karmaCashTendered;
        breakdown["cash_applied"] = cart.karmaCashApplied;
        breakdown["card"] = cart.karmaCard;
        breakdown["debt"] = cart.karmaDebt;
        breakdown["change"] = cart.karmaChange;
        Json metadata = Json::object();
        metadata["payment_breakdown"] = std::move(breakdown);
        if (cardMetadata)
            for (const auto &[key, value] : cardMetadata->items())
                metadata[key] = value;
        return metadata;
    }
    if (std::optional<Json> cash = completionCashChange(cart))
        return cash;
    return cardMetadata;
}

std::optional<Json> SaleCompletionRules::receiptBreakdown(const SalesFlowState &cart)
{
    if (cart.paymentMethod == u"karma") {
        Json breakdown = Json::object();
        breakdown["cash_applied"] = cart.karmaCashApplied;
        breakdown["card"] = cart.karmaCard;
        breakdown["debt"] = cart.karmaDebt;
        return breakdown;
    }
    return completionCashChange(cart);
}

QList<Json> SaleCompletionRules::receiptLines(const SaleEntity &sale,
                                              const QList<ProductEntity> &known)
{
    QList<Json> lines;
    for (const Json &item : sale.items) {
        const QString productId = json::text(item, "product_id");
        QString name = json::text(item, "product_name");
        if (name.isEmpty())
            for (const ProductEntity &product : known)
                if (product.id == productId) {
                    name = product.name;
                    break;
                }
        if (name.isEmpty())
            name = productId.isEmpty() ? QStringLiteral("Ürün") : productId;
        Json line = Json::object();
        line["product_id"] = productId;
        line["product_name"] = name;
        line["barcode"] = productId;
        line["quantity"] = item.contains("quantity") ? item["quantity"] : Json(0);
        line["unit_price"] = item.contains("unit_price") ? item["unit_price"] : Json(0.0);
        lines.push_back(std::move(line));
    }
    return lines;
}

QString SaleCompletionRules::recordedNotice(const SaleEntity &sale)
{
    return QStringLiteral("Satış kaydedildi (₺") + SaleScreenText::amount(sale.totalAmount)
            + QStringLiteral(")");
}

} // namespace korvane
