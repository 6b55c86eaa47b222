#pragma once

#include "config/app_routes.h"
#include "domain/hardware/hardware_config.h"
#include "hardware/card_terminal/terminal_sim_process.h"
#include "infrastructure/bootstrap/startup_diagnostics_result.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/router/router.h"
#include "presentation/app_pages.h"
#include "presentation/main_window.h"
#include "presentation/my_app.h"
#include "presentation/pages/sales/cart_line_model.h"
#include "presentation/pages/sales/checkout_section.h"
#include "presentation/pages/sales/sale_completion.h"
#include "presentation/pages/sales_page/sales_page_fixture.h"
#include "presentation/print_e2e/print_e2e_support.h"
#include "presentation/widgets/card_charge_question.h"
#include "presentation/widgets/cash_payment_dialog.h"
#include "presentation/widgets/host_overlay.h"
#include "presentation/widgets/keypad.h"
#include "providers/app/preferences_providers.h"
#include "providers/app/router_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/hardware/hardware_providers.h"
#include "providers/settings/settings_providers.h"
#include "support/settled_holder.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace korvane::test {

// The counter as the program shows it: its one window with the root view over the real route
// table and the program's own question about undecided card attempts, signed in (as an owner unless told) and on "/sales", over a real legacy database with the
// counter's catalogue. Nothing of the sale is replaced: the print queue, the card service and the scale are
// the program's own, pointed by the shop's settings and the workstation's device settings at the
// simulators a test starts. The program's clock is a manual one, so scanner keys can be timed.
class SaleE2eTest : public SalesPageTest
{
protected:
    void TearDown() override
    {
        page = nullptr;
        program.reset();
        processEvents();
        SalesPageTest::TearDown();
    }

    // The window at `size` with `who` signed in (an owner unless told), on the counter once its
    // list has loaded, or only shown when `onCounter` is false.
    void openProgram(QSize size = QSize(1366, 768),
                     std::optional<AuthUser> who = std::nullopt,
                     bool onCounter = true)
    {
        clock->set(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
        const AuthUser signedIn = who.value_or(user(UserRole::owner));
        signIn(signedIn,
               { productRepositoryProvider.overrideWithValue(
                         std::make_shared<SqliteProductRepository>(
                                 std::make_shared<DbGatewayImpl>(database))),
                 sharedPreferencesProvider.overrideWithValue(prefs),
                 AppPages::routePages(),
                 CardChargeQuestion::provide() });
        const auto auth = box->read(authNotifierProvider);
        ASSERT_TRUE(test::waitUntilSettled(*auth));
        auth->setState(AppState<AuthUser>::success(signedIn));
        program = std::make_unique<MainWindow>();
        app = new MyApp(*box, [](Container &) -> QCoro::Task<StartupDiagnosticsResult> {
            co_return StartupDiagnosticsResult::passing();
        });
        program->setCentralWidget(app);
        program->resize(size);
        program->show();
        ASSERT_TRUE(waitUntil([&] { return app->notificationHost() != nullptr; }));
        if (!onCounter)
            return;
        box->read(routerProvider)->go(AppRoutes::sales);
        ASSERT_TRUE(waitUntil([&] {
            page = nullptr;
            for (SalesPage *p : app->findChildren<SalesPage *>())
                if (p->isVisible())
                    page = p;
            return page && page->canHandleBarcodeScan();
        }));
        flow = box->read(salesFlowProvider);
        ASSERT_TRUE(waitUntil(
                [&] {
                    return !box->read(salesProductsControllerProvider)->state().isLoading()
                            && !box->read(productLoadingMoreProvider)->state();
                },
                5000));
        processEvents();
    }

    AppNotificationHost *host() const { return app->notificationHost(); }

    void scanKeys(const QString &code) { wedgeScan(program.get(), *clock, code); }

    // Every notice shown or waiting, in order; the strip is emptied for the next step.
    QStringList takeShown()
    {
        QStringList texts;
        if (host()->shown())
            texts << host()->shown()->text;
        for (const AppNotification &n : host()->waiting())
            texts << n.text;
        while (host()->shown())
            host()->showNext();
        return texts;
    }

    // Waits for a notice starting with `text`, then empties the strip.
    ::testing::AssertionResult noticeShown(const QString &text, int timeoutMs = 15000)
    {
        QStringList seen;
        const bool found = waitUntil(
                [&] {
                    seen << takeShown();
                    for (const QString &s : std::as_const(seen))
                        if (s.startsWith(text))
                            return true;
                    return false;
                },
                timeoutMs);
        if (!found)
            return ::testing::AssertionFailure() << seen.join(u'|').toStdString();
        return ::testing::AssertionSuccess();
    }

    // A product card tapped through the window, as the platform delivers a tap.
    void tapProduct(const QString &id)
    {
        QListView *grid = page->catalogPanel()->grid();
        const int row = page->catalogPanel()->model()->rowOf(id);
        ASSERT_GE(row, 0) << id.toStdString();
        const QRect cell = grid->visualRect(page->catalogPanel()->model()->index(row));
        QTest::mouseClick(program->windowHandle(),
                          Qt::LeftButton,
                          {},
                          grid->viewport()->mapTo(program.get(), cell.center()));
        processEvents();
    }

    void press(QWidget *button)
    {
        ASSERT_TRUE(button && button->isVisible() && button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        processEvents();
    }

    // The open overlay content of kind `T`, once shown and not on its way out.
    template<class T>
    T *overlay(int timeoutMs = 2000)
    {
        T *found = nullptr;
        waitUntil(
                [&] {
                    found = nullptr;
                    for (T *o : program->findChildren<T *>())
                        if (o->isVisible() && !HostOverlay::containing(o)->isFinishing())
                            found = o;
                    return found != nullptr;
                },
                timeoutMs);
        return found;
    }

    // "NAKİT", `received` on the keypad and "Tamamla"; waits for the attempt to end.
    void payCash(const QString &received)
    {
        press(page->checkout()->cashButton());
        CashPaymentDialog *cash = overlay<CashPaymentDialog>();
        ASSERT_TRUE(cash);
        for (const QChar c : received)
            press(cash->keypad()->key(QString(c)));
        ASSERT_EQ(cash->input(), received);
        press(cash->completeButton());
        waitForCompletion();
    }

    void waitForCompletion()
    {
        ASSERT_TRUE(waitUntil([&] { return !page->completion()->isRunning(); }, 20000));
        processEvents();
    }

    // The shop prints receipts, with their QR code, on the raw printer at `port`.
    void printReceiptsOn(quint16 port)
    {
        box->read(settingsRepositoryProvider)->getSettings(); // the row exists
        gateway.rawUpdate(QStringLiteral("UPDATE settings SET print_receipt = 1, "
                                         "printer_ip = '127.0.0.1', printer_port = ?"),
                          { int(port) });
        gateway.rawUpdate(QStringLiteral("UPDATE print_design_profiles SET definition_json = "
                                         "json_set(definition_json, '$.showQrCode', json('true')) "
                                         "WHERE id = 'receipt-default-v1'"));
        box->invalidate(settingsNotifierProvider);
    }

    // The workstation's device settings changed by `change`, as its settings screen saves them.
    void configureDevices(const std::function<void(HardwareConfig &)> &change)
    {
        HardwareConfig config = HardwareConfig::read(*prefs);
        change(config);
        saveHardwareConfig(*prefs, config);
        box->invalidate(hardwareConfigProvider);
    }

    // The terminal simulator with `script`, named in the device settings.
    void startTerminal(const Json &script = Json::object())
    {
        terminal = std::make_unique<TerminalSimProcess>(QStringLiteral("bridge"), script);
        ASSERT_GT(terminal->port(), 0);
        configureDevices([&](HardwareConfig &c) {
            c.posHost = QStringLiteral("127.0.0.1");
            c.posPort = terminal->port();
        });
    }

    // How many requests of `operation` the terminal simulator has read so far.
    int terminalRequests(const char *operation)
    {
        for (QString line = terminal->nextLine(200); !line.isEmpty();
             line = terminal->nextLine(200))
            terminalLines << line;
        int n = 0;
        for (const QString &line : std::as_const(terminalLines))
            n += line.contains(
                    QStringLiteral("\"operation\":\"%1\"").arg(QLatin1String(operation)));
        return n;
    }

    Rows sales() { return gateway.rawQuery(QStringLiteral("SELECT * FROM sales ORDER BY rowid")); }

    QStringList intents()
    {
        QStringList states;
        for (const Json &row : gateway.rawQuery(
                     QStringLiteral("SELECT state FROM terminal_payment_intents ORDER BY rowid")))
            states << json::text(row, "state");
        return states;
    }

    // The cart lines as the panel lists them.
    QStringList shownLines() const
    {
        QStringList lines;
        const CartLineModel *model = page->cartPanel()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row);
            lines << index.data(Qt::DisplayRole).toString() + u'|'
                            + index.data(CartLineModel::QuantityTextRole).toString() + u'|'
                            + index.data(CartLineModel::LineTotalTextRole).toString();
        }
        return lines;
    }

    void shoot(const QString &name) { grabToPng(program.get(), program->size(), name); }

    std::shared_ptr<Preferences> prefs = std::make_shared<InMemoryPreferences>();
    std::unique_ptr<MainWindow> program;
    QPointer<MyApp> app;
    std::unique_ptr<TerminalSimProcess> terminal;
    QStringList terminalLines;
};

} // namespace korvane::test
