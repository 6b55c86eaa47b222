/*
 * Sets up a database for sale and refund tests and wraps the two use cases in short calls. A test
 * inserts products and customers, reads them back as cart lines through line(), puts those into a
 * request() and hands it to checkout(); the id of the sale it returns then goes to refund(). The
 * outcome is read with plain SQL through rows() and one(), and a dump() taken before and after a
 * call shows whether the call changed the file.
 */
#pragma once

// A Core Next file in a temporary folder with a few products and customers, and the carts,
// actors and checkouts the sale and refund tests build on.

#include "../core_next_files.h"
#include "core_next/domain/usecases/core_checkout_use_case.h"
#include "core_next/domain/usecases/core_refund_use_case.h"
#include "core_next/infrastructure/database/core_app_database.h"
#include "platform/clock/clock.h"
#include "support/test_support.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

namespace korvane::test {

// GoogleTest builds a new fixture for each test, so no rows, receipts or keys carry over from one
// test to the next.
class CoreNextShop : public ::testing::Test
{
protected:
    CoreNextShop()
        : clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 16), QTime(10, 0))))
        , scopedClock(clock)
        , path(dir.filePath(QStringLiteral("korvane_core_v2.db")))
        , database(core_next::CoreAppDatabase::open(path))
    { }

    // Stock counts in the product's own unit, so a "kg" product holds kilograms although its cart
    // lines take grams. The barcode and name follow from the id.
    void addProduct(const QString &id, qint64 priceCents, double stock = 10.0,
                    const QString &unit = QStringLiteral("piece"),
                    const QString &saleType = QStringLiteral("piece"), int vat = 20)
    {
        Json row = Json::object();
        row["id"] = id;
        row["barcode"] = QString(QStringLiteral("B-") + id);
        row["name"] = QString(QStringLiteral("ÜRÜN ") + id.toUpper());
        row["price_cents"] = priceCents;
        row["vat_rate"] = vat;
        row["unit"] = unit;
        row["sale_type"] = saleType;
        row["stock_quantity"] = stock;
        row["updated_at"] = 1;
        database->executor().insert(QStringLiteral("products"), row, ConflictAlgorithm::abort);
    }

    void addCustomer(const QString &id, qint64 balanceCents = 0, qint64 limitCents = 0)
    {
        Json row = Json::object();
        row["id"] = id;
        row["name"] = QString(QStringLiteral("MÜŞTERİ ") + id.toUpper());
        row["balance_cents"] = balanceCents;
        row["credit_limit_cents"] = limitCents;
        row["updated_at"] = 1;
        database->executor().insert(QStringLiteral("customers"), row, ConflictAlgorithm::abort);
    }

    core_next::ProductEntity product(const QString &id)
    {
        // at(0) relies on the row being there: add the product before asking for it.
        const Rows rows = database->query(QStringLiteral("products"),
                                          { {}, QStringLiteral("id = ?"), { id }, {}, 1, std::nullopt });
        return core_next::ProductEntity::fromMap(rows.at(0));
    }

    core_next::CustomerEntity customer(const QString &id)
    {
        const Rows rows = database->query(QStringLiteral("customers"),
                                          { {}, QStringLiteral("id = ?"), { id }, {}, 1, std::nullopt });
        return core_next::CustomerEntity::fromMap(rows.at(0));
    }

    // A line of the stored product at its stored price; weighed lines take grams.
    core_next::CoreCartItem line(const QString &productId, qint64 quantity, bool weighed = false)
    {
        // The product is read anew on each call, so the line carries the price and stock stored at
        // that moment.
        const core_next::ProductEntity p = product(productId);
        return core_next::CoreCartItem { p, quantity, p.price, MoneyCents(0), weighed };
    }

    static core_next::PaymentSplitEntity pay(core_next::PaymentType type, qint64 cents)
    {
        return core_next::PaymentSplitEntity { type, MoneyCents(cents), std::nullopt };
    }

    core_next::CheckoutRequest request(QList<core_next::CoreCartItem> items,
                                       QList<core_next::PaymentSplitEntity> parts,
                                       const QString &receipt,
                                       std::optional<QString> customerId = std::nullopt,
                                       qint64 discount = 0)
    {
        core_next::CheckoutRequest r;
        r.state.items = std::move(items);
        r.state.paymentSplits = std::move(parts);
        r.state.generalDiscount = MoneyCents(discount);
        // The customer is read when the request is built, so its balance is the one before this
        // sale. Build the request after any earlier sale to the same customer.
        if (customerId)
            r.state.selectedCustomer = customer(*customerId);
        r.receiptNo = receipt;
        // The key follows from the receipt, "R1" giving "key-R1". Two sales in one test therefore
        // need different receipts, or they would share a key as well.
        r.idempotencyKey = QStringLiteral("key-") + receipt;
        r.actor = manager;
        return r;
    }

    core_next::SaleOrderEntity checkout(const core_next::CheckoutRequest &r)
    {
        return core_next::CoreCheckoutUseCase(database).execute(r);
    }

    core_next::RefundResultEntity refund(const QString &saleId,
                                         QList<core_next::RefundItemRequest> items,
                                         std::optional<QString> key = std::nullopt,
                                         bool allowCashForCard = false,
                                         std::optional<core_next::RefundMethod> method = std::nullopt)
    {
        // Without a method the use case works out the channel from the sale's payments. The fixed
        // reason matters to the tests, which look for it in stock movements and event payloads.
        core_next::RefundRequest r;
        r.saleId = saleId;
        r.items = std::move(items);
        r.reason = QStringLiteral("Müşteri İadesi");
        r.actor = manager;
        r.idempotencyKey = std::move(key);
        r.allowCashRefundForCardSale = allowCashForCard;
        r.method = method;
        return core_next::CoreRefundUseCase(database).execute(r);
    }

    Rows rows(const QString &sql, const SqlArgs &args = {})
    {
        return database->executor().rawQuery(sql, args);
    }
    Json one(const QString &sql, const SqlArgs &args = {})
    {
        const Rows found = rows(sql, args);
        // No match gives a null Json instead of an error, which lets a test check that a row was
        // not written.
        return found.empty() ? Json() : found.front();
    }
    qint64 count(const QString &table)
    {
        // A table name can't be bound as an SQL parameter, so it is joined into the text.
        return one(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table)["n"].get<qint64>();
    }
    double stockOf(const QString &productId)
    {
        return one(QStringLiteral("SELECT stock_quantity FROM products WHERE id = ?"),
                   { productId })["stock_quantity"]
                .get<double>();
    }
    qint64 balanceOf(const QString &customerId)
    {
        return one(QStringLiteral("SELECT balance_cents FROM customers WHERE id = ?"),
                   { customerId })["balance_cents"]
                .get<qint64>();
    }
    QString dump() { return coreNextDump(database->targetDb()); }
    // NULL and numbers give an empty string, so this can't tell a missing text from an empty one.
    static QString text(const Json &value) { return value.is_string() ? value.get<QString>() : QString(); }

    // The message of what `action` throws; empty when it throws nothing.
    template<typename Action>
    static QString failureOf(Action &&action)
    {
        try {
            action();
        } catch (const AppError &e) {
            return e.message();
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }

    // Members are built in this order and destroyed in reverse. The path needs the folder, and the
    // database needs the path; on the way out the fixture lets go of the database before the
    // folder goes.
    std::shared_ptr<ManualClock> clock;
    ScopedClock scopedClock;
    TempDir dir;
    QString path;
    std::shared_ptr<core_next::CoreAppDatabase> database;
    // The tests refund as a manager because the staff role is refused.
    core_next::ActorContext manager { QStringLiteral("Kasiyer Ali"), core_next::AppRole::manager };
};

} // namespace korvane::test
