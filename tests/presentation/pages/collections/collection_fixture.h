/*
 * Sets up and drives the collection screen for tests, and reads back what a submit left behind.
 * Signing in puts a recording card terminal and a queue-backed receipt service into the container;
 * pages are then built on that container, fed with key strokes and clicks, and judged by ledger
 * rows, print jobs and the terminal's lists. SetUp signs in once already, so a test that needs
 * other overrides signs in again before it opens its page.
 */
#pragma once

#include "domain/hardware/physical_card_payment_service.h"
#include "infrastructure/printing/sqlite_printing_application_service.h"
#include "presentation/pages/customer_detail/customer_detail_fixture.h"
#include "presentation/pages/customers/collection_page.h"
#include "providers/printing/printing_providers.h"
#include "providers/sales/card_payment_providers.h"
#include "providers/settings/settings_providers.h"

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
        // Recorded before the decision, so a declined attempt counts as a charge too.
        charges << key;
        if (!approve)
            throw HardwareFailure(QStringLiteral("POS_NOT_APPROVED"),
                                  QStringLiteral("Kart reddedildi"));
        AuthorizedCardPayment payment;
        // The key is already in the list, so numbering starts at 1: a first approved charge gives
        // "journal-1" and "T1", and one approved after a decline gives "journal-2".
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

// The collection screen over the customer account fixture, with a recording terminal and the
// real receipt queue over the same database, without a runtime to send its jobs.
class CollectionTest : public CustomerDetailTest
{
protected:
    void SetUp() override
    {
        CustomerDetailTest::SetUp();
        signInWithFakes();
    }

    // The fakes are appended to the caller's overrides. `cards` is the same object at every call,
    // so its lists keep growing across sign-ins within a test.
    void signInWithFakes(std::vector<ProviderOverride> more = {})
    {
        more.push_back(physicalCardPaymentServiceProvider.overrideWithValue(cards));
        more.push_back(realReceipts());
        signIn(UserRole::owner, std::move(more));
    }

    // The collection screen of `id` pushed over the customer's account screen.
    CollectionPage *openCollection(const QString &id, QSize size = QSize(1366, 768))
    {
        // The pushes give the router a history, so closing the screen has the account to return
        // to; the widget itself is built by hand below.
        router->push(QStringLiteral("/customers/detail/") + id);
        router->push(QStringLiteral("/customers/") + id + QStringLiteral("/collect"));
        return mount(new CollectionPage(*box, id), size);
    }

    // `page` alone in a window of `size` with the notification strip.
    template<class W>
    W *mount(W *page, QSize size = QSize(1366, 768))
    {
        // Without this reset the new host would be built while the old one still stood, since an
        // assignment makes its right side first.
        window.reset();
        window = std::make_unique<AppNotificationHost>(page);
        window->resize(size);
        window->show();
        processEvents();
        return page;
    }

    // Types key by key, because QLineEdit applies its validator to typed input but not to setText.
    // The page must have a line edit named "amount".
    static void typeAmount(QWidget *page, const QString &text)
    {
        auto *input = page->findChild<QLineEdit *>(QStringLiteral("amount"));
        input->clear();
        QTest::keyClicks(input, text);
    }

    // Finds the widget by object name, which must exist. A disabled button ignores the click, as
    // it would a cashier's.
    static void press(QWidget *page, const QString &name)
    {
        QTest::mouseClick(page->findChild<QWidget *>(name), Qt::LeftButton);
    }

    // Whether `text` is shown or waiting in the notification strip.
    bool notified(const QString &text) const
    {
        // The strip shows one text while others queue behind it, so a notice can be missed by
        // looking at the shown one alone.
        if (notice() == text)
            return true;
        for (const AppNotification &waiting : window->waiting())
            if (waiting.text == text)
                return true;
        return false;
    }

    // While on, the ledger refuses every collection row as a full disk would.
    void refuseCollections(bool refuse)
    {
        // The trigger spares other row types, so debts can still be stored while it stands. Call
        // with true before false: dropping a trigger that does not exist is an SQL error.
        gateway.execute(
                refuse ? QStringLiteral("CREATE TRIGGER refuse_collection BEFORE INSERT ON "
                                        "financial_transactions WHEN NEW.type = 'collection' "
                                        "BEGIN SELECT RAISE(ABORT, 'disk dolu'); END")
                       : QStringLiteral("DROP TRIGGER refuse_collection"));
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

    static ProviderOverride realReceipts()
    {
        return printingApplicationServiceProvider.overrideWith([](Ref &ref) {
            return std::make_shared<SqlitePrintingApplicationService>(
                    ref.watch(printingRepositoryProvider), nullptr, nullptr, [](const QString &) {
                        // Finds nobody for any id, so no receipt content can come from this
                        // lookup.
                        return std::optional<CustomerEntity>();
                    });
        });
    }

    // Receipts go to the printer "Kasa Yazıcısı".
    void routeReceipts()
    {
        // Stores the device first, then a route that joins its id to the first receipt design.
        auto printing = box->read(printingRepositoryProvider);
        PrinterDeviceProfile device;
        device.id = QStringLiteral("p1");
        device.name = QStringLiteral("Kasa Yazıcısı");
        device.createdAt = device.updatedAt = QDateTime(QDate(2026, 5, 1), QTime(10, 0));
        printing->saveDevice(device);
        const auto designs = printing->getDesignProfiles(PrintDocumentKind::receipt);
        // A failed assertion leaves this helper only; the calling test runs on.
        ASSERT_FALSE(designs.isEmpty());
        printing->saveRoute(PrinterRoute { .kind = PrintDocumentKind::receipt,
                                           .deviceId = device.id,
                                           .designProfileId = designs.first().id,
                                           .updatedAt = device.updatedAt });
        // An open page may already have read that no printer is active; this makes the provider
        // look again.
        box->invalidate(activePrinterDeviceProvider(PrintDocumentKind::receipt));
    }

    // The documents of the stored receipt jobs, oldest first.
    QList<Json> receiptDocuments()
    {
        QList<Json> documents;
        // The payload is JSON kept as text, so it is parsed before its "document" part is taken.
        for (const Json &row : gateway.rawQuery(
                     QStringLiteral("SELECT payload_json FROM print_jobs ORDER BY created_at")))
            documents << Json::parse(row["payload_json"].get<std::string>())["document"];
        return documents;
    }
};

} // namespace korvane::test
