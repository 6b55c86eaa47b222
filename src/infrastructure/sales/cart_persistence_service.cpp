/*
 * Writes the sales cart to the preference store and builds it again from there. Saving assembles
 * the JSON objects of products and quantities from text kept per line in m_lines, gathers them
 * with the single values in one batch and applies that batch once. Loading goes the other way key
 * by key, and a product, quantity or customer that cannot be decoded is left out while the rest is
 * still restored. The key constants tie the operations together: a key that is saved must also be
 * loaded and cleared. m_lines is only a cache of encoded text, and nothing is loaded from it.
 */
#include "infrastructure/sales/cart_persistence_service.h"

#include "domain/utils/safe_money.h"
#include "platform/json/json.h"
#include "platform/logging/log_categories.h"

#include <QDebug>

#include <cmath>

namespace korvane {

namespace {

// These strings are the names under which saved carts lie in the store, so after changing one,
// that part of an existing cart reads as absent.
const QString cartKeyQuantities = QStringLiteral("korvane_cart_quantities");
const QString cartKeyProducts = QStringLiteral("korvane_cart_products");
const QString cartKeyPaymentMethod = QStringLiteral("korvane_cart_payment_method");
const QString cartKeyPaidAmount = QStringLiteral("korvane_cart_paid_amount");
// Amounts are kept twice, as a real and in whole cents. On loading the stored cents win; the real
// is converted only when the cents key is absent.
const QString cartKeyPaidAmountCents = QStringLiteral("korvane_cart_paid_amount_cents");
const QString cartKeyDiscountAmount = QStringLiteral("korvane_cart_discount_amount");
const QString cartKeyDiscountAmountCents = QStringLiteral("korvane_cart_discount_amount_cents");
const QString cartKeyStatus = QStringLiteral("korvane_cart_fsm_status");
const QString cartKeyIdempotencyKey = QStringLiteral("korvane_cart_idempotency_key");
const QString cartKeyKarmaCashTendered = QStringLiteral("korvane_cart_karma_cash_tendered");
const QString cartKeyKarmaCashApplied = QStringLiteral("korvane_cart_karma_cash_applied");
const QString cartKeyKarmaCard = QStringLiteral("korvane_cart_karma_card");
const QString cartKeyKarmaDebt = QStringLiteral("korvane_cart_karma_debt");
const QString cartKeyKarmaChange = QStringLiteral("korvane_cart_karma_change");
const QString cartKeyCustomer = QStringLiteral("korvane_cart_customer");

// The order must match the karma arrays in saveCart and loadCart, which are paired with this one
// by index. Reordering only one of them would file an amount under another amount's key.
const QString *const cartKarmaKeys[] = { &cartKeyKarmaCashTendered,
                                         &cartKeyKarmaCashApplied,
                                         &cartKeyKarmaCard,
                                         &cartKeyKarmaDebt,
                                         &cartKeyKarmaChange };

QString cartJsonText(const Json &value)
{
    return QString::fromStdString(json::dump(value));
}

// The stored JSON text, or none with the console line when it is not JSON.
std::optional<Json> cartDecode(const std::optional<QString> &text, const char *what)
{
    // An absent key is ordinary and gives no warning, unlike text that fails to parse. Valid JSON
    // of the wrong kind, such as a list, is returned as it is, so callers still test is_object.
    if (!text)
        return std::nullopt;
    try {
        return Json::parse(text->toStdString());
    } catch (const std::exception &error) {
        qCWarning(lcPlatform).noquote()
                << QStringLiteral("⚠️ CartPersistenceService.loadCart failed to decode %1: %2")
                           .arg(QLatin1String(what), QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

// A stored number counts by its whole part, a text when it is an integer; only positive ones.
std::optional<qint64> cartQuantityOf(const Json &value)
{
    // For example 3 and "3" give 3 and 2.9 gives 2, while 0.5 (cut to 0), "2.5", -1, true and null
    // give none.
    qint64 quantity = 0;
    if (value.is_number_integer()) {
        quantity = value.get<qint64>();
    } else if (value.is_number()) {
        const double real = value.get<double>();
        // Infinity and NaN have no whole part, and converting them to an integer is undefined.
        if (!std::isfinite(real))
            return std::nullopt;
        quantity = static_cast<qint64>(std::trunc(real));
    } else if (value.is_string()) {
        bool ok = false;
        quantity = QString::fromStdString(value.get<std::string>()).toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    return quantity > 0 ? std::optional(quantity) : std::nullopt;
}

} // namespace

CartPersistenceService::CartPersistenceService(std::shared_ptr<Preferences> prefs)
    : m_prefs(std::move(prefs))
{ }

// Returns the kept text of one line, encoding it only when it is new or its product has changed.
// The reference points into m_lines, so use it before the next call, which may insert a line and
// move the others.
const CartPersistenceService::SavedLine &
CartPersistenceService::savedLine(const QString &id, const ProductEntity &product)
{
    SavedLine &line = m_lines[id];
    // An encoded id has at least its two quotes, so an empty key can only mean an entry just
    // created by the lookup above.
    if (line.key.empty())
        line.key = json::dump(Json(id.toStdString()));
    // sameRow alone decides whether the kept text still holds. A product field that is written by
    // toMap but not compared there would go on being saved with its old value.
    if (line.member.empty() || !line.product.sameRow(product)) {
        line.product = product;
        line.member = line.key + ':' + json::dump(product.toMap());
    }
    return line;
}

void CartPersistenceService::saveCart(const SalesFlowState &cart)
{
    // The same text as dumping the two objects whole, put together from the kept lines.
    std::string products = "{";
    // After this loop each product of the cart has its line in m_lines, so the size comparison
    // further down is enough to tell that lines of removed products are left over.
    for (const auto &[id, product] : cart.cartProducts.entries()) {
        if (products.size() > 1)
            products += ',';
        products += savedLine(id, product).member;
    }
    products += '}';
    std::string quantities = "{";
    for (const auto &[id, quantity] : cart.cartQuantities.entries()) {
        if (quantities.size() > 1)
            quantities += ',';
        // An id with a product got its encoded key in the loop above. An id without one is encoded
        // here and not kept.
        const auto line = m_lines.constFind(id);
        quantities += line != m_lines.cend() ? line->key : json::dump(Json(id.toStdString()));
        quantities += ':';
        quantities += std::to_string(quantity);
    }
    quantities += '}';
    // Lines gone from the cart are not kept.
    if (m_lines.size() > cart.cartProducts.size())
        m_lines.removeIf([&](const auto &line) { return !cart.cartProducts.find(line.key()); });

    PreferencesBatch batch;
    batch.setString(cartKeyQuantities, QString::fromStdString(quantities))
            .setString(cartKeyProducts, QString::fromStdString(products))
            .setString(cartKeyPaymentMethod, cart.paymentMethod)
            .setDouble(cartKeyPaidAmount, cart.paidAmount)
            .setInt(cartKeyPaidAmountCents, cart.paidAmountCents())
            .setDouble(cartKeyDiscountAmount, cart.discountAmount)
            .setInt(cartKeyDiscountAmountCents, cart.discountAmountCents())
            .setString(cartKeyStatus, salesFlowStatusName(cart.status))
            .setString(cartKeyIdempotencyKey, cart.idempotencyKey);
    // With another payment method the karma keys are removed, so that the split of an earlier
    // karma payment does not come back; loadCart then reads 0.0 for each.
    if (cart.paymentMethod == u"karma") {
        const double karma[] = { cart.karmaCashTendered,
                                 cart.karmaCashApplied,
                                 cart.karmaCard,
                                 cart.karmaDebt,
                                 cart.karmaChange };
        for (size_t i = 0; i < std::size(cartKarmaKeys); ++i)
            batch.setDouble(*cartKarmaKeys[i], karma[i]);
    } else {
        for (const QString *key : cartKarmaKeys)
            batch.remove(*key);
    }
    if (cart.selectedCustomer)
        batch.setString(cartKeyCustomer, cartJsonText(cart.selectedCustomer->toMap()));
    else
        batch.remove(cartKeyCustomer);
    // Up to here the store is untouched. If this throws, m_lines already describes the new cart,
    // which does not disturb a retry: its text depends on the products, not on what the store
    // holds.
    m_prefs->apply(batch);
}

SavedCart CartPersistenceService::loadCart() const
{
    // Products and quantities are read separately, so a product can come back without a quantity
    // and a quantity without its product.
    SavedCart cart;
    if (const auto quantities = cartDecode(m_prefs->getString(cartKeyQuantities), "quantities");
        quantities && quantities->is_object()) {
        for (const auto &item : quantities->items())
            if (const auto quantity = cartQuantityOf(item.value()))
                cart.cartQuantities.set(QString::fromStdString(item.key()), *quantity);
    }
    if (const auto products = cartDecode(m_prefs->getString(cartKeyProducts), "products");
        products && products->is_object()) {
        for (const auto &item : products->items()) {
            if (!item.value().is_object())
                continue;
            const QString id = QString::fromStdString(item.key());
            // The try stands inside the loop so that a damaged row costs only its own product.
            try {
                cart.cartProducts.set(id, ProductEntity::fromMap(item.value()));
            } catch (const std::exception &error) {
                qCWarning(lcPlatform).noquote()
                        << QStringLiteral(
                                   "⚠️ CartPersistenceService: Failed to restore product "
                                   "%1: %2")
                                   .arg(id, QString::fromUtf8(error.what()));
            }
        }
    }
    if (const auto customer = cartDecode(m_prefs->getString(cartKeyCustomer), "customer");
        customer && customer->is_object()) {
        try {
            cart.selectedCustomer = CustomerEntity::fromMap(*customer);
        } catch (const std::exception &error) {
            qCWarning(lcPlatform).noquote()
                    << QStringLiteral(
                               "⚠️ CartPersistenceService.loadCart failed to decode customer: ")
                            + QString::fromUtf8(error.what());
        }
    }
    // The field's initial value from SavedCart serves as the default, "cash" here and "idle" for
    // the status below.
    cart.paymentMethod = m_prefs->getString(cartKeyPaymentMethod).value_or(cart.paymentMethod);
    cart.paidAmount = m_prefs->getDouble(cartKeyPaidAmount).value_or(0.0);
    // A stored real of 12.5 without a cents key gives 1250 cents.
    cart.paidAmountCents
            = m_prefs->getInt(cartKeyPaidAmountCents).value_or(SafeMoney::toCents(cart.paidAmount));
    cart.discountAmount = m_prefs->getDouble(cartKeyDiscountAmount).value_or(0.0);
    cart.discountAmountCents = m_prefs->getInt(cartKeyDiscountAmountCents)
                                       .value_or(SafeMoney::toCents(cart.discountAmount));
    double *const karma[] = { &cart.karmaCashTendered,
                              &cart.karmaCashApplied,
                              &cart.karmaCard,
                              &cart.karmaDebt,
                              &cart.karmaChange };
    for (size_t i = 0; i < std::size(cartKarmaKeys); ++i)
        *karma[i] = m_prefs->getDouble(*cartKarmaKeys[i]).value_or(0.0);
    cart.fsmStatus = m_prefs->getString(cartKeyStatus).value_or(cart.fsmStatus);
    cart.idempotencyKey = m_prefs->getString(cartKeyIdempotencyKey).value_or(QString());
    return cart;
}

void CartPersistenceService::clearCart()
{
    // m_lines is left alone; the next saveCart drops the lines its cart does not contain.
    PreferencesBatch batch;
    for (const QString *key : { &cartKeyQuantities,
                                &cartKeyProducts,
                                &cartKeyCustomer,
                                &cartKeyPaymentMethod,
                                &cartKeyPaidAmount,
                                &cartKeyPaidAmountCents,
                                &cartKeyDiscountAmount,
                                &cartKeyDiscountAmountCents,
                                &cartKeyStatus,
                                &cartKeyIdempotencyKey })
        batch.remove(*key);
    for (const QString *key : cartKarmaKeys)
        batch.remove(*key);
    m_prefs->apply(batch);
}

} // namespace korvane
