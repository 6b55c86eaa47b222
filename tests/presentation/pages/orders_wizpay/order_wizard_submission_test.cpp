#include "providers/orders_controller/orders_controller_fixture.h"

#include "domain/hardware/hardware_config.h"
#include "domain/hardware/tcp_payment_terminal_adapter.h"
#include "hardware/card_terminal/terminal_sim_process.h"
#include "infrastructure/services/physical_card_payment_service.h"
#include "infrastructure/services/terminal_payment_journal.h"
#include "presentation/pages/orders/order_creation_dialog_state.h"
#include "presentation/pages/orders/order_wizard_submission.h"
#include "providers/card_payment_providers.h"
#include "providers/hardware_providers.h"
#include "support/await_task.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace korvane::test {
namespace {

// The wizard's submission over the real order store, ledger and stock in SQLite; the card part
// goes to the bridge terminal simulator when a test gives it one.
class OrderWizardSubmissionTest : public OrdersControllerTest
{
protected:
    void SetUp() override
    {
        addCustomer(QStringLiteral("c1"), QStringLiteral("AYŞE"));
        addProduct(QStringLiteral("p1"), QStringLiteral("Fındık"));
    }

    void useTerminal(const Json &script = Json::object())
    {
        sim = std::make_unique<TerminalSimProcess>(QStringLiteral("bridge"), script);
        ASSERT_GT(sim->port(), 0);
        auto config = std::make_shared<HardwareConfig>();
        config->posHost = QStringLiteral("127.0.0.1");
        config->posPort = sim->port();
        moreOverrides.push_back(hardwareConfigProvider.overrideWithValue(config));
        moreOverrides.push_back(physicalCardPaymentServiceProvider.overrideWithValue(
                std::make_shared<PhysicalCardPaymentService>(
                        std::make_shared<TcpPaymentTerminalAdapter>(QStringLiteral("127.0.0.1"),
                                                                    sim->port(),
                                                                    QStringLiteral("generic"),
                                                                    QStringLiteral("vendor_sdk")),
                        std::make_shared<TerminalPaymentJournal>(gatewayRef))));
    }

    // A wizard holding 10 × p1 at 42 (420) for AYŞE, paid by `method`.
    std::unique_ptr<OrderCreationDialogState> wizard(const QString &method)
    {
        auto state = std::make_unique<OrderCreationDialogState>(box());
        ProductEntity product;
        product.id = QStringLiteral("p1");
        product.name = QStringLiteral("Fındık");
        product.price = 42;
        product.saleType = QStringLiteral("piece");
        state->setQuantity(product, 10);
        CustomerEntity customer;
        customer.id = QStringLiteral("c1");
        customer.name = QStringLiteral("AYŞE");
        state->setSelectedCustomer(customer);
        state->setPaymentMethod(method);
        state->setPrintLabel(false);
        state->setPrintReceipt(false);
        return state;
    }

    std::optional<QString> submit(OrderCreationDialogState &state)
    {
        OrderWizardSubmission submission(state);
        const std::optional<QString> id = awaitTask(submission.submit(), 10000);
        processEvents();
        return id;
    }

    int storedOrders()
    {
        return int(gateway.rawQuery(QStringLiteral("SELECT id FROM orders")).size());
    }

    Rows saleRows() { return ledgerRows(QStringLiteral("type = 'sale'")); }

    QStringList intents()
    {
        QStringList states;
        for (const Json &row : gateway.rawQuery(
                     QStringLiteral("SELECT state FROM terminal_payment_intents ORDER BY rowid")))
            states << json::text(row, "state");
        return states;
    }

    int saleRequests()
    {
        int sales = 0;
        for (QString line = sim->nextLine(200); !line.isEmpty(); line = sim->nextLine(200))
            sales += line.contains(QStringLiteral("\"operation\":\"sale\"")) ? 1 : 0;
        return sales;
    }

    std::unique_ptr<TerminalSimProcess> sim;
};

TEST_F(OrderWizardSubmissionTest, StoresTheOrderWithWhatTheMethodPays)
{
    const struct
    {
        const char *method;
        const char *cashReceived;
        double paid;
        const char *metadataHas;
    } cases[] = {
        // Cash tendered beyond the total is change, not payment.
        { "cash", "500", 420, nullptr },
        { "debt", "", 0, nullptr },
        // No terminal configured: the card was taken on a stand-alone device.
        { "card", "", 420, "order_creation" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method);
        auto state = wizard(QString::fromLatin1(c.method));
        state->setCashReceivedController(QString::fromLatin1(c.cashReceived));
        QSignalSpy closing(state.get(), &OrderCreationDialogState::closeRequested);
        const std::optional<QString> id = submit(*state);
        ASSERT_TRUE(id.has_value());
        EXPECT_EQ(*id, state->_orderId());
        const Rows sale = ledgerRows(QStringLiteral("type = 'sale' AND reference_id = ?"), { *id });
        ASSERT_EQ(sale.size(), 1u);
        EXPECT_DOUBLE_EQ(sale[0]["amount"].get<double>(), 420);
        EXPECT_DOUBLE_EQ(sale[0]["paid_amount"].get<double>(), c.paid);
        if (c.metadataHas) {
            EXPECT_TRUE(json::text(sale[0], "metadata").contains(QLatin1String(c.metadataHas)))
                    << json::text(sale[0], "metadata").toStdString();
        }
        ASSERT_EQ(closing.count(), 1);
        EXPECT_EQ(closing.at(0).at(0).toString(), *id);
    }
    EXPECT_EQ(storedOrders(), 3);
}

TEST_F(OrderWizardSubmissionTest, ADeclinedCardStoresNothingAndKeepsTheWizardOpen)
{
    Json script = Json::object();
    script["sale"] = Json::array();
    script["sale"].push_back(*json::parse(
            R"({"reply":{"decision":"Declined","authorizationCode":null,)"
            R"("errorCode":"05","errorMessage":"Yetersiz bakiye"}})"));
    useTerminal(script);
    auto state = wizard(QStringLiteral("card"));
    QSignalSpy closing(state.get(), &OrderCreationDialogState::closeRequested);
    EXPECT_FALSE(submit(*state).has_value());
    EXPECT_EQ(closing.count(), 0);
    EXPECT_EQ(storedOrders(), 0);
    EXPECT_TRUE(saleRows().empty());
    EXPECT_EQ(stock(QStringLiteral("p1")), 100);
    EXPECT_FALSE(state->_isSubmitting());
    EXPECT_EQ(state->_cart().size(), 1);
}

// The order was stored and the card approved, then recording the approval failed: the retry
// finishes under the same id and key, without a second order or a second charge.
TEST_F(OrderWizardSubmissionTest, ARetryAfterAFailurePastTheStoreStoresOneOrder)
{
    useTerminal();
    gateway.rawUpdate(QStringLiteral(
            "CREATE TRIGGER refuse_commit BEFORE UPDATE ON terminal_payment_intents "
            "WHEN NEW.state = 'committed' BEGIN SELECT RAISE(ABORT, 'disk dolu'); END"), {});
    auto state = wizard(QStringLiteral("card"));
    QSignalSpy closing(state.get(), &OrderCreationDialogState::closeRequested);
    EXPECT_FALSE(submit(*state).has_value());
    ASSERT_EQ(storedOrders(), 1);
    EXPECT_EQ(closing.count(), 0);

    gateway.rawUpdate(QStringLiteral("DROP TRIGGER refuse_commit"), {});
    const std::optional<QString> id = submit(*state);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(*id, state->_orderId());
    EXPECT_EQ(storedOrders(), 1);
    EXPECT_EQ(saleRows().size(), 1u);
    EXPECT_EQ(stock(QStringLiteral("p1")), 90);
    EXPECT_EQ(intents(), QStringList { QStringLiteral("committed") });
    EXPECT_EQ(saleRequests(), 1);
    EXPECT_EQ(closing.count(), 1);
}

} // namespace
} // namespace korvane::test
