/*
 * Runs the whole program window over the test database, with printers and the messaging cloud
 * replaced by local listeners. SetUp() adds the farmer to the database; openDesk() then signs in,
 * builds the window and points the printers at the sinks, and must come before shown(), form() or
 * formGone(), which search `program`. Tests act through click() and type(), then check the effects
 * outside the window: texts() for what the cloud received, rows() and balance() for what was
 * stored. The window, the queries and store() all work on the same database.
 */
#pragma once

#include "presentation/pages/orders_e2e/orders_e2e_fixture.h"

#include "domain/models/row_fields.h"
#include "infrastructure/notifications/notification_fixture.h"
#include "infrastructure/notifications/whatsapp_notification_outbox.h"
#include "infrastructure/repositories/sqlite_hazelnut_repository.h"
#include "presentation/pages/hazelnut/hazelnut_form_dialog.h"
#include "providers/notifications/notification_providers.h"
#include "support/settled_holder.h"

#include <QAbstractButton>
#include <QLineEdit>

namespace korvane::test {

// The hazelnut trader's desk in the program's one window: a farmer who owes ₺5.000, the seeded
// main silo, receipts and sack labels each printed on the order screens' printer sinks, and the
// farmer's texts sent through the real outbox to the loopback cloud.
class HazelnutE2eTest : public OrdersE2eTest
{
protected:
    void SetUp() override
    {
        OrdersE2eTest::SetUp();
        // A skip or fatal failure in the base SetUp() ends only that function, so it's checked
        // here before its members are used.
        if (IsSkipped() || HasFatalFailure())
            return;
        qputenv("KORVANE_SCREENSHOT_DIR", QByteArrayLiteral("/tmp/korvane-screenshots/hazelfinish"));
        ASSERT_TRUE(cloud.running());
        Json farmer = customer(QStringLiteral("c1"), QStringLiteral("ALİ YILMAZ"));
        farmer["phone"] = "05321234567";
        // A debt is a negative balance: buying for ₺81.744 against this one brings it to 76.744.
        farmer["balance"] = -5000.0;
        gateway.insert(QStringLiteral("customers"), farmer);
    }

    // Signed in as the owner, the window shown, receipts and labels pointed at the sinks.
    void openDesk()
    {
        // The desk starts from a fixed time; a test moves it on with advanceMs() where records
        // need different times.
        clock->set(QDateTime(QDate(2026, 10, 12), QTime(9, 0)));
        const AuthUser owner = user(UserRole::owner);
        // The product repository and the outbox are real ones, built here over the test database
        // and the loopback cloud's API.
        signIn(owner,
               { productRepositoryProvider.overrideWithValue(std::make_shared<SqliteProductRepository>(
                         std::make_shared<DbGatewayImpl>(database))),
                 sharedPreferencesProvider.overrideWithValue(prefs),
                 whatsappNotificationOutboxProvider.overrideWithValue(
                         std::make_shared<WhatsappNotificationOutbox>(cloud.api, prefs.get())),
                 AppPages::routePages() });
        const auto auth = box->read(authNotifierProvider);
        // The notifier is let settle before the owner is set as its state, so its own start-up
        // can't finish later and replace him.
        ASSERT_TRUE(test::waitUntilSettled(*auth));
        auth->setState(AppState<AuthUser>::success(owner));
        program = std::make_unique<MainWindow>();
        // Start-up diagnostics report a pass at once, so the window's opening doesn't depend on
        // the machine the test runs on.
        app = new MyApp(*box, [](Container &) -> QCoro::Task<StartupDiagnosticsResult> {
            co_return StartupDiagnosticsResult::passing();
        });
        program->setCentralWidget(app);
        program->resize(1366, 768);
        program->show();
        ASSERT_TRUE(waitUntil([&] { return app->notificationHost() != nullptr; }));
        printReceiptsOn(receiptSink.port());
        // Written straight to the table, past the settings provider, which is why the provider is
        // invalidated below: a value it already holds would lack the label printer. The port is
        // bound as a parameter because it's known only once the sink is listening.
        gateway.rawUpdate(QStringLiteral("UPDATE settings SET label_printer_enabled = 1, "
                                         "label_printer_ip = '127.0.0.1', label_printer_port = ?, "
                                         "label_width_mm = 50, label_height_mm = 30, "
                                         "label_gap_mm = 2, label_dpi = 203"),
                          { int(labelSink.port()) });
        box->invalidate(settingsNotifierProvider);
    }

    // The visible widget of kind `T` (named `name` when given), once there is one.
    template<class T>
    T *shown(const QString &name = {})
    {
        T *found = nullptr;
        waitUntil([&] {
            // With several matches the last visible one wins; null is returned if none appears in
            // time.
            found = nullptr;
            for (T *w : program->findChildren<T *>(name))
                if (w->isVisible())
                    found = w;
            return found != nullptr;
        });
        return found;
    }

    // The open form named `name`, once it is shown and not on its way out.
    HazelnutFormDialog *form(const QString &name)
    {
        HazelnutFormDialog *found = nullptr;
        waitUntil([&] {
            found = nullptr;
            // A closing form can still be visible, so its overlay is asked as well. Otherwise a
            // form opened twice in a row could be mistaken for its earlier self.
            for (HazelnutFormDialog *f : program->findChildren<HazelnutFormDialog *>(name))
                if (f->isVisible() && !HostOverlay::containing(f)->isFinishing())
                    found = f;
            return found != nullptr;
        });
        return found;
    }

    // Waits until no form of this name is open, counting one on its way out as gone. It's true at
    // once if the form never opened, so get it from form() first.
    bool formGone(const QString &name)
    {
        return waitUntil([&] {
            for (HazelnutFormDialog *f : program->findChildren<HazelnutFormDialog *>(name))
                if (f->isVisible() && !HostOverlay::containing(f)->isFinishing())
                    return false;
            return true;
        });
    }

    // Typed key by key; the test keyboard types ASCII only, so other text is inserted.
    static void type(QLineEdit *field, const QString &text)
    {
        ASSERT_NE(field, nullptr);
        // Forms can open with a value filled in, as the bulk purchase does with the remaining
        // kilos, so the field is emptied before typing.
        field->clear();
        field->setFocus();
        const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
        if (ascii)
            QTest::keyClicks(field, text);
        else
            field->insert(text);
        processEvents(1);
    }

    static void click(QAbstractButton *button)
    {
        ASSERT_NE(button, nullptr);
        // A disabled button would swallow the click and the test would fail later at some
        // unrelated wait, so the button's name is reported here instead.
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        processEvents();
    }

    std::vector<Json> texts()
    {
        std::vector<Json> bodies;
        for (const auto &call : cloud.received(kWhatsappPath))
            bodies.push_back(call.body);
        return bodies;
    }

    Rows rows(const QString &sql) { return gateway.rawQuery(sql); }

    double balance()
    {
        // at(0) throws if the farmer's row is missing, so a lost customer can't pass for a zero
        // balance.
        return row::real(rows(QStringLiteral("SELECT balance FROM customers WHERE id = 'c1'")).at(0), "balance");
    }

    SqliteHazelnutRepository &store()
    {
        // Built on first use, as `database` belongs to the base fixture and has to be set up
        // before a gateway can be made over it.
        if (!m_store)
            m_store = std::make_unique<SqliteHazelnutRepository>(std::make_shared<DbGatewayImpl>(database));
        return *m_store;
    }

    NotificationCloud cloud;

private:
    std::unique_ptr<SqliteHazelnutRepository> m_store;
};

} // namespace korvane::test
