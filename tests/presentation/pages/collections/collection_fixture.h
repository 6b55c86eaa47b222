#pragma once

#include "domain/hardware/physical_card_payment_service.h"
#include "domain/printing/receipt_printing.h"
#include "presentation/pages/customer_detail/customer_detail_fixture.h"
#include "presentation/pages/customers/collection_page.h"
#include "providers/card_payment_providers.h"
#include "providers/printing_providers.h"
#include "providers/settings_providers.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace korvane::test {

// A terminal that approves or declines as told and remembers every charge and journal mark.
class RecordingCardService final : public IPhysicalCardPaymentService
{
public:
    bool approve = true;
    QStringList charges; // idempotency keys
    QStringList commits;
    QStringList unreconciled;

    QCoro::Task<AuthorizedCardPayment>
    authorize(QString key, double amount, std::optional<QString>, QString) override
    {
        checkAmount(amount);
        charges << key;
        if (!approve)
            throw HardwareFailure(QStringLiteral("POS_NOT_APPROVED"),
                                  QStringLiteral("Kart reddedildi"));
        AuthorizedCardPayment payment;
        payment.journalId = QStringLiteral("journal-%1").arg(charges.size());
        payment.result.terminalTransactionId = QStringLiteral("T%1").arg(charges.size());
        payment.result.authorizationCode = QStringLiteral("A1");
        co_return payment;
    }
    void markLocalCommit(const AuthorizedCardPayment &payment, const QString &) override
    {
        commits << payment.journalId;
    }
    void markUnreconciled(const AuthorizedCardPayment &payment, const QString &) override
    {
        unreconciled << payment.journalId;
    }
};

// The collection receipts asked for: the customer record printed, the method and the amount.
class RecordingCollectionReceipts final : public IPrintingApplicationService
{
public:
    struct Receipt
    {
        CustomerEntity customer;
        QString method;
        std::optional<QString> notes;
        double amount;
    };
    QList<Receipt> receipts;

    void queueSaleReceipt(const SaleEntity &,
                          const QList<Json> &,
                          const CustomerEntity &,
                          const Settings &,
                          const std::optional<Json> &) override
    { }
    void queueCollectionReceipt(const CustomerEntity &customer,
                                const QString &method,
                                const std::optional<QString> &notes,
                                const Settings &,
                                double amount) override
    {
        receipts.append({ customer, method, notes, amount });
    }
    void queueInstallmentPlanReceipt(const CustomerEntity &,
                                     const QList<CustomerInstallmentEntity> &,
                                     const CustomerInstallmentPlanEntity &,
                                     const Settings &) override
    { }
    void queueInstallmentPaymentReceipt(const CustomerEntity &,
                                        const CustomerInstallmentEntity &,
                                        const std::optional<QString> &,
                                        const QString &,
                                        int,
                                        double,
                                        double,
                                        const Settings &) override
    { }
};

// The collection screen over the customer account fixture, with a recording terminal and
// receipt queue.
class CollectionTest : public CustomerDetailTest
{
protected:
    void SetUp() override
    {
        CustomerDetailTest::SetUp();
        signInWithFakes();
    }

    void signInWithFakes(std::vector<ProviderOverride> more = {})
    {
        more.push_back(physicalCardPaymentServiceProvider.overrideWithValue(cards));
        more.push_back(printingApplicationServiceProvider.overrideWithValue(receipts));
        signIn(UserRole::owner, std::move(more));
    }

    // The collection screen of `id` pushed over the customer's account screen.
    CollectionPage *openCollection(const QString &id, QSize size = QSize(1366, 768))
    {
        router->push(QStringLiteral("/customers/detail/") + id);
        router->push(QStringLiteral("/customers/") + id + QStringLiteral("/collect"));
        return mount(new CollectionPage(*box, id), size);
    }

    // `page` alone in a window of `size` with the notification strip.
    template<class W>
    W *mount(W *page, QSize size = QSize(1366, 768))
    {
        window.reset();
        window = std::make_unique<AppNotificationHost>(page);
        window->resize(size);
        window->show();
        processEvents();
        return page;
    }

    static void typeAmount(QWidget *page, const QString &text)
    {
        auto *input = page->findChild<QLineEdit *>(QStringLiteral("amount"));
        input->clear();
        QTest::keyClicks(input, text);
    }

    static void press(QWidget *page, const QString &name)
    {
        QTest::mouseClick(page->findChild<QWidget *>(name), Qt::LeftButton);
    }

    // Whether `text` is shown or waiting in the notification strip.
    bool notified(const QString &text) const
    {
        if (notice() == text)
            return true;
        for (const AppNotification &waiting : window->waiting())
            if (waiting.text == text)
                return true;
        return false;
    }

    int collectionRows(const QString &customerId)
    {
        return gateway
                .rawQuery(QStringLiteral("SELECT id FROM financial_transactions WHERE "
                                         "customer_id = ? AND type = 'collection'"),
                          { Json(customerId) })
                .size();
    }

    std::shared_ptr<RecordingCardService> cards = std::make_shared<RecordingCardService>();
    std::shared_ptr<RecordingCollectionReceipts> receipts
            = std::make_shared<RecordingCollectionReceipts>();
};

} // namespace korvane::test
