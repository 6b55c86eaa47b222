/*
 * Turns a route name into the page shown for it. AppPages::build looks the name up in a table of
 * factories, and the one found constructs the page from the container and whatever it needs of the
 * route. Where a page leads elsewhere, its signals are connected here to the router, so the page
 * asks and this code decides where to go. The router is read when a signal arrives, through a
 * QPointer to the container, so a signal that comes after the container has gone does nothing.
 * routePages() hands build to the container as a provider override.
 */
#include "presentation/app_pages.h"

#include "config/app_routes.h"
#include "platform/container/container.h"
#include "presentation/pages/about/about_page.h"
#include "presentation/pages/about/support_page.h"
#include "presentation/pages/admin/admin_page.h"
#include "presentation/pages/auth/account_page.h"
#include "presentation/pages/auth/forgot_password_page.h"
#include "presentation/pages/auth/login_form_page.h"
#include "presentation/pages/auth/login_page.h"
#include "presentation/pages/auth/register_page.h"
#include "presentation/pages/onboarding/bootstrap_loading_view.h"
#include "presentation/pages/onboarding/onboarding_step1_page.h"
#include "presentation/pages/onboarding/onboarding_step2_page.h"
#include "presentation/pages/onboarding/onboarding_success_page.h"
#include "presentation/pages/onboarding/onboarding_welcome_page.h"
#include "presentation/pages/customers/collection_page.h"
#include "presentation/pages/customers/customer_details_page.h"
#include "presentation/pages/customers/customer_form_page.h"
#include "presentation/pages/customers/customers_page.h"
#include "presentation/pages/hazelnut/warehouse_details_page.h"
#include "presentation/pages/hazelnut/warehouses_tab_view.h"
#include "presentation/pages/home/home_page.h"
#include "presentation/pages/hardware/hardware_test_page.h"
#include "presentation/pages/orders/order_details_page.h"

#include "domain/services/permission_guard.h"
#include "presentation/pages/orders/orders_page.h"
#include "presentation/pages/placeholder_page.h"
#include "presentation/pages/products/product_form_page.h"
#include "presentation/pages/products/products_page.h"
#include "presentation/pages/reports/reports_page.h"
#include "presentation/pages/sales/sale_detail_page.h"
#include "presentation/pages/sales/sales_history_page.h"
#include "presentation/pages/sales/sales_page.h"
#include "presentation/pages/settings/catalog_import_wizard_page.h"
#include "presentation/pages/settings/data_transfer_page.h"
#include "presentation/pages/settings/settings_page.h"
#include "presentation/widgets/pos_page_layout.h"
#include "providers/app/router_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/catalog/product_providers.h"

#include <QPointer>
#include <QPushButton>

#include <functional>
#include <unordered_map>

namespace korvane {

namespace {

using Factory = std::function<QWidget *(Container &, const RouteState &)>;

// The home tab.
QWidget *homeTab(Container &container)
{
    auto *page = new HomePage(container);
    // A fixed object name, by which findChild() can pick this tab out of the window.
    page->setObjectName(QStringLiteral("tab:Ana Sayfa"));
    return page;
}

// The products tab: its requests for the form go through the router, so the form is a route of
// its own and the back step returns to the list where it was left.
QWidget *productsTab(Container &container)
{
    auto *page = new ProductsPage(container);
    auto *warehouses = new WarehousesTabView(container);
    // The warehouses view is handed to the products page, yet its signal is wired here like the
    // page's own, with `page` as the context: the connection ends when the page does.
    page->setWarehousesView(warehouses);
    QPointer<Container> box = &container;
    QObject::connect(warehouses, &WarehousesTabView::detailsRequested, page, [box](const QString &id) {
        if (box)
            box->read(routerProvider)->push(AppRoutes::warehouseDetail(id));
    });
    QObject::connect(page, &ProductsPage::newProductRequested, page, [box] {
        if (box)
            box->read(routerProvider)->push(AppRoutes::productAdd());
    });
    QObject::connect(
            page, &ProductsPage::editProductRequested, page, [box](const ProductEntity &p) {
                // The id travels twice, in the path and as the extra value; the product form's
                // factory reads the one in the path.
                if (box)
                    box->read(routerProvider)
                            ->push(AppRoutes::productEdit(p.id), QVariant::fromValue(p.id));
            });
    QObject::connect(page, &ProductsPage::settingsRequested, page, [box] {
        if (box)
            box->read(routerProvider)->push(AppRoutes::settings);
    });
    return page;
}

// Back to the screen that pushed this one; a screen opened directly goes to `otherwise`.
std::function<void()> stepBack(Container &container, const QString &otherwise)
{
    // `otherwise` is copied into the function, since that runs long after this call has returned.
    // canPop() is asked at that moment: a sale opened from a customer's account pops back there,
    // while the same page opened directly goes to the sales history, its fallback.
    QPointer<Container> box = &container;
    return [box, otherwise] {
        if (!box)
            return;
        const auto router = box->read(routerProvider);
        if (router->canPop())
            router->pop();
        else
            router->go(otherwise);
    };
}

// One warehouse's page: back returns where it was opened from, a farmer's card opens his account.
QWidget *warehouseDetailPage(Container &container, const QString &id)
{
    auto *page = new WarehouseDetailsPage(container, id);
    QPointer<Container> box = &container;
    // The fallback is the products route, whose page holds the list of warehouses.
    QObject::connect(page, &WarehouseDetailsPage::closeRequested, page,
                     stepBack(container, AppRoutes::products));
    QObject::connect(page, &WarehouseDetailsPage::customerRequested, page, [box](const QString &customerId) {
        if (box)
            box->read(routerProvider)->push(AppRoutes::customerDetail(customerId));
    });
    return page;
}

// The orders tab: its header's settings button opens the settings for those who may see them.
QWidget *ordersTab(Container &container, const RouteState &state)
{
    // The page is given the "status" query parameter, so a location can open the orders with a
    // status already chosen.
    auto *page = new OrdersPage(container, state.queryParameter(QStringLiteral("status")));
    QPointer<Container> box = &container;
    // Handed over as a function, not as a value: each call asks for the current user afresh, so
    // the answer follows a change of user. With the container gone the answer is no.
    page->frame()->setSettingsAccess([box] {
        if (!box)
            return false;
        const auto user = box->read(currentUserProvider);
        // `user` points to an optional: the first star reaches the optional, the second the user
        // in it. `user` is held until the guard returns, so the address stays good; with nobody
        // signed in the guard is given null and decides.
        return PermissionGuard::allowsPermission(user->has_value() ? &**user : nullptr,
                                                 Permission::settingsView);
    });
    QObject::connect(page->frame(), &PosPageLayout::settingsRequested, page, [box] {
        if (box)
            box->read(routerProvider)->push(AppRoutes::settings);
    });
    return page;
}

// The counter sale tab: its history and new-product requests are routes.
QWidget *salesTab(Container &container)
{
    auto *page = new SalesPage(container);
    QPointer<Container> box = &container;
    // Makes a handler for one fixed location. The inner lambda takes the location by value,
    // because the outer one's argument is gone by the time the button is pressed.
    const auto push = [box](QString location) {
        return [box, location] {
            if (box)
                box->read(routerProvider)->push(location);
        };
    };
    QObject::connect(page, &SalesPage::historyRequested, page, push(AppRoutes::salesHistory()));
    QObject::connect(page, &SalesPage::addProductRequested, page, push(AppRoutes::productAdd()));
    return page;
}

// The customers tab: a card opens the customer's account and the add buttons open the form, each
// a route of its own under the customers branch.
QWidget *customersTab(Container &container)
{
    auto *page = new CustomersPage(container);
    QPointer<Container> box = &container;
    // Only the id goes into the route; the account page is then built from the "id" path
    // parameter.
    QObject::connect(page, &CustomersPage::customerRequested, page, [box](const QString &id) {
        if (box)
            box->read(routerProvider)->push(AppRoutes::customerDetail(id));
    });
    QObject::connect(page, &CustomersPage::newCustomerRequested, page, [box] {
        if (box)
            box->read(routerProvider)->push(AppRoutes::customerAdd());
    });
    QObject::connect(page, &CustomersPage::settingsRequested, page, [box] {
        if (box)
            box->read(routerProvider)->push(AppRoutes::settings);
    });
    return page;
}

// The product form as a route: a product id that is no longer in the catalogue opens an empty
// form for a new product rather than nothing.
QWidget *productForm(Container &container, const std::optional<QString> &id)
{
    std::optional<ProductEntity> product;
    if (id && !id->isEmpty())
        product = container.read(productsControllerProvider)->findProductByIdOrBarcode(*id);
    // The edit flag follows the lookup, not the route: for a deleted product has_value() is false,
    // so the edit route gives a form for a new one.
    auto *page = new ProductFormPage(container, product.has_value(), product);
    QPointer<Container> box = &container;
    // Saving and closing end the same way. Unlike stepBack() there is no fallback: with nothing to
    // pop, the handler leaves the route as it is.
    const auto back = [box] {
        if (box && box->read(routerProvider)->canPop())
            box->read(routerProvider)->pop();
    };
    QObject::connect(page, &ProductFormPage::closeRequested, page, back);
    QObject::connect(page, &ProductFormPage::saved, page, back);
    return page;
}

// The customer form as a route: the edit route takes the customer record the opening screen
// passes along (the id in the path is not read); without one the form opens empty.
QWidget *customerForm(Container &container, bool isEdit, const QVariant &extra)
{
    std::optional<CustomerEntity> customer;
    // canConvert() is false for the empty QVariant that the add route passes, so `customer` stays
    // empty there.
    if (extra.canConvert<CustomerEntity>())
        customer = extra.value<CustomerEntity>();
    // `isEdit` comes from the route and is passed on even when no record came with it, whereas
    // productForm() derives its flag from the record found.
    auto *page = new CustomerFormPage(container, isEdit, std::move(customer));
    QPointer<Container> box = &container;
    const auto back = [box] {
        if (box && box->read(routerProvider)->canPop())
            box->read(routerProvider)->pop();
    };
    QObject::connect(page, &CustomerFormPage::closeRequested, page, back);
    QObject::connect(page, &CustomerFormPage::saved, page, back);
    return page;
}

// A full-screen page of the settings as a route: its close button steps back.
template<typename Page>
QWidget *closableRoutePage(Container &container)
{
    // Page may be any class with a constructor that takes the container alone and a closeRequested
    // signal; pages that need more from the route are wired in the table itself.
    auto *page = new Page(container);
    QPointer<Container> box = &container;
    QObject::connect(page, &Page::closeRequested, page, [box] {
        if (box && box->read(routerProvider)->canPop())
            box->read(routerProvider)->pop();
    });
    return page;
}

const std::unordered_map<QString, Factory> &factories()
{
    using N = AppRouteNames;
    // Built at the first call and kept until the program ends. The factories capture nothing and
    // are given the container on each call, so the same table serves the next container after a
    // restart has replaced the first. Names must differ: of two entries with one name the map
    // keeps just one, without a word.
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
        { N::registerAccount,
          [](Container &c, const RouteState &) {
              return new RegisterPage(c);
          } },
        { N::onboarding,
          [](Container &c, const RouteState &) {
              return new OnboardingSplashScreen(c);
          } },
        { N::onboardingBusiness,
          [](Container &c, const RouteState &) {
              return new OnboardingStep1Page(c);
          } },
        { N::onboardingAdmin,
          [](Container &c, const RouteState &) {
              return new OnboardingStep2Page(c);
          } },
        { N::onboardingSuccess,
          [](Container &c, const RouteState &) {
              return new OnboardingSuccessPage(c);
          } },
        { N::onboardingBootstrap,
          [](Container &c, const RouteState &) {
              // This view takes its way out as a function, not as a signal, and leaves by go()
              // instead of push(), so that home is not stacked on top of the loading view.
              QPointer<Container> box = &c;
              return new BootstrapLoadingView(c, [box] {
                  if (box)
                      box->read(routerProvider)->go(AppRoutes::home);
              });
          } },
        { N::account,
          [](Container &c, const RouteState &) {
              return new AccountPage(c);
          } },
        { N::settings,
          [](Container &c, const RouteState &) {
              return new SettingsPage(c);
          } },
        { N::home,
          [](Container &c, const RouteState &) {
              return homeTab(c);
          } },
        { N::sales,
          [](Container &c, const RouteState &) {
              return salesTab(c);
          } },
        { N::orders,
          [](Container &c, const RouteState &s) {
              return ordersTab(c, s);
          } },
        { N::customers,
          [](Container &c, const RouteState &) {
              return customersTab(c);
          } },
        { N::products,
          [](Container &c, const RouteState &) {
              return productsTab(c);
          } },
        { N::customerAdd,
          [](Container &c, const RouteState &) {
              return customerForm(c, false, QVariant());
          } },
        { N::customerEdit,
          [](Container &c, const RouteState &s) {
              // The record itself comes in `extra`: whoever opens this route must pass a
              // CustomerEntity there, as the id alone fills nothing in.
              return customerForm(c, true, s.extra);
          } },
        { N::productAdd,
          [](Container &c, const RouteState &) {
              return productForm(c, std::nullopt);
          } },
        { N::productEdit,
          [](Container &c, const RouteState &s) {
              // An empty id is treated like a missing one and gives the form for a new product.
              return productForm(c, s.pathParameter(QStringLiteral("id")));
          } },
        { N::warehouseDetail,
          [](Container &c, const RouteState &s) {
              return warehouseDetailPage(c, s.pathParameter(QStringLiteral("id")));
          } },
        { N::customerDetail,
          [](Container &c, const RouteState &s) {
              return new CustomerDetailsPage(c, s.pathParameter(QStringLiteral("id")));
          } },
        { N::customerCollect,
          [](Container &c, const RouteState &s) {
              return new CollectionPage(c, s.pathParameter(QStringLiteral("id")));
          } },
        { N::salesHistory,
          [](Container &c, const RouteState &) {
              auto *page = new SalesHistoryPage(c);
              // Opened directly, the history closes to the sales tab.
              QObject::connect(page, &SalesHistoryPage::closeRequested, page,
                               stepBack(c, AppRoutes::sales));
              return page;
          } },
        { N::saleDetail,
          [](Container &c, const RouteState &s) {
              auto *page = new SaleDetailsPage(c, s.pathParameter(QStringLiteral("id")));
              // With nothing beneath it, closing leads up one level: from the sale to the history,
              // and from there to the sales tab.
              QObject::connect(page, &SaleDetailsPage::closeRequested, page,
                               stepBack(c, AppRoutes::salesHistory()));
              return page;
          } },
        { N::reports,
          [](Container &c, const RouteState &) {
              return new ReportsPage(c);
          } },
        { N::hardware,
          [](Container &c, const RouteState &) {
              auto *page = new HardwareTestPage(c);
              QPointer<Container> box = &c;
              // Wired as closableRoutePage() would do it: a press with nothing to pop does
              // nothing.
              QObject::connect(page, &HardwareTestPage::closeRequested, page, [box] {
                  if (box && box->read(routerProvider)->canPop())
                      box->read(routerProvider)->pop();
              });
              return page;
          } },
        { N::orderDetail,
          [](Container &c, const RouteState &s) {
              return new OrderDetailsPage(c, s.pathParameter(QStringLiteral("id")), false);
          } },
        { N::admin,
          [](Container &c, const RouteState &) {
              return closableRoutePage<AdminPage>(c);
          } },
        { N::dataTransfer,
          [](Container &c, const RouteState &s) {
              // Only the exact text "backup" chooses the backup mode. A missing or different mode,
              // "Backup" for instance, opens the transfer.
              auto *page = new DataTransferPage(
                      c, s.queryParameter(QStringLiteral("mode")) == QStringLiteral("backup")
                              ? DataManagementMode::backup
                              : DataManagementMode::transfer);
              QPointer<Container> box = &c;
              QObject::connect(page, &DataTransferPage::closeRequested, page, [box] {
                  if (box && box->read(routerProvider)->canPop())
                      box->read(routerProvider)->pop();
              });
              return page;
          } },
        { N::catalogImportWizard,
          [](Container &c, const RouteState &s) {
              // The flag is true for a source of "cloud" alone; without the parameter the wizard
              // opens with false.
              auto *page = new CatalogImportWizardPage(
                      c, s.queryParameter(QStringLiteral("source")) == QStringLiteral("cloud"));
              QPointer<Container> box = &c;
              QObject::connect(page, &CatalogImportWizardPage::closeRequested, page, [box] {
                  if (box && box->read(routerProvider)->canPop())
                      box->read(routerProvider)->pop();
              });
              return page;
          } },
        { N::about,
          [](Container &c, const RouteState &) {
              return closableRoutePage<AboutPage>(c);
          } },
        { N::support,
          [](Container &c, const RouteState &) {
              return closableRoutePage<SupportPage>(c);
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
    // A route with no entry in the table still opens: the placeholder is given the route's name
    // and location, for instance "x · /x", so it is plain which page was asked for.
    return new PlaceholderPage(QStringLiteral("Korvane OS"),
                               routeName + QStringLiteral(" · ") + state.location);
}

ProviderOverride AppPages::routePages()
{
    // RoutePages carries the address of build, so whoever reads the provider can ask for pages
    // without knowing this table. The override holds no container; build is given one with each
    // request.
    return routePagesProvider.overrideWithValue(
            std::make_shared<RoutePages>(RoutePages { &AppPages::build }));
}

} // namespace korvane
