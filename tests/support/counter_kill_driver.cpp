// The counter of one shop, worked by a cashier until the kill-loop tests kill it with SIGKILL.
//
//   korvane_counter_kill_driver legacy|core-next <seed> <terminal port> <charges file>
//                               [--max-ms N] [--settle]
//
// It starts as the program does: the file preference store under KORVANE_HOME, the legacy file
// in its databases folder through the program's own opening and, for "core-next", the Core Next
// file beside it through the cut-over's routing and overrides, with the Core Next sales engine
// on. Card payments go to the terminal simulator on <terminal port>, whose record of the cards it
// charged is <charges file>: when the card service asks whether an attempt whose answer never
// came took the money, the driver answers from that record, as a cashier reading the terminal's
// display would.
//
// Then it sells as the counter screen does, through the real cart and SaleCompletion: cash,
// card, credit and mixed baskets, each tagged by its discount in kuruş (unique per basket, so
// the rows show which basket a sale is); takes goods back through the sales controller as the
// return dialog does; and, on the legacy core, takes later payments against sales left open.
// A cart the last run left behind is completed first: one that was being rung up is finished
// and sent, one that was being paid is sent as it is or changed and sent (sent as it is when the
// cart refuses the change: its card was charged for it as it stands). A send that fails is
// pressed once more; failing again, the cashier clears the cart. With --settle it only
// completes the cart the last run left, and stops.
//
// Lines on its standard output, each one write(2):
//   opening                               the opening starts
//   opened                                the files are open and the cart restored
//   restored <tag> <key> <status>         the last run's cart came back
//   kept <tag> <key>: <why>               the restored cart refused the cashier's change
//   sold <tag> <key> <sale id>            a basket's sale is recorded (also a replay)
//   unsold <tag> <key> <status>           a send ended without a sale
//   abandoned <tag> <key>                 the cashier cleared a basket that would not send
//   asked <key> <yes|no>                  the card service asked about an undecided attempt
//   returned <sale id> <refunds> <method> <kuruş>
//                                         a return is recorded; the sale now has <refunds>
//   paid <sale id> <payments> <kuruş>     a later payment is recorded; the sale now has
//                                         <payments> of them
//   unexpected <what>: <message>          a step the engine's own figures allowed failed
//   failed <message>                      the driver stops (exit code 2)
//   settled                               --settle: the left cart is done with (exit code 0)
//   done                                  --max-ms has passed (exit code 0)
#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/routing/dual_database_routing_coordinator.h"
#include "domain/hardware/physical_card_payment_service.h"
#include "domain/models/auth_user.h"
#include "domain/models/customer_entity.h"
#include "domain/models/product_entity.h"
#include "domain/models/row_fields.h"
#include "domain/utils/safe_money.h"
#include "hardware/card_terminal/terminal_sim_overrides.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "platform/crypto/uuid.h"
#include "platform/errors/app_error.h"
#include "platform/json/json.h"
#include "platform/prefs/json_file_preferences.h"
#include "presentation/pages/sales/sale_completion.h"
#include "providers/app/core_next_routing_overrides.h"
#include "providers/app/database_providers.h"
#include "providers/app/preferences_providers.h"
#include "providers/app/repository_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/customers/customer_repository_provider.h"
#include "providers/sales/sales_controller_providers.h"
#include "providers/sales/sales_flow_controller.h"
#include "providers/sync/sync_trigger_providers.h"
#include "support/await_task.h"
#include "support/driver_lines.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <optional>
#include <random>

using namespace korvane;

namespace {

void say(const QString &line)
{
    test::writeWholeLine(line);
}

// Turns the event loop for `ms`, as the time a cashier takes between two touches.
void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QString oneLine(QString text)
{
    return text.replace(u'\n', u' ');
}

// The cashier at the terminal, asked whether an attempt whose answer never came took the money:
// reads the terminal's own record of its charges for the attempt's transaction id.
class TerminalDisplay final : public ICardChargeQuestion
{
public:
    TerminalDisplay(QString chargesPath, std::shared_ptr<DbGateway> gateway)
        : m_chargesPath(std::move(chargesPath))
        , m_gateway(std::move(gateway))
    { }

    QCoro::Task<std::optional<bool>> ask(UndecidedCardPayment payment) override
    {
        const Rows intent = m_gateway->rawQuery(
                QStringLiteral("SELECT terminal_transaction_id FROM terminal_payment_intents "
                               "WHERE id = ?"),
                { Json(payment.journalId) });
        const QString attempt
                = intent.empty() ? QString() : row::text(intent.front(), "terminal_transaction_id");
        bool charged = false;
        QFile file(m_chargesPath);
        if (!attempt.isEmpty() && file.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : file.readAll().split('\n')) {
                const std::optional<Json> charge = json::parse(line);
                if (charge && charge->is_object()
                    && QString::fromStdString(charge->value("transactionId", std::string()))
                            == attempt)
                    charged = true;
            }
        }
        say(QStringLiteral("asked %1 %2")
                    .arg(payment.idempotencyKey,
                         charged ? QStringLiteral("yes") : QStringLiteral("no")));
        co_return charged;
    }

private:
    QString m_chargesPath;
    std::shared_ptr<DbGateway> m_gateway;
};

// What the driver reads of the files to choose its next step (never what the test checks).
class ShopFiles
{
public:
    ShopFiles(std::shared_ptr<DbGateway> legacy, std::shared_ptr<core_next::CoreAppDatabase> core)
        : m_legacy(std::move(legacy))
        , m_core(std::move(core))
    { }

    bool coreNext() const { return m_core != nullptr; }

    Rows sales(const QString &sql, const SqlArgs &args = {}) const
    {
        return m_core ? m_core->executor().rawQuery(sql, args) : m_legacy->rawQuery(sql, args);
    }

    // The largest basket tag among the recorded sales.
    qint64 largestTag() const
    {
        const Rows rows = sales(
                m_core ? QStringLiteral("SELECT MAX(discount_cents) AS tag FROM sales WHERE status "
                                        "<> 'REFUND'")
                       : QStringLiteral("SELECT MAX(CAST(ROUND(discount_amount * 100) AS INTEGER)) "
                                        "AS tag FROM sales"));
        return rows.empty() ? 0 : row::integer(rows.front(), "tag");
    }

    // The sales, oldest first.
    QStringList saleIds() const
    {
        QStringList ids;
        for (const Json &row :
             sales(m_core ? QStringLiteral("SELECT id FROM sales WHERE status <> 'REFUND' "
                                           "ORDER BY created_at, rowid")
                          : QStringLiteral("SELECT id FROM sales ORDER BY created_at, rowid")))
            ids << row::text(row, "id");
        return ids;
    }

    // Sales with something left to pay (legacy only: Core Next takes no later payments here).
    QStringList openSaleIds() const
    {
        QStringList ids;
        for (const Json &row : m_legacy->rawQuery(
                     QStringLiteral("SELECT id FROM sales WHERE status IN ('pending', 'partial') "
                                    "ORDER BY created_at, rowid"),
                     {}))
            ids << row::text(row, "id");
        return ids;
    }

    struct Returnable
    {
        QString saleItemId;
        QString productId;
        double quantity = 0; // pieces, or kilograms of a weighed line
        double unitPrice = 0;
        bool weighed = false;
    };

    // The lines of a sale with what is left of each to take back.
    QList<Returnable> returnable(const QString &saleId) const
    {
        QList<Returnable> lines;
        if (m_core) {
            const Rows sale = sales(QStringLiteral("SELECT receipt_no FROM sales WHERE id = ?"),
                                    { Json(saleId) });
            if (sale.empty())
                return lines;
            const QString refunds = QStringLiteral("REF-") + row::text(sale.front(), "receipt_no")
                    + QStringLiteral("%");
            for (const Json &row :
                 sales(QStringLiteral(
                               "SELECT i.id, i.product_id, i.unit_price_cents, p.sale_type, "
                               "i.quantity - COALESCE((SELECT SUM(r.quantity) FROM sale_items r "
                               "JOIN sales s ON s.id = r.sale_id WHERE s.status = 'REFUND' AND "
                               "s.receipt_no LIKE ? AND r.product_id = i.product_id), 0) AS left "
                               "FROM sale_items i JOIN products p ON p.id = i.product_id "
                               "WHERE i.sale_id = ? ORDER BY i.rowid"),
                       { Json(refunds), Json(saleId) })) {
                const bool weighed = row::text(row, "sale_type") == u"weighed";
                const double left = row::real(row, "left");
                lines << Returnable { row::text(row, "id"),
                                      row::text(row, "product_id"),
                                      weighed ? left / 1000.0 : left,
                                      double(row::integer(row, "unit_price_cents")) / 100.0,
                                      weighed };
            }
            return lines;
        }
        for (const Json &row : m_legacy->rawQuery(
                     QStringLiteral("SELECT i.id, i.product_id, i.unit_price, p.sale_type, "
                                    "i.quantity - COALESCE((SELECT SUM(r.quantity) FROM "
                                    "refund_items r WHERE r.sale_item_id = i.id), 0) AS left "
                                    "FROM sale_items i JOIN products p ON p.id = i.product_id "
                                    "WHERE i.sale_id = ? ORDER BY i.rowid"),
                     { Json(saleId) })) {
            lines << Returnable { row::text(row, "id"),
                                  row::text(row, "product_id"),
                                  row::real(row, "left"),
                                  row::real(row, "unit_price"),
                                  row::text(row, "sale_type") == u"weighed" };
        }
        return lines;
    }

    qint64 refundsOf(const QString &saleId) const
    {
        if (m_core) {
            const Rows sale = sales(QStringLiteral("SELECT receipt_no FROM sales WHERE id = ?"),
                                    { Json(saleId) });
            if (sale.empty())
                return 0;
            return row::integer(
                    sales(QStringLiteral("SELECT COUNT(*) AS n FROM sales WHERE status = 'REFUND' "
                                         "AND receipt_no LIKE ?"),
                          { Json(QString(QStringLiteral("REF-")
                                         + row::text(sale.front(), "receipt_no")
                                         + QStringLiteral("%"))) })
                            .front(),
                    "n");
        }
        return row::integer(m_legacy->rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM refunds "
                                                              "WHERE sale_id = ?"),
                                               { Json(saleId) })
                                    .front(),
                            "n");
    }

    qint64 paymentsOf(const QString &saleId) const
    {
        return row::integer(
                m_legacy->rawQuery(
                                QStringLiteral("SELECT COUNT(*) AS n FROM financial_transactions "
                                               "WHERE type = 'payment' AND reference_id = ?"),
                                { Json(saleId) })
                        .front(),
                "n");
    }

private:
    std::shared_ptr<DbGateway> m_legacy;
    std::shared_ptr<core_next::CoreAppDatabase> m_core;
};

// The cashier at the counter screen.
class Cashier
{
public:
    Cashier(Container &container, const ShopFiles &files, quint64 seed)
        : m_container(container)
        , m_files(files)
        , m_random(seed)
        , m_flow(container.read(salesFlowProvider))
        , m_completion(std::make_unique<SaleCompletion>(container, nullptr))
    {
        m_completion->setClickSound([] {});
        m_nextTag = m_files.largestTag() + 1;
        for (const char *id : { "p1", "p2", "p3" })
            m_pieces << product(QString::fromLatin1(id));
        m_weighed = product(QStringLiteral("w1"));
        for (const char *id : { "c1", "c2" }) {
            const auto customer
                    = container.read(customerRepositoryProvider)->findById(QString::fromLatin1(id));
            if (!customer)
                throw StateError(QStringLiteral("müşteri yok: ") + QString::fromLatin1(id));
            m_customers << *customer;
        }
    }

    // The cart the last run left, completed as a cashier finds it.
    void completeRestored()
    {
        const SalesFlowState cart = m_flow->state();
        if (cart.cartQuantities.isEmpty())
            return;
        qint64 tag = SafeMoney::toCents(cart.discountAmount);
        m_nextTag = std::max(m_nextTag, tag + 1);
        say(QStringLiteral("restored %1 %2 %3")
                    .arg(tag)
                    .arg(cart.idempotencyKey, salesFlowStatusName(cart.status)));
        if (cart.status == SalesFlowStatus::paymentPending) {
            // It was still being rung up: the cashier finishes it.
            if (tag == 0) {
                tag = m_nextTag++;
                tagBasket(tag);
            }
            if (chance(30))
                addPieces(1);
            settlePayment(cart.paymentMethod);
        } else if (chance(50)) {
            // It was being paid: this time the customer takes one more, unless the screen says
            // the card was charged for the cart as it is.
            try {
                addPieces(1);
                if (m_flow->state().paymentMethod == u"karma")
                    resplit();
            } catch (const StateError &refused) {
                say(QStringLiteral("kept %1 %2: ").arg(tag).arg(cart.idempotencyKey)
                    + oneLine(refused.message()));
            }
        }
        complete(tag);
    }

    void sellBasket()
    {
        static const QStringList methods { QStringLiteral("cash"),
                                           QStringLiteral("card"),
                                           QStringLiteral("debt"),
                                           QStringLiteral("karma") };
        const QString method = methods[pick(methods.size())];
        const bool credit = method == u"debt" || method == u"karma";
        if (credit || chance(25))
            m_flow->selectCustomer(m_customers[pick(m_customers.size())]);
        pause(between());
        m_flow->setPaymentMethod(method);
        const qint64 tag = m_nextTag++;
        addPieces(1);
        tagBasket(tag);
        pause(between());
        addPieces(pick(3));
        if (chance(30)) {
            m_flow->addMeasuredToCart(m_weighed, 100 + pick(900));
            pause(between());
        }
        settlePayment(method);
        complete(tag);
    }

    void returnSomething()
    {
        const QStringList ids = m_files.saleIds();
        if (ids.isEmpty())
            return;
        const QString saleId = ids[pick(ids.size())];
        QList<ShopFiles::Returnable> lines;
        for (const ShopFiles::Returnable &line : m_files.returnable(saleId))
            if (line.quantity > 1e-9)
                lines << line;
        if (lines.isEmpty())
            return;
        const ShopFiles::Returnable &line = lines[pick(lines.size())];
        SaleItemInput back;
        back.saleItemId = line.saleItemId;
        back.productId = line.productId;
        back.unitPrice = line.unitPrice;
        if (line.weighed) {
            const qint64 grams = std::max<qint64>(1, std::llround(line.quantity * 1000.0));
            back.saleQuantity = double(1 + pick(int(grams))) / 1000.0;
            back.quantity = std::llround(back.saleQuantity * 1000.0);
        } else {
            back.quantity = 1 + pick(int(std::llround(line.quantity)));
            back.saleQuantity = double(back.quantity);
        }
        const auto sales = m_container.read(salesControllerProvider);
        const std::optional<SaleEntity> sale = sales->findSaleById(saleId);
        if (!sale)
            return;
        // What the return dialog offers: the engine's price of the return, and a cash refund
        // only as far as the sale took money.
        qint64 preview = 0;
        qint64 cashable = 0;
        try {
            preview = sales->refundPreviewCents({ back }, saleId);
            cashable = sales->cashRefundableCents(saleId);
        } catch (...) {
            return; // the dialog shows why and cannot be confirmed
        }
        if (preview <= 0)
            return;
        const bool customer = !sale->customerId.isEmpty();
        QString method;
        if (customer && (chance(40) || preview > cashable))
            method = QStringLiteral("balance");
        else if (preview <= cashable)
            method = QStringLiteral("cash");
        else
            return;
        pause(between());
        try {
            sales->returnItems(
                    { back }, QStringLiteral("Müşteri iadesi"), method, saleId, crypto::uuidV4());
        } catch (...) {
            say(QStringLiteral("unexpected return of %1 (%2 kuruş, %3): ")
                        .arg(saleId)
                        .arg(preview)
                        .arg(method)
                + oneLine(exceptionMessage(std::current_exception())));
            return;
        }
        say(QStringLiteral("returned %1 %2 %3 %4")
                    .arg(saleId)
                    .arg(m_files.refundsOf(saleId))
                    .arg(method)
                    .arg(preview));
    }

    void takeLaterPayment()
    {
        const QStringList ids = m_files.openSaleIds();
        if (ids.isEmpty())
            return;
        const QString saleId = ids[pick(ids.size())];
        const auto sales = m_container.read(salesControllerProvider);
        const std::optional<SaleEntity> sale = sales->findSaleById(saleId);
        if (!sale)
            return;
        const qint64 remaining = sales->remainingCents(*sale);
        if (remaining <= 0)
            return;
        const qint64 cents = chance(50) ? remaining : 1 + pick(int(remaining));
        pause(between());
        try {
            sales->recordPartialPayment(
                    QStringLiteral("cash"), saleId, std::nullopt, double(cents) / 100.0);
        } catch (...) {
            say(QStringLiteral("unexpected payment of %1 kuruş on %2: ").arg(cents).arg(saleId)
                + oneLine(exceptionMessage(std::current_exception())));
            return;
        }
        say(QStringLiteral("paid %1 %2 %3").arg(saleId).arg(m_files.paymentsOf(saleId)).arg(cents));
    }

    int pick(qsizetype n)
    {
        return int(std::uniform_int_distribution<qsizetype>(0, n - 1)(m_random));
    }
    bool chance(int percent) { return pick(100) < percent; }

private:
    ProductEntity product(const QString &id)
    {
        const std::optional<ProductEntity> found
                = m_container.read(productRepositoryProvider)->findById(id);
        if (!found)
            throw StateError(QStringLiteral("ürün yok: ") + id);
        return *found;
    }

    int between() { return pick(12); }

    void addPieces(int count)
    {
        for (int i = 0; i < count; ++i) {
            m_flow->addToCart(m_pieces[pick(m_pieces.size())]);
            pause(between());
        }
    }

    // The basket's tag is its discount: the cart must hold more than it first.
    void tagBasket(qint64 tag)
    {
        while (m_flow->state().subtotalCents() < tag + 100)
            addPieces(1);
        m_flow->setDiscount(double(tag) / 100.0);
        pause(between());
    }

    // The payment as the checkout panel takes it: credit and mixed payments with a customer,
    // a mixed split that pays the total exactly.
    void settlePayment(const QString &method)
    {
        if ((method == u"debt" || method == u"karma") && !m_flow->state().selectedCustomer)
            m_flow->selectCustomer(m_customers[pick(m_customers.size())]);
        m_flow->setPaymentMethod(method);
        if (method != u"karma")
            return;
        const qint64 total = m_flow->state().totalCents();
        const qint64 card = chance(20) ? 0 : 1 + pick(int(std::max<qint64>(total - 1, 1)));
        const qint64 debt = pick(int(std::max<qint64>(total - card, 1)));
        const qint64 cash = std::max<qint64>(total - card - debt, 0) + (chance(30) ? pick(500) : 0);
        m_flow->setMixedPayment(double(card) / 100.0, double(cash) / 100.0, double(debt) / 100.0);
        pause(between());
    }

    // A mixed cart changed after its split: the same card part and cash, the rest on account.
    void resplit()
    {
        const SalesFlowState cart = m_flow->state();
        const qint64 total = cart.totalCents();
        const qint64 card = std::min(SafeMoney::toCents(cart.karmaCard), total);
        const qint64 cash = SafeMoney::toCents(cart.karmaCashTendered);
        const qint64 debt = std::max<qint64>(total - card - cash, 0);
        m_flow->setMixedPayment(double(card) / 100.0, double(cash) / 100.0, double(debt) / 100.0);
        pause(between());
    }

    // "Tamamla" until the sale is recorded; a second failure and the cashier clears the cart.
    void complete(qint64 tag)
    {
        for (int press = 0; press < 2; ++press) {
            const QString key = m_flow->state().idempotencyKey;
            std::optional<SaleEntity> sold;
            const QMetaObject::Connection done
                    = QObject::connect(m_completion.get(),
                                       &SaleCompletion::saleCompleted,
                                       [&](const SaleEntity &sale) { sold = sale; });
            test::awaitTask(m_completion->submitSale(), 180'000);
            QObject::disconnect(done);
            if (sold) {
                say(QStringLiteral("sold %1 %2 %3")
                            .arg(tag)
                            .arg(sold->idempotencyKey.value_or(key), sold->id));
                return;
            }
            say(QStringLiteral("unsold %1 %2 %3")
                        .arg(tag)
                        .arg(key, salesFlowStatusName(m_flow->state().status)));
            pause(between());
        }
        const QString key = m_flow->state().idempotencyKey;
        m_flow->clearCart();
        say(QStringLiteral("abandoned %1 %2").arg(tag).arg(key));
    }

    Container &m_container;
    const ShopFiles &m_files;
    std::mt19937_64 m_random;
    std::shared_ptr<SalesFlowNotifier> m_flow;
    std::unique_ptr<SaleCompletion> m_completion;
    QList<ProductEntity> m_pieces;
    ProductEntity m_weighed;
    QList<CustomerEntity> m_customers;
    qint64 m_nextTag = 1;
};

AuthUser counterManager()
{
    AuthUser::Fields fields;
    fields.id = QStringLiteral("u-kasa");
    fields.name = QStringLiteral("Kasa Sorumlusu");
    fields.role = UserRole::manager;
    return AuthUser(fields);
}

} // namespace

int main(int argc, char **argv)
{
    if (!test::dieWithParent())
        return 3;
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 5) {
        say(QStringLiteral("failed usage: korvane_counter_kill_driver legacy|core-next <seed> "
                           "<terminal port> <charges file> [--max-ms N]"));
        return 2;
    }
    const bool coreNext = args.at(1) == u"core-next";
    const quint64 seed = args.at(2).toULongLong();
    const int port = args.at(3).toInt();
    const QString charges = args.at(4);
    const qsizetype maxAt = args.indexOf(QStringLiteral("--max-ms"));
    const qint64 maxMs = maxAt > 0 ? args.value(maxAt + 1).toLongLong() : 60'000;

    try {
        // The program's own preference store and legacy file, as a start opens them.
        auto prefs = std::make_shared<JsonFilePreferences>();
        Preferences::setInstance(prefs);
        say(QStringLiteral("opening"));
        LegacyDatabase &legacy = DatabaseManager::instance().database();
        legacy.getDatabase();
        auto gateway = std::make_shared<DbGatewayImpl>(legacy);

        std::vector<ProviderOverride> overrides {
            sharedPreferencesProvider.overrideWithValue(prefs),
            dbGatewayProvider.overrideWithValue(std::static_pointer_cast<DbGateway>(gateway)),
            syncTriggerProvider.overrideWithValue(std::make_shared<SyncTrigger>([] {})),
            currentUserProvider.overrideWithValue(
                    std::make_shared<std::optional<AuthUser>>(counterManager())),
        };
        for (ProviderOverride &card : test::terminalSimOverrides(
                     port, gateway, std::make_shared<TerminalDisplay>(charges, gateway)))
            overrides.push_back(std::move(card));
        std::shared_ptr<core_next::CoreAppDatabase> core;
        if (coreNext) {
            // The cut-over's own routing check and opening, and its overrides with the sales
            // engine on.
            const core_next::DualDatabaseRoutingResult routing
                    = core_next::DualDatabaseRoutingCoordinator::resolveAndOpen(
                            DatabaseManager::instance().getLegacyDatabasePath(),
                            QStringLiteral("tenant-kill-loop"),
                            DatabaseManager::instance().getCoreNextDatabasePath());
            if (!routing.isSuccess()) {
                say(QStringLiteral("failed the Core Next file was not routed: ")
                    + oneLine(routing.toString()));
                return 2;
            }
            core = routing.database;
            for (ProviderOverride &override :
                 CoreNextRoutingOverrides::createRepositoryOverrides(core, true))
                overrides.push_back(std::move(override));
        }
        Container container(std::move(overrides));
        const ShopFiles files(gateway, core);
        Cashier cashier(container, files, seed);
        say(QStringLiteral("opened"));

        QElapsedTimer running;
        running.start();
        cashier.completeRestored();
        if (args.contains(QStringLiteral("--settle"))) {
            say(QStringLiteral("settled"));
            return 0;
        }
        while (running.elapsed() < maxMs) {
            const int roll = cashier.pick(100);
            if (roll < 60)
                cashier.sellBasket();
            else if (roll < 80 || coreNext)
                cashier.returnSomething();
            else
                cashier.takeLaterPayment();
            pause(cashier.pick(10));
        }
        say(QStringLiteral("done"));
        return 0;
    } catch (...) {
        say(QStringLiteral("failed ") + oneLine(exceptionMessage(std::current_exception())));
        return 2;
    }
}
