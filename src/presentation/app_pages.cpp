#include "presentation/app_pages.h"

#include "config/app_routes.h"
#include "platform/container/container.h"
#include "presentation/pages/auth/account_page.h"
#include "presentation/pages/auth/forgot_password_page.h"
#include "presentation/pages/auth/login_form_page.h"
#include "presentation/pages/auth/login_page.h"
#include "presentation/pages/placeholder_page.h"
#include "presentation/widgets/korvane_empty_state.h"
#include "providers/router_providers.h"

#include <QPointer>
#include <QPushButton>

#include <functional>
#include <unordered_map>

namespace korvane {

namespace {

using Factory = std::function<QWidget *(Container &, const RouteState &)>;

// A tab whose screen comes later: its title, and a way to the account on the home tab so the
// workstation can always be handed over or signed out.
QWidget *pendingTab(Container &container, const QString &icon, const QString &title)
{
    auto *state = new KorvaneEmptyState(icon, title, QStringLiteral("Bu bölüm hazırlanıyor."));
    state->setObjectName(QStringLiteral("tab:") + title);
    if (title == QLatin1String("Ana Sayfa")) {
        auto *account = new QPushButton(QStringLiteral("Hesabım"));
        account->setObjectName(QStringLiteral("Hesabım"));
        account->setProperty("kind", QStringLiteral("outlined"));
        QPointer<Container> box = &container;
        QObject::connect(account, &QPushButton::clicked, state, [box] {
            if (box)
                box->read(routerProvider)->push(AppRoutes::account);
        });
        state->addAction(account);
    }
    return state;
}

const std::unordered_map<QString, Factory> &factories()
{
    using N = AppRouteNames;
    static const std::unordered_map<QString, Factory> all {
        { N::login,
          [](Container &c, const RouteState &) {
              return new LoginPage(c);
          } },
        { N::loginForm,
          [](Container &c, const RouteState &) {
              return new LoginFormPage(c);
          } },
        { N::forgotPassword,
          [](Container &c, const RouteState &) {
              return new ForgotPasswordPage(c);
          } },
        { N::account,
          [](Container &c, const RouteState &) {
              return new AccountPage(c);
          } },
        { N::home,
          [](Container &c, const RouteState &) {
              return pendingTab(c, QStringLiteral("home"), QStringLiteral("Ana Sayfa"));
          } },
        { N::sales,
          [](Container &c, const RouteState &) {
              return pendingTab(c, QStringLiteral("cart"), QStringLiteral("Satış"));
          } },
        { N::orders,
          [](Container &c, const RouteState &) {
              return pendingTab(c, QStringLiteral("menu_card"), QStringLiteral("Siparişler"));
          } },
        { N::customers,
          [](Container &c, const RouteState &) {
              return pendingTab(c, QStringLiteral("groups"), QStringLiteral("Müşteriler"));
          } },
    };
    return all;
}

} // namespace

QObject *AppPages::build(Container &container, const QString &routeName, const RouteState &state)
{
    const auto &all = factories();
    if (const auto it = all.find(routeName); it != all.end())
        return it->second(container, state);
    return new PlaceholderPage(QStringLiteral("Korvane OS"),
                               routeName + QStringLiteral(" · ") + state.location);
}

} // namespace korvane
