#include "core_next/infrastructure/migration/migration_catalog_step.h"

#include <SQLiteCpp/Database.h>

#include <QRegularExpression>

namespace korvane::core_next::migration {

namespace {

constexpr const char *kDefaultCustomerId = "customer-pesin-default";

Json catalogOptional(const std::optional<QString> &text)
{
    return text ? Json(*text) : Json();
}

void catalogCopyUsers(SQLite::Database &legacy, SQLite::Database &target, CatalogStepCounters &counters)
{
    BatchedWriter users(target, QStringLiteral("users"),
                        { QStringLiteral("id"), QStringLiteral("username"),
                          QStringLiteral("display_name"), QStringLiteral("role"),
                          QStringLiteral("pin_hash"), QStringLiteral("is_active"),
                          QStringLiteral("created_at") });
    forEachLegacyRow(legacy, QStringLiteral("SELECT * FROM users"), {}, [&](const Row &row) {
        const QString id = textOf(row, { "id" })
                                   .value_or(QStringLiteral("usr-") + textOr(row, { "username" }, {}));
        QString username = textOr(row, { "username", "email", "name" }, {}).trimmed();
        if (username.isEmpty())
            username = QStringLiteral("user_") + id;
        // A PIN is its own secret: the account password's hash never stands in for it, so a
        // user without a PIN has none until one is set.
        users.add({ id, username, textOr(row, { "name", "display_name", "username" },
                                         QStringLiteral("Kullanıcı")),
                    textOr(row, { "role" }, QStringLiteral("cashier")),
                    catalogOptional(textOf(row, { "pin_hash" })),
                    strictIntOf(row, { "is_active" }).value_or(1),
                    legacyTimeMs(row, { "created_at" }, nowMs()) });
        ++counters.uCount;
    });
    users.flush();
}

// Fills `lookup` (category name -> id) and counts what it writes.
void catalogCopyCategories(SQLite::Database &legacy,
                           SQLite::Database &target,
                           QHash<QString, QString> &lookup,
                           CatalogStepCounters &counters)
{
    if (legacyTableExists(legacy, QStringLiteral("categories"))) {
        BatchedWriter categories(target, QStringLiteral("categories"),
                                 { QStringLiteral("id"), QStringLiteral("name"),
                                   QStringLiteral("color_hex"), QStringLiteral("sort_order"),
                                   QStringLiteral("is_active"), QStringLiteral("updated_at") },
                                 BatchedWriter::Mode::upsert);
        forEachLegacyRow(legacy, QStringLiteral("SELECT * FROM categories"), {}, [&](const Row &row) {
            const QString id = textOr(row, { "id" }, {});
            const QString name = textOr(row, { "name" }, {});
            if (id.isEmpty() || name.isEmpty() || name.trimmed().isEmpty())
                return;
            categories.add({ id, name, catalogOptional(textOf(row, { "color_hex" })),
                             truncatedIntOf(row, { "sort_order" }).value_or(0),
                             strictIntOf(row, { "is_active" }).value_or(1), nowMs() });
            lookup.insert(name, id);
            ++counters.catCount;
        });
        categories.flush();
        return;
    }
    if (!legacyTableExists(legacy, QStringLiteral("products"))
        || !getTableColumns(legacy, QStringLiteral("products")).contains(QStringLiteral("category")))
        return;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    BatchedWriter categories(target, QStringLiteral("categories"),
                             { QStringLiteral("id"), QStringLiteral("name"),
                               QStringLiteral("color_hex"), QStringLiteral("sort_order"),
                               QStringLiteral("is_active"), QStringLiteral("updated_at") });
    forEachLegacyRow(legacy,
                     QStringLiteral("SELECT DISTINCT category FROM products WHERE category IS NOT "
                                    "NULL AND category != ''"),
                     {}, [&](const Row &row) {
                         const QString name = textOr(row, { "category" }, {}).trimmed();
                         if (name.isEmpty())
                             return;
                         const QString id = QStringLiteral("cat-")
                                 + name.toLower().replace(blanks, QStringLiteral("_"));
                         categories.add({ id, name, Json(), counters.catCount, 1, nowMs() });
                         lookup.insert(name, id);
                         ++counters.catCount;
                     });
    categories.flush();
}

void catalogCopyCustomers(SQLite::Database &legacy,
                          SQLite::Database &target,
                          MigrationRunState &state,
                          CatalogStepCounters &counters)
{
    const bool hasLedgerView
            = legacyTableExists(legacy, QStringLiteral("v_customer_ledger_effect"), true);
    QHash<QString, double> ledger;
    if (hasLedgerView) {
        forEachLegacyRow(legacy,
                         QStringLiteral("SELECT customer_id, SUM(balance_effect) as "
                                        "ledger_bal FROM v_customer_ledger_effect WHERE customer_id "
                                        "IS NOT NULL AND customer_id != '' GROUP BY customer_id"),
                         {}, [&](const Row &row) {
                             const QString id = textOr(row, { "customer_id" }, {});
                             if (!id.isEmpty())
                                 ledger.insert(id, realOf(row, { "ledger_bal" }).value_or(0.0));
                         });
    }

    // One batch for every customer: the proof of each runs before anything is written.
    BatchedWriter customers(target, QStringLiteral("customers"),
                            { QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("phone"),
                              QStringLiteral("email"), QStringLiteral("tax_number"),
                              QStringLiteral("tax_office"), QStringLiteral("balance_cents"),
                              QStringLiteral("credit_limit_cents"), QStringLiteral("notes"),
                              QStringLiteral("is_active"), QStringLiteral("is_deleted"),
                              QStringLiteral("updated_at") },
                            BatchedWriter::Mode::upsert, QStringLiteral("id"), false);
    forEachLegacyRow(legacy, QStringLiteral("SELECT * FROM customers"), {}, [&](const Row &row) {
        const QString rawId = textOr(row, { "id" }, {});
        const QString id = rawId.trimmed().isEmpty() ? QString::fromLatin1(kDefaultCustomerId) : rawId;
        const QString name = textOr(row, { "name" }, QStringLiteral("İsimsiz Müşteri"));
        const qint64 balanceCents = liraToCents(realOf(row, { "balance" }));

        if (hasLedgerView && id != QLatin1String(kDefaultCustomerId)) {
            // The ledger unrounded: a balance on a half kuruş is its ledger, however the two
            // sums of it rounded.
            const double ledgerLira = ledger.value(id, 0.0);
            const qint64 ledgerCents = liraToCents(ledgerLira);
            if (!roundsToCents(ledgerLira * 100.0, balanceCents))
                throw MigrationStateError(
                        QStringLiteral("MÜŞTERİ BAKİYE SAPMASI TESPİT EDİLDİ! Müşteri: ") + id
                        + QStringLiteral(" (") + name + QStringLiteral(") için customers.balance (")
                        + QString::number(balanceCents)
                        + QStringLiteral(" kuruş) ile v_customer_ledger_effect defter toplamı (")
                        + QString::number(ledgerCents)
                        + QStringLiteral(" kuruş) uyuşmuyor! Finansal bütünlük ve adli kural gereği "
                                         "migrasyon güvenli biçimde durduruldu."));
        }
        if (const auto minor = truncatedIntOf(row, { "balance_minor" }); minor && *minor != balanceCents)
            state.discrepancies.push_back({ id, balanceCents, *minor, *minor - balanceCents });

        const qint64 creditLimit
                = resolveAmountCents(row, { "credit_limit" }, { "credit_limit_minor" });
        customers.add({ id, name, catalogOptional(textOf(row, { "phone" })),
                        catalogOptional(textOf(row, { "email" })),
                        catalogOptional(textOf(row, { "tax_number" })),
                        catalogOptional(textOf(row, { "tax_office" })), balanceCents, creditLimit,
                        catalogOptional(textOf(row, { "notes" })),
                        strictIntOf(row, { "is_active" }).value_or(1),
                        strictIntOf(row, { "is_deleted" }).value_or(0), nowMs() });
        ++counters.cCount;
    });
    customers.flush();
}

void catalogCopyProducts(SQLite::Database &legacy,
                         SQLite::Database &target,
                         const QHash<QString, QString> &categoryLookup,
                         MigrationRunState &state,
                         CatalogStepCounters &counters,
                         const MigrationProgressSink &progress)
{
    BatchedWriter products(target, QStringLiteral("products"),
                           { QStringLiteral("id"), QStringLiteral("barcode"), QStringLiteral("name"),
                             QStringLiteral("category_id"), QStringLiteral("price_cents"),
                             QStringLiteral("cost_price_cents"), QStringLiteral("vat_rate"),
                             QStringLiteral("unit"), QStringLiteral("stock_quantity"),
                             QStringLiteral("critical_threshold"), QStringLiteral("image_url"),
                             QStringLiteral("is_active"), QStringLiteral("is_deleted"),
                             QStringLiteral("updated_at") },
                           BatchedWriter::Mode::upsert, QStringLiteral("id"), false);
    forEachLegacyRow(legacy, QStringLiteral("SELECT * FROM products"), {}, [&](const Row &row) {
        const QString barcode = textOr(row, { "barcode", "sku", "id" }, {}).trimmed();
        if (barcode.isEmpty())
            return;
        const QString id = textOf(row, { "id" }).value_or(barcode);
        Json category;
        if (const auto own = textOf(row, { "category_id" }))
            category = *own;
        else if (const auto name = textOf(row, { "category" }); name && categoryLookup.contains(*name))
            category = categoryLookup.value(*name);

        // The legacy kuruş columns are NOT NULL DEFAULT 0 and older writers left them at 0, so a
        // kuruş column is only trusted where resolveAmountCents trusts it; taken alone it would
        // price every such product at nothing.
        Json cost;
        if (firstPresent(row, { "purchase_price", "purchase_price_minor" }))
            cost = resolveAmountCents(row, { "purchase_price" }, { "purchase_price_minor" });
        else if (const auto costPrice = realOf(row, { "cost_price" }))
            cost = liraToCents(*costPrice);

        const bool byWeight = textOf(row, { "sale_type" }) == QStringLiteral("weighed")
                || textOf(row, { "unit" }) == QStringLiteral("kg");
        products.add({ id, barcode, textOr(row, { "name" }, QStringLiteral("İsimsiz Ürün")), category,
                       resolveAmountCents(row, { "price" }, { "price_minor" }),
                       cost, truncatedIntOf(row, { "vat_rate", "vat" }).value_or(20),
                       byWeight ? QStringLiteral("kg") : QStringLiteral("piece"),
                       realOf(row, { "stock_quantity", "quantity" }).value_or(0.0),
                       realOf(row, { "min_stock" }).value_or(5.0),
                       catalogOptional(textOf(row, { "image_url" })),
                       strictIntOf(row, { "is_active" }).value_or(1),
                       strictIntOf(row, { "is_deleted" }).value_or(0), nowMs() });
        state.productBarcodeMap.insert(id, barcode);
        ++counters.pCount;
        if (products.full()) {
            products.flush();
            reportProgress(progress, QStringLiteral("Ürünler aktarılıyor"),
                           QStringLiteral("%1 ürün").arg(counters.pCount), 0.1);
        }
    });
    products.flush();
}

} // namespace

CatalogStepCounters migrateCatalogAndCustomers(SQLite::Database &legacy,
                                               SQLite::Database &target,
                                               MigrationRunState &state,
                                               const MigrationProgressSink &progress)
{
    CatalogStepCounters counters;
    QHash<QString, QString> categoryLookup;
    if (state.fullScope && legacyTableExists(legacy, QStringLiteral("users")))
        catalogCopyUsers(legacy, target, counters);
    if (state.fullScope)
        catalogCopyCategories(legacy, target, categoryLookup, counters);
    reportProgress(progress, QStringLiteral("Cariler aktarılıyor"), QString(), 0.05);
    if (legacyTableExists(legacy, QStringLiteral("customers")))
        catalogCopyCustomers(legacy, target, state, counters);
    reportProgress(progress, QStringLiteral("Ürünler aktarılıyor"), QString(), 0.08);
    if (legacyTableExists(legacy, QStringLiteral("products")))
        catalogCopyProducts(legacy, target, categoryLookup, state, counters, progress);
    return counters;
}

} // namespace korvane::core_next::migration
