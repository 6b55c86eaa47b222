#include "core_next/infrastructure/sales/core_next_sales_bridge.h"

#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/repositories/core_next_repository_rows.h"
#include "core_next/infrastructure/repositories/sqlite_product_repository.h"
#include "core_next/infrastructure/sales/sales_engine_adapter.h"
#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"

#include <algorithm>
#include <cmath>

namespace korvane::core_next {
namespace {

constexpr qint64 kBridgeMaxPieces = 1000000000;

// A lira amount of the terminal's details: absent or null is 0, anything else must be a number.
double bridgeAmount(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return 0.0;
    if (!it->is_number())
        throw ArgumentError(QStringLiteral("Ödeme ayrıntısındaki \"%1\" tutarı sayı değil.")
                                    .arg(QLatin1String(key)));
    return it->get<double>();
}

QString bridgeTextForm(const Json &value)
{
    return value.is_string() ? value.get<QString>() : QString::fromStdString(value.dump());
}

std::optional<QString> bridgeCustomerNote(const std::optional<CustomerEntity> &customer)
{
    return customer ? std::optional(customer->name) : std::nullopt;
}

bool bridgeSoldByWeight(const ProductEntity &product)
{
    return product.saleType == u"weighed" || product.unit == ProductUnit::kg
            || product.unit == ProductUnit::gram;
}

} // namespace

AppRole CoreNextSalesBridge::mapRole(const std::optional<QString> &roleName)
{
    if (!roleName)
        return AppRole::cashier;
    const QString name = roleName->toLower();
    if (name == u"owner" || name == u"patron")
        return AppRole::owner;
    if (name == u"admin" || name == u"administrator" || name == u"yonetici")
        return AppRole::admin;
    if (name == u"manager" || name == u"mudur")
        return AppRole::manager;
    return AppRole::cashier;
}

CoreCartItem CoreNextSalesBridge::cartLine(const SaleItemInput &line, const ProductEntity &product)
{
    const bool weighed = bridgeSoldByWeight(product);
    qint64 quantity = 0;
    if (weighed) {
        // The counter weighs in kilograms; its whole-number count is the grams themselves.
        quantity = line.saleQuantity > 0 ? std::llround(line.saleQuantity * 1000.0) : line.quantity;
    } else {
        double real = line.saleQuantity;
        if (real == 1.0 && line.quantity != 1)
            real = double(line.quantity);
        const double rounded = std::round(real);
        quantity = rounded >= double(kBridgeMaxPieces) ? kBridgeMaxPieces
                                                       : std::max<qint64>(1, qint64(rounded));
    }
    const MoneyCents price
            = line.unitPrice > 0 ? MoneyCents(repo_rows::cents(line.unitPrice)) : product.price;
    return CoreCartItem { product, quantity, price, MoneyCents(0), weighed };
}

QList<PaymentSplitEntity>
CoreNextSalesBridge::paymentSplits(const CoreNextSaleRequest &request,
                                   MoneyCents netTotal,
                                   const std::optional<CustomerEntity> &customer)
{
    const qint64 n = netTotal.value();
    const QString method = request.paymentMethod.toLower();
    QList<PaymentSplitEntity> splits;
    const auto add
            = [&](PaymentType type, qint64 cents, std::optional<QString> note = std::nullopt) {
                  splits << PaymentSplitEntity { type, MoneyCents(cents), std::move(note) };
              };
    const Json meta = request.terminalMetadata && request.terminalMetadata->is_object()
            ? *request.terminalMetadata
            : Json::object();

    if (method == u"on_account" || method == u"veresiye" || method == u"debt"
        || method == u"credit") {
        add(PaymentType::onAccount, n, bridgeCustomerNote(customer));
    } else if (meta.contains("splits") && meta["splits"].is_array()) {
        for (const Json &element : meta["splits"]) {
            if (!element.is_object())
                continue;
            const QString type = element.contains("type") && !element["type"].is_null()
                    ? bridgeTextForm(element["type"]).toLower()
                    : QStringLiteral("cash");
            const double amount = bridgeAmount(element, "amount");
            if (!(amount * 100.0 > 0))
                continue;
            PaymentType kind = PaymentType::cash;
            if (type == u"card" || type == u"credit_card" || type == u"kart")
                kind = PaymentType::creditCard;
            else if (type == u"on_account" || type == u"veresiye" || type == u"debt")
                kind = PaymentType::onAccount;
            else if (type == u"bank_transfer" || type == u"havale")
                kind = PaymentType::bankTransfer;
            std::optional<QString> note;
            if (element.contains("note") && !element["note"].is_null())
                note = bridgeTextForm(element["note"]);
            add(kind, repo_rows::cents(amount), note);
        }
    } else if (request.terminalMetadata
               && (meta.contains("cash_amount") || meta.contains("card_amount")
                   || meta.contains("payment_breakdown"))) {
        // The counter's mixed payment sends its parts as a breakdown; its card part is card money,
        // never cash in the drawer. What they leave unpaid becomes the debt at checkout.
        const Json breakdown
                = meta.contains("payment_breakdown") && meta["payment_breakdown"].is_object()
                ? meta["payment_breakdown"]
                : Json::object();
        const qint64 cash = meta.contains("cash_amount")
                ? repo_rows::cents(bridgeAmount(meta, "cash_amount"))
                : repo_rows::cents(bridgeAmount(breakdown, "cash_applied"));
        const qint64 card = meta.contains("card_amount")
                ? repo_rows::cents(bridgeAmount(meta, "card_amount"))
                : repo_rows::cents(bridgeAmount(breakdown, "card"));
        if (cash > 0)
            add(PaymentType::cash, cash);
        if (card > 0)
            add(PaymentType::creditCard, card);
    } else {
        PaymentType type = PaymentType::cash;
        if (method == u"credit_card" || method == u"card" || method == u"kart")
            type = PaymentType::creditCard;
        else if (method == u"bank_transfer" || method == u"havale" || method == u"eft")
            type = PaymentType::bankTransfer;
        const qint64 paid = repo_rows::cents(request.paidAmount);
        if (paid > 0)
            add(type, std::clamp<qint64>(paid, 0, std::max<qint64>(n, 0)));
        if (paid < n)
            add(PaymentType::onAccount,
                n - std::max<qint64>(paid, 0),
                bridgeCustomerNote(customer));
    }
    if (splits.isEmpty())
        add(PaymentType::cash, n);
    return splits;
}

CoreNextSaleExecutor
CoreNextSalesBridge::createSaleExecutor(std::shared_ptr<CoreAppDatabase> database,
                                        std::shared_ptr<SalesEngineAdapter> adapter)
{
    return [database, adapter](const CoreNextSaleRequest &request) -> std::optional<SaleEntity> {
        std::optional<CustomerEntity> customer;
        if (!request.customerId.isEmpty()) {
            const Rows rows = database->query(
                    QStringLiteral("customers"),
                    { {}, QStringLiteral("id = ?"), { request.customerId }, {}, 1, std::nullopt });
            if (!rows.empty())
                customer = CustomerEntity::fromMap(rows.front());
        }

        SqliteProductRepository products(*database);
        QList<CoreCartItem> lines;
        for (const SaleItemInput &item : request.items) {
            // A line must name a product of the catalogue: its sale line refers to it, and a
            // made-up product would only fail later with the database's English message.
            const std::optional<ProductEntity> product = products.getById(item.productId);
            if (!product)
                throw StateError(QStringLiteral("\"%1\" ürünü katalogda bulunamadı (barkod %2). "
                                                "Satış kaydedilmedi.")
                                         .arg(item.productName.value_or(QStringLiteral("Ürün")),
                                              item.productId));
            lines << cartLine(item, *product);
        }

        qint64 subtotal = 0;
        for (const CoreCartItem &line : lines)
            subtotal += line.lineTotal().value();
        const MoneyCents discount(repo_rows::cents(request.discountAmount));
        const MoneyCents net(std::max<qint64>(subtotal - discount.value(), 0));
        const QList<PaymentSplitEntity> splits = paymentSplits(request, net, customer);

        adapter->syncFromCartItems(customer, discount, lines, splits);
        const ActorContext actor { request.cashierName.isEmpty() ? QStringLiteral("Kasiyer")
                                                                 : request.cashierName,
                                   mapRole(request.userRole) };
        const QString receipt = QStringLiteral("RCP-") + QString::number(Clock::instance().nowMs());
        const std::optional<QString> key = request.idempotencyKey.isEmpty()
                ? std::nullopt
                : std::optional(request.idempotencyKey);
        const SalesEngineCheckoutResult result = adapter->executeCheckout(actor, key, receipt);
        if (!result.isSuccess)
            throw StateError(
                    QStringLiteral("CoreNext satış motoru hatası: Satış başarısız. Sebep: ")
                    + result.errorMessage.value_or(QString()));
        return result.toSaleEntity(
                request.cashierName.isEmpty() ? std::nullopt : std::optional(request.cashierName),
                request.paymentMethod);
    };
}

RefundRequest CoreNextSalesBridge::refundRequest(CoreAppDatabase &database,
                                                 const CoreNextRefundRequest &request)
{
    RefundRequest refund;
    refund.saleId = request.saleId;
    SqliteProductRepository products(database);
    for (const SaleItemInput &item : request.itemsToReturn) {
        // The sale holds weighed goods in grams; the return names kilograms.
        const std::optional<ProductEntity> product = products.getById(item.productId);
        qint64 quantity = item.quantity;
        if (product && bridgeSoldByWeight(*product))
            quantity = item.saleQuantity > 0 ? std::llround(item.saleQuantity * 1000.0)
                                             : item.quantity;
        refund.items << RefundItemRequest { item.productId, quantity, item.saleItemId };
    }
    // No role is no authority: a cashier, whom the refund permission refuses.
    refund.actor = ActorContext { request.cashierName.isEmpty()
                                          ? QStringLiteral("Yetkili Kasiyer / Yönetici")
                                          : request.cashierName,
                                  mapRole(request.userRole) };
    // The money goes where the user chose: only a cash refund pays out of the drawer (a card
    // sale's money too), and "balance" or "credit" credits the customer's account.
    const QString method = request.refundMethod.trimmed().toLower();
    refund.allowCashRefundForCardSale = method == u"cash";
    if (method == u"cash")
        refund.method = RefundMethod::cash;
    else if (method == u"balance" || method == u"credit")
        refund.method = RefundMethod::account;
    if (request.idempotencyKey && !request.idempotencyKey->trimmed().isEmpty())
        refund.idempotencyKey = request.idempotencyKey;
    const QString reason = request.reason.trimmed();
    refund.reason = reason.isEmpty() ? QStringLiteral("Müşteri İadesi") : reason;
    return refund;
}

CoreNextRefundExecutor
CoreNextSalesBridge::createRefundExecutor(std::shared_ptr<CoreAppDatabase> database)
{
    auto useCase = std::make_shared<CoreRefundUseCase>(database);
    return CoreNextRefundExecutor(
            [database, useCase](const CoreNextRefundRequest &request) {
                useCase->execute(refundRequest(*database, request));
            },
            [database, useCase](const CoreNextRefundRequest &request) {
                const RefundQuote quote = useCase->quote(refundRequest(*database, request));
                return CoreNextRefundQuote { quote.amountCents, quote.cashRefundableCents };
            });
}

} // namespace korvane::core_next
