#pragma once

#include "providers/orders_controller/orders_controller_fixture.h"

#include "hardware/card_terminal/terminal_sim_overrides.h"
#include "hardware/card_terminal/terminal_sim_process.h"
#include "presentation/pages/orders/order_creation_dialog_state.h"
#include "presentation/pages/orders/order_wizard_submission.h"
#include "presentation/widgets/app_notification_host.h"
#include "support/await_task.h"

#include <memory>

namespace korvane::test {

// The order wizard over the real order store, ledger and stock in SQLite (customer c1 "AYŞE",
// product p1 "Fındık"); the card part goes to the bridge terminal simulator when a test gives it
// one.
class OrderWizardPaymentTest : public OrdersControllerTest
{
protected:
    void SetUp() override
    {
        dropKeptNotifications();
        addCustomer(QStringLiteral("c1"), QStringLiteral("AYŞE"));
        addProduct(QStringLiteral("p1"), QStringLiteral("Fındık"));
    }

    void TearDown() override
    {
        processEvents();
        dropKeptNotifications();
        OrdersControllerTest::TearDown();
    }

    // Notices shown while no host was mounted would otherwise greet the next test's host.
    static void dropKeptNotifications()
    {
        AppNotificationHost drain;
    }

    void useTerminal(const Json &script = Json::object())
    {
        sim = std::make_unique<TerminalSimProcess>(QStringLiteral("bridge"), script);
        ASSERT_GT(sim->port(), 0);
        for (ProviderOverride &o : terminalSimOverrides(sim->port(), gatewayRef))
            moreOverrides.push_back(std::move(o));
    }

    static ProductEntity hazelnut()
    {
        ProductEntity product;
        product.id = QStringLiteral("p1");
        product.name = QStringLiteral("Fındık");
        product.price = 42;
        product.saleType = QStringLiteral("piece");
        return product;
    }

    static CustomerEntity ayse()
    {
        CustomerEntity customer;
        customer.id = QStringLiteral("c1");
        customer.name = QStringLiteral("AYŞE");
        return customer;
    }

    // A wizard holding 10 × p1 at 42 (420) for AYŞE, paid by `method`, printing nothing.
    std::unique_ptr<OrderCreationDialogState>
    wizard(const QString &method, std::optional<OrderEntity> edited = std::nullopt)
    {
        auto state = std::make_unique<OrderCreationDialogState>(box(), std::move(edited));
        state->setQuantity(hazelnut(), 10);
        state->setSelectedCustomer(ayse());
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

    // The amounts, in lira, of the sales the terminal was asked for so far.
    QList<double> terminalSales()
    {
        QList<double> amounts;
        for (QString line = sim->nextLine(200); !line.isEmpty(); line = sim->nextLine(200)) {
            if (!line.contains(QStringLiteral("\"operation\":\"sale\"")))
                continue;
            const std::optional<Json> request
                    = json::parse(line.section(QLatin1Char(' '), 1).toStdString());
            if (request && request->contains("amountMinor"))
                amounts << (*request)["amountMinor"].get<double>() / 100.0;
            else if (request && request->contains("amount"))
                amounts << (*request)["amount"].get<double>();
            else
                amounts << -1;
        }
        return amounts;
    }

    std::unique_ptr<TerminalSimProcess> sim;
};

} // namespace korvane::test
