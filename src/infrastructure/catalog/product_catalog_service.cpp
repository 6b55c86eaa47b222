/*
 * Writes product changes and their audit records in one transaction, with commit() as the only way
 * in. addProduct() and updateProduct() each hand it a callback that does the repository write and
 * returns what to record. commit() then runs the two records in turn: the event callback on the
 * audit service, then the action and its JSON details on the plain log. An exception from the
 * write callback reaches the caller and undoes the whole transaction, while one from a record ends
 * with that record.
 */
#include "infrastructure/catalog/product_catalog_service.h"

#include "domain/repositories/i_product_repository.h"
#include "domain/services/audit_service.h"
#include "domain/services/telemetry_service.h"
#include "domain/utils/number_text.h"
#include "infrastructure/audit/audit_log_service.h"
#include "infrastructure/database/gateway/db_gateway.h"
#include "platform/errors/diagnostics.h"

namespace korvane {

// Built inside the write callback but used after it has returned, so `event` must not refer to
// locals of that callback.
struct ProductCatalogService::AuditRecords
{
    std::function<void(AuditService &)> event;
    QString action;
    Json details;
};

namespace {

const QString kContext = QStringLiteral("product_catalog_service");

// "Ad: Süt, Fiyat: ₺10.0, Miktar: 3".
QString summary(const ProductEntity &p)
{
    return QStringLiteral("Ad: ") + p.name + QStringLiteral(", Fiyat: ₺") + realText(p.price)
            + QStringLiteral(", Miktar: ") + p.quantity.toString();
}

Json oldAndNew(Json before, Json after)
{
    Json pair = Json::object();
    pair["old"] = std::move(before);
    pair["new"] = std::move(after);
    return pair;
}

// The audit's name for an edit and the fields it changed, from the catalogue's product before
// and after the write.
struct ProductChange
{
    QString event;
    Json changes = Json::object();
};

// Compares price, quantity and name only. A price change outranks a quantity change in the event
// name, but `changes` lists both: price 10 to 12 with quantity 3 to 5 gives "price_changed" with a
// "price" and a "quantity" entry. A new name alone stays "product_updated". Without a product from
// before, the changes are an empty object.
ProductChange describeChange(const std::optional<ProductEntity> &before, const ProductEntity &after)
{
    ProductChange change { QStringLiteral("product_updated") };
    if (!before)
        return change;
    const bool price = before->price != after.price;
    const bool quantity = !(before->quantity == after.quantity);
    if (price)
        change.changes["price"] = oldAndNew(before->price, after.price);
    if (quantity)
        change.changes["quantity"] = oldAndNew(before->quantity.toJson(), after.quantity.toJson());
    if (before->name != after.name)
        change.changes["name"] = oldAndNew(before->name, after.name);
    if (price)
        change.event = QStringLiteral("price_changed");
    else if (quantity)
        change.event = QStringLiteral("stock_adjusted");
    return change;
}

} // namespace

ProductCatalogService::ProductCatalogService(std::shared_ptr<DbGateway> gateway,
                                             std::shared_ptr<IProductRepository> repository,
                                             std::shared_ptr<AuditService> audit,
                                             std::shared_ptr<AuditLogService> auditLog)
    : m_gateway(std::move(gateway))
    , m_repository(std::move(repository))
    , m_audit(std::move(audit))
    , m_auditLog(std::move(auditLog))
{ }

void ProductCatalogService::commit(const std::function<AuditRecords()> &write)
{
    // Runs while the outer transaction is open, which makes the inner transaction() a savepoint.
    // It catches everything, since an exception leaving here would roll back the product write as
    // well.
    const auto underSavepoint = [this](const std::function<void()> &record) {
        try {
            m_gateway->transaction(record);
        } catch (...) {
            TelemetryService::instance().logError(ErrorInfo::from(std::current_exception()),
                                                  currentStackTrace(),
                                                  kContext,
                                                  { .level = LogLevel::warning });
        }
    };
    m_gateway->transaction([&] {
        const AuditRecords records = write();
        underSavepoint([&] { records.event(*m_audit); });
        underSavepoint([&] {
            m_auditLog->log(records.action, QString::fromStdString(json::dump(records.details)));
        });
    });
}

void ProductCatalogService::addProduct(const ProductEntity &product)
{
    commit([&] {
        m_repository->create(product);
        Json details = Json::object();
        details["id"] = product.id;
        details["name"] = product.name;
        details["price"] = product.price;
        details["quantity"] = product.quantity.toJson();
        // Capturing by reference holds although the write callback has returned by the time this
        // runs: `product` is the caller's object and outlives commit(). `details` is a local, so
        // it is moved into the result.
        return AuditRecords {
            [&](AuditService &audit) {
                audit.logEvent(QStringLiteral("product"),
                               QStringLiteral("product_created"),
                               { .entityId = product.id,
                                 .newValue = summary(product),
                                 .notes = QStringLiteral("Yeni ürün eklendi: ") + product.name });
            },
            QStringLiteral("product_created"),
            std::move(details),
        };
    });
}

void ProductCatalogService::updateProduct(const ProductEntity &product,
                                          const std::optional<QString> &oldId,
                                          const std::optional<ProductEntity> &loaded)
{
    commit([&] {
        // Must be read before the update, and under the id the product had until now. When an edit
        // renames "A" to "B", `stored` is looked up as "A" and `written` below as "B".
        const std::optional<ProductEntity> stored
                = m_repository->findById(oldId.value_or(product.id));
        m_repository->update(product, oldId, loaded);
        // Falls back to the product as passed in when the catalogue has no entry under the new id
        // after the write.
        const ProductEntity written = m_repository->findById(product.id).value_or(product);
        const ProductChange change = describeChange(stored, written);
        Json details = Json::object();
        details["id"] = written.id;
        details["old_id"] = oldId ? Json(*oldId) : Json();
        details["name"] = written.name;
        details["changes"] = change.changes;
        return AuditRecords {
            [stored, written, event = change.event](AuditService &audit) {
                // "price_changed" comes only with a stored product, so the test on `stored` guards
                // the dereference. This record carries just the two prices; a quantity or name
                // changed in the same edit shows in the "changes" of the plain log's details.
                if (stored && event == u"price_changed") {
                    audit.logPriceChange(written.id, written.name, stored->price, written.price);
                    return;
                }
                audit.logEvent(
                        QStringLiteral("product"),
                        event,
                        { .entityId = written.id,
                          .oldValue = stored ? std::optional(summary(*stored)) : std::nullopt,
                          .newValue = summary(written),
                          .notes = QStringLiteral("Ürün güncellendi: ") + written.name });
            },
            change.event,
            std::move(details),
        };
    });
}

} // namespace korvane
