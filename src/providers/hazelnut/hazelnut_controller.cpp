/*
 * Carries out the hazelnut trade: batches held in escrow for customers, price cuts, advances,
 * warehouse stock and the slips printed for them. A write goes to the repository first, then the
 * container entries it affects are invalidated so that they are read again. Price cuts and
 * advances also check a permission and run in a unit of work with their audit entry. A new batch
 * or a single price cut publishes an event, whose failure is logged without touching the write.
 * Printing first settles the printer settings, then tries the print queue and falls back to the
 * direct printer service.
 */
#include "providers/hazelnut/hazelnut_controller.h"

#include "domain/events/event_publisher.h"
#include "domain/events/hazelnut_escrow_created_event.h"
#include "domain/events/hazelnut_price_cut_event.h"
#include "domain/services/audit_service.h"
#include "domain/services/telemetry_service.h"
#include "infrastructure/hazelnut/hazelnut_receipt_service.h"
#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"
#include "platform/errors/diagnostics.h"
#include "platform/logging/log_categories.h"
#include "providers/app/repository_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/customers/customer_providers.h"
#include "providers/customers/customer_repository_provider.h"
#include "providers/customers/ledger_providers.h"
#include "providers/hazelnut/hazelnut_providers.h"
#include "providers/printing/printing_providers.h"
#include "providers/settings/settings_providers.h"

#include <QDebug>

namespace korvane {
namespace {

// Takes the exception in flight, so it belongs inside a catch block; elsewhere there is no current
// exception to report.
void hazelnutControllerLogError(const QString &context)
{
    TelemetryService::instance().logError(
            ErrorInfo::from(std::current_exception()), currentStackTrace(), context);
}

// Records the exception in flight as a telemetry event and not as an error. The bare throw raises
// it again to get at its text; outside a catch block that would end the program through
// std::terminate.
void hazelnutControllerWarn(const char *event)
{
    QString text;
    try {
        throw;
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("bilinmeyen hata");
    }
    Json data = Json::object();
    data["error"] = text;
    TelemetryService::instance().logEvent(QString::fromLatin1(event), data);
}

// Extracts the text of an exception stored earlier. Rethrowing is how an exception_ptr is looked
// into, and the pointer must not be null.
QString hazelnutControllerErrorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("bilinmeyen hata");
    }
}

// Nothing is trimmed, so a text of spaces does not count as blank.
bool hazelnutBlank(const std::optional<QString> &text)
{
    return !text || text->isEmpty();
}

// A transport or capability value read as a whole number; the fallback when missing or not one.
int hazelnutConfigNumber(const Json &config, const char *key, int fallback)
{
    // find also gives end for a JSON value that is not an object, so a null config leads to the
    // fallback too.
    const auto found = config.find(key);
    if (found == config.end() || found->is_null())
        return fallback;
    // The number 9200 and the text " 9200 " both give 9200. Other kinds go through their JSON
    // text: 9200.0 stays "9200.0", which toInt rejects, so the fallback is returned.
    QString text;
    if (found->is_string())
        text = QString::fromStdString(found->get<std::string>());
    else if (found->is_number_integer())
        return int(found->get<qint64>());
    else
        text = QString::fromStdString(found->dump());
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// An empty text counts as missing, which lets callers put their default in with value_or.
std::optional<QString> hazelnutConfigText(const Json &config, const char *key)
{
    const auto found = config.find(key);
    if (found == config.end() || !found->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(found->get<std::string>());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Only logs the failure; the calling print method then goes on to the direct printer.
void hazelnutQueueFailed(const std::exception_ptr &error)
{
    qWarning().noquote() << QStringLiteral("[HazelnutController] PrintingApplicationService queue "
                                           "failed, fallback to printerService: ")
                    + hazelnutControllerErrorText(error);
}

// Wording for the audit notes. Any code other than the two tested here reads as a credit to the
// customer's account.
QString hazelnutSettlementLabel(const QString &settlementType)
{
    if (settlementType == QLatin1String("OFFSET_DEBT"))
        return QStringLiteral("Borca Mahsup");
    if (settlementType == QLatin1String("CASH_PAID"))
        return QStringLiteral("Nakit Ödeme");
    return QStringLiteral("Cariye Alacak");
}

// Fixed to one decimal, so 1250.04 becomes "1250.0 kg"; meant for reading and not for further
// arithmetic.
QString hazelnutKgText(double kg)
{
    return QString::number(kg, 'f', 1) + QStringLiteral(" kg");
}

} // namespace

// Both actions check the same permission, paymentsRecord; this text is what tells them apart in
// the request.
const QString HazelnutController::kPriceCutAction = QStringLiteral("Fiyat Kesimi Yetkisi");
const QString HazelnutController::kAdvanceAction = QStringLiteral("Avans Ödemesi Yetkisi");

// Keeps the Ref so that services are looked up when a method runs, while the repository is fixed
// at construction.
HazelnutController::HazelnutController(Ref ref, std::shared_ptr<IHazelnutRepository> repository)
    : m_ref(std::move(ref))
    , m_repository(std::move(repository))
{ }

// Returns the stored warehouses and, when there are none, writes a default one first. A call that
// looks like a plain read can therefore write and invalidate, but only while the repository holds
// no warehouse.
QList<WarehouseEntity> HazelnutController::getWarehouses()
{
    QList<WarehouseEntity> warehouses = m_repository->getWarehouses();
    if (!warehouses.isEmpty())
        return warehouses;
    const QDateTime now = Clock::instance().now();
    WarehouseEntity main;
    // A fixed id and not a generated one, so seeding again would name the same warehouse.
    main.id = WarehouseEntity::kMainId;
    main.name = QStringLiteral("Ana Depo (Silo 1)");
    main.location = QStringLiteral("Merkez");
    main.capacityKg = 50000;
    main.currentStockKg = 0;
    main.averageRendiment = 50;
    main.isActive = true;
    main.createdAt = now;
    main.updatedAt = now;
    m_repository->saveWarehouse(main);
    // Readers may already hold the empty list and have to fetch it again.
    m_ref.container().invalidate(warehousesProvider);
    // Read back so that the caller gets the warehouse as stored; the local value stands in if the
    // lookup finds nothing.
    return { m_repository->getWarehouseById(main.id).value_or(main) };
}

QList<CustomerHazelnutEscrowEntity>
HazelnutController::getCustomerEscrows(const QString &customerId)
{
    return m_repository->getCustomerEscrows(customerId);
}

// The write comes before the invalidations, as in the methods below. The other way round, a reader
// could rebuild its entry from the old data; and if the write throws, the entries stay as they
// were.
void HazelnutController::saveWarehouse(const WarehouseEntity &warehouse)
{
    m_repository->saveWarehouse(warehouse);
    Container &container = m_ref.container();
    container.invalidate(warehouseDetailProvider(warehouse.id));
    container.invalidate(warehousesProvider);
}

void HazelnutController::deleteWarehouse(const QString &warehouseId)
{
    m_repository->deleteWarehouse(warehouseId);
    Container &container = m_ref.container();
    // The detail entry goes along with the list, or a page open on the deleted warehouse would
    // keep its old data.
    container.invalidate(warehousesProvider);
    container.invalidate(warehouseDetailProvider(warehouseId));
}

// Takes kg out of one warehouse and returns the movement the repository recorded. Both the stock
// and the history change, so the detail, the movements and the list are all renewed.
WarehouseHazelnutMovementEntity
HazelnutController::dispatchFromWarehouse(const QString &warehouseId,
                                          double kg,
                                          const QString &movementType,
                                          const std::optional<QString> &description)
{
    WarehouseHazelnutMovementEntity movement
            = m_repository->dispatchFromWarehouse(warehouseId, kg, movementType, description);
    Container &container = m_ref.container();
    container.invalidate(warehouseDetailProvider(warehouseId));
    container.invalidate(warehouseMovementsProvider(warehouseId));
    container.invalidate(warehousesProvider);
    return movement;
}

void HazelnutController::transferBetweenWarehouses(const QString &sourceId,
                                                   const QString &targetId,
                                                   double kg,
                                                   const std::optional<QString> &note)
{
    m_repository->transferBetweenWarehouses(sourceId, targetId, kg, note);
    Container &container = m_ref.container();
    // Both ends change, so a transfer from A to B renews the detail and movements of A and of B;
    // the list they share is renewed once afterwards.
    for (const QString &id : { sourceId, targetId }) {
        container.invalidate(warehouseDetailProvider(id));
        container.invalidate(warehouseMovementsProvider(id));
    }
    container.invalidate(warehousesProvider);
}

// Takes a delivery into escrow. The weights, sack count and rendiment pass to the repository as
// given, and the batch it returns feeds both the event and the caller. Customer and warehouse
// entries are renewed together because the batch belongs to one and lies in the other.
CustomerHazelnutEscrowEntity
HazelnutController::addEscrowBatch(const QString &customerId,
                                   const QString &warehouseId,
                                   double grossKg,
                                   int sackCount,
                                   double tareKg,
                                   double tarePerSack,
                                   double rendiment,
                                   const std::optional<QString> &receiptNo,
                                   const std::optional<QString> &notes)
{
    CustomerHazelnutEscrowEntity batch = m_repository->addEscrowBatch(customerId,
                                                                      warehouseId,
                                                                      grossKg,
                                                                      sackCount,
                                                                      tareKg,
                                                                      tarePerSack,
                                                                      rendiment,
                                                                      receiptNo,
                                                                      notes);
    Container &container = m_ref.container();
    container.invalidate(customerEscrowsProvider(customerId));
    container.invalidate(customerEscrowMovementsProvider(customerId));
    container.invalidate(warehousesProvider);
    container.invalidate(warehouseDetailProvider(warehouseId));
    container.invalidate(warehouseMovementsProvider(warehouseId));
    // Comes last and catches its own failures, so the batch is returned even when the event cannot
    // be sent.
    publishIntakeEvent(batch, notes);
    return batch;
}

// Prices kgToCut of a single batch. The permission check stands before the unit of work, so an
// exception from it leaves nothing written. The write and the audit entry are two callbacks of one
// run.
HazelnutPriceCutEntity HazelnutController::cutEscrowPrice(const QString &customerId,
                                                          const QString &customerName,
                                                          const QString &escrowId,
                                                          double basePrice50,
                                                          double kgToCut,
                                                          const QString &settlementType,
                                                          const std::optional<QString> &notes)
{
    requirePermission(m_ref, Permission::paymentsRecord, kPriceCutAction);
    // Filled by the first callback, then read by the audit callback and after run. The write
    // therefore has to come first, and its exception has to leave run; reading the optional while
    // empty is undefined.
    std::optional<HazelnutPriceCutEntity> written;
    m_ref.read(legacyMoneyUnitOfWorkProvider)
            ->run(
                    [&] {
                        written = m_repository->cutEscrowPrice(escrowId,
                                                               basePrice50,
                                                               kgToCut,
                                                               settlementType,
                                                               customerName,
                                                               notes);
                    },
                    [&](AuditService &audit) {
                        // Amount and weight are those the repository returned, not the requested
                        // ones. A cut of 120.5 kg paid in cash gives a note ending in "(120.5 kg,
                        // Nakit Ödeme)".
                        audit.logEvent(
                                QStringLiteral("customer"),
                                QStringLiteral("hazelnut_price_cut"),
                                { .entityId = customerId,
                                  .newValue = AuditService::formatAmount(written->totalAmount),
                                  .notes = QStringLiteral("Fındık Fiyat Kesimi: ") + customerName
                                          + QStringLiteral(" (") + hazelnutKgText(written->cutKg)
                                          + QStringLiteral(", ")
                                          + hazelnutSettlementLabel(settlementType)
                                          + QLatin1Char(')') });
                    });
    const HazelnutPriceCutEntity cut = *written;
    // Refresh and event follow run, so a run that throws neither renews entries nor announces a
    // cut.
    invalidateCustomer(customerId);
    publishPriceCutEvent(customerId, customerName, notes, cut);
    return cut;
}

// Cuts one total weight over the customer's batches and leaves the spreading to the repository.
// Permission, unit of work and audit action are the same as for a single cut, but there is one
// audit entry for the whole sum, and no price cut event is published.
BulkPriceCutResult HazelnutController::cutBulkEscrowPrice(const QString &customerId,
                                                          const QString &customerName,
                                                          double basePrice50,
                                                          double totalKgToCut,
                                                          const QString &settlementType,
                                                          const std::optional<QString> &notes)
{
    requirePermission(m_ref, Permission::paymentsRecord, kPriceCutAction);
    BulkPriceCutResult result;
    m_ref.read(legacyMoneyUnitOfWorkProvider)
            ->run(
                    [&] {
                        result = m_repository->cutBulkEscrowPrice(customerId,
                                                                  customerName,
                                                                  basePrice50,
                                                                  totalKgToCut,
                                                                  settlementType,
                                                                  notes);
                    },
                    [&](AuditService &audit) {
                        audit.logEvent(QStringLiteral("customer"),
                                       QStringLiteral("hazelnut_price_cut"),
                                       { .entityId = customerId,
                                         .newValue = AuditService::formatAmount(result.totalAmount),
                                         .notes = QStringLiteral("Toplu Fındık Fiyat Kesimi: ")
                                                 + customerName + QStringLiteral(" (")
                                                 + hazelnutKgText(totalKgToCut)
                                                 + QStringLiteral(", ")
                                                 + hazelnutSettlementLabel(settlementType)
                                                 + QLatin1Char(')') });
                    });
    invalidateCustomer(customerId);
    return result;
}

// Records money given to a customer in advance, with an optional promised weight. The audit entry
// shows the amount as a debt, so the customer's balance and transactions are renewed along with
// the escrow entries.
void HazelnutController::recordAdvancePayment(const QString &customerId,
                                              const QString &customerName,
                                              double amount,
                                              const QString &paymentMethod,
                                              std::optional<double> commitmentKg,
                                              const std::optional<QString> &season,
                                              const std::optional<QString> &notes)
{
    requirePermission(m_ref, Permission::paymentsRecord, kAdvanceAction);
    m_ref.read(legacyMoneyUnitOfWorkProvider)
            ->run(
                    [&] {
                        m_repository->recordAdvancePayment(customerId,
                                                           customerName,
                                                           amount,
                                                           paymentMethod,
                                                           commitmentKg,
                                                           season,
                                                           notes);
                    },
                    [&](AuditService &audit) {
                        QString what = QStringLiteral("Fındık Avansı: ") + customerName
                                + QStringLiteral(" (") + paymentMethod;
                        // A missing or zero commitment is left out of the note. With method CASH
                        // and 500 kg it ends in "(CASH, 500.0 kg taahhüt)", without a commitment
                        // in "(CASH)"; the closing bracket is added in the call below.
                        if (commitmentKg && *commitmentKg > 0)
                            what += QStringLiteral(", ") + hazelnutKgText(*commitmentKg)
                                    + QStringLiteral(" taahhüt");
                        audit.logEvent(QStringLiteral("customer"),
                                       QStringLiteral("hazelnut_advance"),
                                       { .entityId = customerId,
                                         .newValue = QStringLiteral("Borç: ")
                                                 + AuditService::formatAmount(amount),
                                         .notes = what + QLatin1Char(')') });
                    });
    // Narrower than invalidateCustomer: an advance is no price cut, so the price cut and warehouse
    // escrow entries are left alone.
    Container &container = m_ref.container();
    container.invalidate(customerDetailProvider(customerId));
    container.invalidate(customerTransactionsProvider(customerId));
    container.invalidate(customerBalanceDetailsProvider(customerId));
    container.invalidate(customerEscrowsProvider(customerId));
    container.invalidate(customerEscrowMovementsProvider(customerId));
}

// Shared by the single and the bulk cut. A cut changes the batches and settles money at once, so
// the escrow entries are renewed together with the customer's detail, transactions and balance. An
// entry left out here would go on showing figures from before the cut.
void HazelnutController::invalidateCustomer(const QString &customerId)
{
    Container &container = m_ref.container();
    container.invalidate(customerEscrowsProvider(customerId));
    container.invalidate(customerEscrowMovementsProvider(customerId));
    container.invalidate(customerPriceCutsProvider(customerId));
    container.invalidate(customerDetailProvider(customerId));
    container.invalidate(customerTransactionsProvider(customerId));
    container.invalidate(customerBalanceDetailsProvider(customerId));
    // A cut shrinks the farmer's open batches, and with them the escrow a warehouse page splits
    // off its stock; the cut batches may lie in several warehouses.
    container.invalidate(warehouseEscrowsProvider);
}

// Adds up what is left in the customer's batches that are not closed: 300 kg open and 200 kg
// closed give 300, no batches give 0. It asks the repository directly and not a container entry,
// so a write made just before is included.
double HazelnutController::openEscrowKg(const QString &customerId)
{
    double total = 0.0;
    for (const CustomerHazelnutEscrowEntity &batch : m_repository->getCustomerEscrows(customerId))
        if (batch.status != QStringLiteral("closed"))
            total += batch.remainingKg;
    return total;
}

// Announces a new batch. The batch is already stored by now, so failures are logged and not passed
// on; the caller would otherwise take the intake for failed and might enter it again.
void HazelnutController::publishIntakeEvent(const CustomerHazelnutEscrowEntity &batch,
                                            const std::optional<QString> &notes)
{
    try {
        const auto publisher = m_ref.read(eventPublisherProvider);
        const double totalOpen = openEscrowKg(batch.customerId);
        QString name = batch.customerName.value_or(QString());
        QString phone = batch.customerPhone.value_or(QString());
        // The customer is looked up only if the batch lacks a name or a phone. Once found, the
        // customer's non-empty values replace both, even a name the batch already had; an empty
        // one leaves the batch's value in place.
        if (name.isEmpty() || phone.isEmpty()) {
            // Has its own catch so that a failed lookup costs only the missing name or phone and
            // the event still goes out.
            try {
                if (const auto customer
                    = m_ref.read(customerRepositoryProvider)->findById(batch.customerId)) {
                    if (!customer->phone.isEmpty())
                        phone = customer->phone;
                    if (!customer->name.isEmpty())
                        name = customer->name;
                }
            } catch (...) {
                hazelnutControllerLogError(QStringLiteral("hazelnut_customer_lookup"));
            }
        }
        publisher->publish(HazelnutEscrowCreatedEvent(batch.id,
                                                      batch.customerId,
                                                      name,
                                                      phone,
                                                      batch.receiptNo,
                                                      batch.grossKg,
                                                      int(batch.sackCount),
                                                      batch.tareKg,
                                                      batch.netKg,
                                                      batch.rendiment,
                                                      batch.remainingKg,
                                                      totalOpen,
                                                      batch.warehouseName,
                                                      notes));
    } catch (...) {
        hazelnutControllerLogError(QStringLiteral("hazelnut_event_publish"));
    }
}

// Announces a single cut under the same rule as the intake event, with failures logged and kept
// from the caller. The figures come from the cut as the repository returned it, and the remaining
// weight is read after the write, so the cut is already taken off.
void HazelnutController::publishPriceCutEvent(const QString &customerId,
                                              const QString &customerName,
                                              const std::optional<QString> &notes,
                                              const HazelnutPriceCutEntity &cut)
{
    try {
        const auto publisher = m_ref.read(eventPublisherProvider);
        const double remaining = openEscrowKg(customerId);
        // Stays empty when the customer is not found or the lookup fails; the event is published
        // either way.
        std::optional<QString> phone;
        try {
            if (const auto customer = m_ref.read(customerRepositoryProvider)->findById(customerId))
                phone = customer->phone;
        } catch (...) {
            hazelnutControllerLogError(QStringLiteral("hazelnut_customer_lookup"));
        }
        publisher->publish(HazelnutPriceCutEvent(customerId,
                                                 customerName,
                                                 phone,
                                                 cut.cutKg,
                                                 cut.rendiment,
                                                 cut.basePrice50,
                                                 cut.effectivePrice,
                                                 cut.totalAmount,
                                                 cut.settlementType,
                                                 remaining,
                                                 notes));
    } catch (...) {
        hazelnutControllerLogError(QStringLiteral("hazelnut_event_publish"));
    }
}

// Finds the settings to print with, in falling order: those given, the stored ones, the notifier's
// current state and a bare default. A slip can thus be attempted even when no settings are
// readable. Missing receipt and label printers are then filled in from the print routes, each
// independently. The result goes back to the caller and is not saved.
Settings HazelnutController::resolvePrinterSettings(const std::optional<Settings> &given)
{
    std::optional<Settings> settings = given;
    if (!settings) {
        try {
            settings = m_ref.read(settingsRepositoryProvider)->getSettings();
        } catch (...) {
            hazelnutControllerWarn("hazelnut_settings_fetch_warning");
            // This second source is tried inside the handler of the first and needs its own catch;
            // an exception from here would otherwise leave the method and stop the print.
            try {
                // The pointer is null while the notifier has no value; settings then stays empty
                // and the default below applies.
                if (const Settings *current
                    = m_ref.read(settingsNotifierProvider)->state().valueOrNull())
                    settings = *current;
            } catch (...) {
                qCWarning(lcPrint).noquote()
                        << "[HazelnutController] No settings readable, printing with defaults:"
                        << currentErrorText();
            }
        }
    }
    // From here on settings holds a value, which the dereferences below rely on.
    if (!settings)
        settings = Settings(QStringLiteral("Korvane Fındık"), QString(), QString());

    // A printer name or address in the settings wins; the receipt route is asked only when both
    // are blank. Without a route, or without the device it names, the settings stay as they are.
    if (hazelnutBlank(settings->printerName) && hazelnutBlank(settings->printerIp)) {
        try {
            const auto printing = m_ref.read(printingRepositoryProvider);
            if (const auto route = printing->getRoute(PrintDocumentKind::receipt)) {
                if (const auto device = printing->getDevice(route->deviceId)) {
                    const Json &transport = device->transportConfig;
                    // Each value has a default because the stored JSON may lack it. A device named
                    // Bar with empty transport and capabilities gives printer name Bar, no
                    // address, port 9100 and paper width 80.
                    settings = settings->copyWith({
                            .printerName
                            = hazelnutConfigText(transport, "printerName").value_or(device->name),
                            .printerIp = hazelnutConfigText(transport, "host").value_or(QString()),
                            .printerPort = hazelnutConfigNumber(transport, "port", 9100),
                            .paperWidth
                            = hazelnutConfigNumber(device->capabilities, "paperWidthMm", 80),
                    });
                }
            }
        } catch (...) {
            hazelnutControllerWarn("hazelnut_receipt_route_resolve_warning");
        }
    }

    // Judged apart from the receipt printer, so one may come from the settings and the other from
    // a route.
    if (hazelnutBlank(settings->labelPrinterName) && hazelnutBlank(settings->labelPrinterIp)) {
        try {
            const auto printing = m_ref.read(printingRepositoryProvider);
            // The order label's route is preferred and the product label's stands in for it; with
            // neither, the label settings are not changed.
            auto route = printing->getRoute(PrintDocumentKind::orderLabel);
            if (!route)
                route = printing->getRoute(PrintDocumentKind::productLabel);
            if (route) {
                if (const auto device = printing->getDevice(route->deviceId)) {
                    const Json &transport = device->transportConfig;
                    // Also switches the label printer on, since settings without a label printer
                    // may have it off. A transport that names no language gets tspl.
                    settings = settings->copyWith({
                            .labelPrinterEnabled = true,
                            .labelPrinterName
                            = hazelnutConfigText(transport, "printerName").value_or(device->name),
                            .labelPrinterIp
                            = hazelnutConfigText(transport, "host").value_or(QString()),
                            .labelPrinterPort = hazelnutConfigNumber(transport, "port", 9100),
                            .labelPrinterLanguage = hazelnutConfigText(transport, "language")
                                                            .value_or(QStringLiteral("tspl")),
                            .labelWidthMm
                            = hazelnutConfigNumber(device->capabilities, "mediaWidthMm", 50),
                            .labelHeightMm
                            = hazelnutConfigNumber(device->capabilities, "mediaHeightMm", 30),
                    });
                }
            }
        } catch (...) {
            // Only the label part is lost here; a receipt printer filled in above is kept.
            hazelnutControllerWarn("hazelnut_label_route_resolve_warning");
        }
    }
    return *settings;
}

// Prints the slip of one batch, through the queue if possible and directly if the queue throws.
// The arguments come by value, as in the other print methods, because the coroutine can outlast
// the caller's objects while it waits.
QCoro::Task<> HazelnutController::printEscrow(CustomerEntity customer,
                                              CustomerHazelnutEscrowEntity escrow,
                                              double totalRemainingKg,
                                              std::optional<Settings> given)
{
    const Settings settings = resolvePrinterSettings(given);
    double total = totalRemainingKg;
    // Written as a negation so that NaN is treated like zero: both make the total be worked out
    // from the customer's batches. A total of 250.0 is used as passed.
    if (!(total > 0.001)) {
        try {
            total = 0.0;
            for (const CustomerHazelnutEscrowEntity &batch :
                 m_repository->getCustomerEscrows(customer.id))
                total += batch.remainingKg;
        } catch (...) {
            hazelnutControllerWarn("hazelnut_customer_escrows_warning");
            // The read may fail after total was set to zero, so the value is replaced and not
            // kept; the slip then shows the remaining weight of this batch alone.
            total = escrow.remainingKg;
        }
    }
    // co_await is not allowed inside a catch block, so the handler only stores the exception and
    // the direct print is awaited after it. The co_return on success keeps the slip from being
    // printed a second time.
    std::exception_ptr failure;
    try {
        auto queue = m_ref.read(printingApplicationServiceProvider);
        auto task = queue->queueHazelnutEscrowReceipt(customer, escrow, settings, total);
        co_await task;
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    hazelnutQueueFailed(failure);
    auto direct = HazelnutReceiptService::printEscrow(
            *m_ref.read(printerServiceProvider), customer, escrow, total, settings);
    co_await direct;
}

// Prints the slip of a price cut in the same two steps as printEscrow. Here remainingEscrowKg is
// taken as passed, even when zero, since a cut can use up all that was left.
QCoro::Task<> HazelnutController::printPriceCut(CustomerEntity customer,
                                                CustomerHazelnutEscrowEntity escrow,
                                                HazelnutPriceCutEntity cut,
                                                double remainingEscrowKg,
                                                std::optional<Settings> given)
{
    const Settings settings = resolvePrinterSettings(given);
    std::exception_ptr failure;
    try {
        auto queue = m_ref.read(printingApplicationServiceProvider);
        auto task = queue->queueHazelnutPriceCutReceipt(
                customer, escrow, cut, settings, remainingEscrowKg);
        co_await task;
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    hazelnutQueueFailed(failure);
    auto direct = HazelnutReceiptService::printPriceCut(*m_ref.read(printerServiceProvider),
                                                        customer,
                                                        escrow,
                                                        cut,
                                                        remainingEscrowKg,
                                                        settings);
    co_await direct;
}

// Prints the sack labels of a batch, again with the queue first. An empty customSackCount is
// handed on as it is, so the number of labels is then decided by the service that prints them.
QCoro::Task<> HazelnutController::printSackLabels(CustomerEntity customer,
                                                  CustomerHazelnutEscrowEntity escrow,
                                                  std::optional<int> customSackCount,
                                                  std::optional<Settings> given)
{
    const Settings settings = resolvePrinterSettings(given);
    std::exception_ptr failure;
    try {
        auto queue = m_ref.read(printingApplicationServiceProvider);
        auto task = queue->queueHazelnutSackLabels(customSackCount, customer, escrow, settings);
        co_await task;
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    hazelnutQueueFailed(failure);
    auto direct = HazelnutReceiptService::printSackLabels(
            *m_ref.read(printerServiceProvider), customer, escrow, customSackCount, settings);
    co_await direct;
}

// Prints the slip of an advance and records nothing; recordAdvancePayment does that separately, so
// a slip can be printed again without a second advance.
QCoro::Task<> HazelnutController::printAdvance(CustomerEntity customer,
                                               double amount,
                                               QString paymentMethod,
                                               std::optional<double> commitmentKg,
                                               std::optional<QString> season,
                                               std::optional<QString> notes,
                                               std::optional<Settings> given)
{
    const Settings settings = resolvePrinterSettings(given);
    std::exception_ptr failure;
    try {
        auto queue = m_ref.read(printingApplicationServiceProvider);
        // The queue takes these arguments in another order than the direct call below. notes and
        // season have the same type, so swapping them would compile and print each in the other's
        // place.
        auto task = queue->queueHazelnutAdvanceReceipt(
                commitmentKg, customer, notes, paymentMethod, season, amount, settings);
        co_await task;
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached only after the handler has stored an exception, as the log text is made by
    // rethrowing it and a null pointer is not allowed there.
    hazelnutQueueFailed(failure);
    auto direct = HazelnutReceiptService::printAdvance(*m_ref.read(printerServiceProvider),
                                                       customer,
                                                       amount,
                                                       paymentMethod,
                                                       commitmentKg,
                                                       season,
                                                       notes,
                                                       settings);
    co_await direct;
}

} // namespace korvane
