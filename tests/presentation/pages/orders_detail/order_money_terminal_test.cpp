#include "presentation/pages/orders_detail/order_detail_fixture.h"

#include "hardware/card_terminal/card_terminal_support.h"
#include "hardware/card_terminal/terminal_sim_overrides.h"
#include "hardware/card_terminal/terminal_sim_process.h"

#include <QLineEdit>

namespace korvane::test {
namespace {

// The delivery sheet and the payment dialog taking cards on the bridge terminal simulator,
// journaling in the shop's database, for the sheet (true) and the dialog (false). The order is
// 5 × 20 for AYŞE with 40 paid when taken.
class OrderMoneyTerminalTest : public OrderDetailsPageTest, public ::testing::WithParamInterface<bool>
{
protected:
    OrderMoneyTerminalTest() { buildContainerInSetUp = false; }

    void useTerminal(const Json &script = Json::object())
    {
        sim = std::make_unique<TerminalSimProcess>(QStringLiteral("bridge"), script);
        ASSERT_GT(sim->port(), 0);
        for (ProviderOverride &o : terminalSimOverrides(sim->port(), gatewayRef, cashier))
            moreOverrides.push_back(std::move(o));
        take(QStringLiteral("o1"), 40.0, QStringLiteral("c1"), { orderLine("p1", 5, 20, "Fındık") });
    }

    // Opens the sheet or the dialog on o1 with `cash` and `card` to take (cash empty: card alone).
    void prepare(bool sheet, const QString &cash, const QString &card)
    {
        if (sheet) {
            ASSERT_NE(openSheet(QStringLiteral("o1")), nullptr);
            click(inSheet(cash.isEmpty() ? QStringLiteral("cardMethod") : QStringLiteral("karmaMethod")));
            if (!cash.isEmpty()) {
                inSheet<QLineEdit>(QStringLiteral("karmaCashField"))->setText(cash);
                inSheet<QLineEdit>(QStringLiteral("karmaCardField"))->setText(card);
            }
        } else {
            ASSERT_NE(openPaymentDialog(QStringLiteral("o1")), nullptr);
            if (cash.isEmpty()) {
                click(inDialog(QStringLiteral("cardTab")));
                inDialog<QLineEdit>(QStringLiteral("amountField"))->setText(card);
            } else {
                click(inDialog(QStringLiteral("karmaTab")));
                inDialog<QLineEdit>(QStringLiteral("karmaCashField"))->setText(cash);
                inDialog<QLineEdit>(QStringLiteral("karmaCardField"))->setText(card);
            }
        }
    }

    QPushButton *submitButton(bool sheet)
    {
        return sheet ? inSheet<QPushButton>(QStringLiteral("deliverButton"))
                     : inDialog<QPushButton>(QStringLiteral("submitButton"));
    }

    // Submits and waits for the error notice, or for the window to close.
    void submitAndWait(bool sheet, bool expectFailure)
    {
        QPushButton *button = submitButton(sheet);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        window->showNext();
        click(button);
        const QString failure = sheet ? QStringLiteral("Hata oluştu: ")
                                      : QStringLiteral("Ödeme kaydedilemedi: ");
        if (expectFailure) {
            ASSERT_TRUE(waitUntil([&] { return notice().startsWith(failure); }, 15000));
            ASSERT_TRUE(waitUntil([&] { return submitButton(sheet) && submitButton(sheet)->isEnabled(); }));
        } else {
            const QString name = sheet ? QStringLiteral("deliveryCashOutSheet")
                                       : QStringLiteral("orderPaymentDialog");
            ASSERT_TRUE(waitUntil([&] { return overlayChild(name) == nullptr; }, 15000))
                    << notice().toStdString();
        }
    }

    // The sale requests the simulator received, in order.
    QList<Json> saleRequests()
    {
        for (QString line = sim->nextLine(300); !line.isEmpty(); line = sim->nextLine(300)) {
            if (!line.startsWith(QLatin1String("REQUEST ")))
                continue;
            const std::optional<Json> request = json::parse(line.mid(8).toUtf8());
            if (request && request->value("operation", std::string()) == "sale")
                m_sales << *request;
        }
        return m_sales;
    }

    QStringList intents()
    {
        QStringList states;
        for (const Json &row : gateway.rawQuery(
                     QStringLiteral("SELECT state FROM terminal_payment_intents ORDER BY rowid")))
            states << json::text(row, "state");
        return states;
    }

    QString cardMetadata()
    {
        const Rows rows = ledgerRows(QStringLiteral("reference_id = 'o1' AND type = 'payment' "
                                                    "AND payment_method = 'card'"));
        return rows.size() == 1 ? json::text(rows[0], "metadata") : QString();
    }

    void refuseCardPostings(bool refuse)
    {
        gateway.rawUpdate(refuse ? QStringLiteral(
                                  "CREATE TRIGGER refuse_card BEFORE INSERT ON financial_transactions "
                                  "WHEN NEW.payment_method = 'card' BEGIN SELECT RAISE(ABORT, 'disk dolu'); END")
                                 : QStringLiteral("DROP TRIGGER refuse_card"));
    }

    std::unique_ptr<TerminalSimProcess> sim;
    std::shared_ptr<CashierAtTheTerminal> cashier = std::make_shared<CashierAtTheTerminal>();

private:
    QList<Json> m_sales;
};

TEST_P(OrderMoneyTerminalTest, TheCardIsChargedOnTheTerminalUnderTheOpeningsKey)
{
    const bool sheet = GetParam();
    useTerminal();
    prepare(sheet, QString(), QStringLiteral("60"));
    submitAndWait(sheet, false);
    const QList<Json> sales = saleRequests();
    ASSERT_EQ(sales.size(), 1);
    EXPECT_TRUE(QString::fromStdString(sales[0]["idempotencyKey"].get<std::string>())
                        .startsWith(QStringLiteral("order-pay-o1-")));
    EXPECT_EQ(sales[0]["amountMinor"].get<qint64>(), 6000);
    EXPECT_EQ(intents(), QStringList { QStringLiteral("committed") });
    EXPECT_EQ(postings(QStringLiteral("o1")), QStringList { "card 60.00 60.00 0.00" });
    EXPECT_TRUE(cardMetadata().contains(QStringLiteral("A1B2C3"))) << cardMetadata().toStdString();
    EXPECT_EQ(storedStatus(QStringLiteral("o1")) == QStringLiteral("delivered"), sheet);
}

// The cash part was posted and the card approved, then posting the card failed: the retry
// posts only the card, on the approval already given, and the terminal is not asked again.
TEST_P(OrderMoneyTerminalTest, ARetryAfterAFailedPostingReusesTheApproval)
{
    const bool sheet = GetParam();
    useTerminal();
    refuseCardPostings(true);
    prepare(sheet, QStringLiteral("20"), QStringLiteral("40"));
    submitAndWait(sheet, true);
    EXPECT_TRUE(notice().contains(QStringLiteral("disk dolu"))) << notice().toStdString();
    EXPECT_EQ(postings(QStringLiteral("o1")), QStringList { "cash 20.00 20.00 40.00" });
    EXPECT_EQ(intents(), QStringList { QStringLiteral("unreconciled") });
    EXPECT_NE(storedStatus(QStringLiteral("o1")), QStringLiteral("delivered"));

    refuseCardPostings(false);
    submitAndWait(sheet, false);
    EXPECT_EQ(postings(QStringLiteral("o1")),
              (QStringList { "cash 20.00 20.00 40.00", "card 40.00 40.00 0.00" }));
    EXPECT_EQ(saleRequests().size(), 1);
    EXPECT_EQ(intents(), QStringList { QStringLiteral("committed") });
    EXPECT_TRUE(cardMetadata().contains(QStringLiteral("A1B2C3"))) << cardMetadata().toStdString();
    EXPECT_EQ(storedStatus(QStringLiteral("o1")) == QStringLiteral("delivered"), sheet);
}

// The terminal's answer never came: the retry first asks the cashier, who finds the charge on the
// terminal's display, so the payment is recorded on it and the card is not charged again.
TEST_P(OrderMoneyTerminalTest, ALostReplyIsSettledByTheCashierBeforeAnyNewCharge)
{
    const bool sheet = GetParam();
    Json script = Json::object();
    script["sale"] = Json::array();
    script["sale"].push_back(*json::parse(R"({"close":true})"));
    script["sale"].push_back(*json::parse(
            R"({"reply":{"decision":"APPROVED","authorizationCode":"A1B2C3"}})"));
    cashier->answer = true;
    useTerminal(script);
    prepare(sheet, QString(), QStringLiteral("60"));
    submitAndWait(sheet, true);
    EXPECT_TRUE(postings(QStringLiteral("o1")).isEmpty());
    EXPECT_EQ(intents(), QStringList { QStringLiteral("pending") });
    submitAndWait(sheet, false);
    EXPECT_EQ(saleRequests().size(), 1);
    ASSERT_EQ(cashier->asked.size(), 1u);
    EXPECT_EQ(cashier->asked[0].amount, 60);
    EXPECT_EQ(intents(), QStringList { QStringLiteral("committed") });
    EXPECT_EQ(postings(QStringLiteral("o1")), QStringList { "card 60.00 60.00 0.00" });
}

TEST_P(OrderMoneyTerminalTest, ADeclineStoresNothingAndKeepsTheEntries)
{
    const bool sheet = GetParam();
    Json script = Json::object();
    script["sale"] = Json::array();
    script["sale"].push_back(*json::parse(
            R"({"reply":{"decision":"Declined","authorizationCode":null,)"
            R"("errorCode":"05","errorMessage":"Yetersiz bakiye"}})"));
    useTerminal(script);
    prepare(sheet, QString(), QStringLiteral("60"));
    submitAndWait(sheet, true);
    EXPECT_TRUE(notice().contains(QStringLiteral("Yetersiz bakiye"))) << notice().toStdString();
    EXPECT_TRUE(postings(QStringLiteral("o1")).isEmpty());
    EXPECT_EQ(intents(), QStringList { QStringLiteral("unreconciled") });
    EXPECT_NE(storedStatus(QStringLiteral("o1")), QStringLiteral("delivered"));
    if (sheet)
        EXPECT_EQ(inSheet(QStringLiteral("cardMethod"))->styleSheet().contains(QStringLiteral("#2563eb")), true);
    else
        EXPECT_EQ(inDialog<QLineEdit>(QStringLiteral("amountField"))->text(), QStringLiteral("60"));
}

INSTANTIATE_TEST_SUITE_P(Screens,
                         OrderMoneyTerminalTest,
                         ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Sheet" : "Dialog");
                         });

} // namespace
} // namespace korvane::test
