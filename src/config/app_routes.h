#pragma once

#include <QString>

namespace korvane {

// The locations of the program's screens and the names of their routes. Child routes are given
// as their full location; the route table registers them relative to their parent.
struct AppRoutes
{
    static inline const QString login = QStringLiteral("/login");
    static inline const QString loginForm = QStringLiteral("/login/form");
    static inline const QString forgotPassword = QStringLiteral("/forgot-password");
    static inline const QString registerAccount = QStringLiteral("/register");
    static inline const QString onboarding = QStringLiteral("/onboarding");
    static inline const QString onboardingBusiness = QStringLiteral("/onboarding/business");
    static inline const QString onboardingAdmin = QStringLiteral("/onboarding/admin");
    static inline const QString onboardingSuccess = QStringLiteral("/onboarding/success");
    static inline const QString onboardingBootstrap = QStringLiteral("/onboarding/bootstrap");
    static inline const QString settings = QStringLiteral("/settings");
    static inline const QString catalogImport = QStringLiteral("/settings/catalog-import");
    // With "?mode=backup" the backup section, otherwise the transfer section.
    static inline const QString dataTransfer = QStringLiteral("/settings/data-transfer");
    static inline const QString about = QStringLiteral("/settings/about");
    static inline const QString support = QStringLiteral("/settings/support");
    static inline const QString admin = QStringLiteral("/admin");
    static inline const QString reports = QStringLiteral("/reports");
    static inline const QString hardware = QStringLiteral("/hardware");
    // The signed-in user's own account; every signed-in user reaches it.
    static inline const QString account = QStringLiteral("/account");
    static inline const QString home = QStringLiteral("/");
    static inline const QString sales = QStringLiteral("/sales");
    static inline const QString orders = QStringLiteral("/orders");
    static inline const QString customers = QStringLiteral("/customers");
    static inline const QString products = QStringLiteral("/products");

    static QString saleDetail(const QString &id) { return sales + QStringLiteral("/detail/") + id; }
    static QString salesHistory() { return sales + QStringLiteral("/history"); }
    static QString orderDetail(const QString &id)
    {
        return orders + QStringLiteral("/detail/") + id;
    }
    static QString customerDetail(const QString &id)
    {
        return customers + QStringLiteral("/detail/") + id;
    }
    static QString customerAdd() { return customers + QStringLiteral("/add"); }
    static QString customerEdit(const QString &id)
    {
        return customers + QStringLiteral("/edit/") + id;
    }
    static QString customerCollect(const QString &id)
    {
        return customers + QLatin1Char('/') + id + QStringLiteral("/collect");
    }
    static QString productAdd() { return products + QStringLiteral("/add"); }
    static QString productEdit(const QString &id)
    {
        return products + QStringLiteral("/edit/") + id;
    }
    static QString warehouseDetail(const QString &id)
    {
        return products + QStringLiteral("/warehouse/") + id;
    }
};

// The route names screens and tests refer to.
struct AppRouteNames
{
    static inline const QString login = QStringLiteral("login");
    static inline const QString loginForm = QStringLiteral("login-form");
    static inline const QString forgotPassword = QStringLiteral("forgot-password");
    static inline const QString registerAccount = QStringLiteral("register");
    static inline const QString onboarding = QStringLiteral("onboarding");
    static inline const QString onboardingBusiness = QStringLiteral("onboardingBusiness");
    static inline const QString onboardingAdmin = QStringLiteral("onboardingAdmin");
    static inline const QString onboardingSuccess = QStringLiteral("onboardingSuccess");
    static inline const QString onboardingBootstrap = QStringLiteral("onboardingBootstrap");
    static inline const QString settings = QStringLiteral("settings");
    static inline const QString catalogImportWizard = QStringLiteral("catalogImportWizard");
    static inline const QString dataTransfer = QStringLiteral("dataTransfer");
    static inline const QString about = QStringLiteral("about");
    static inline const QString support = QStringLiteral("support");
    static inline const QString admin = QStringLiteral("admin");
    static inline const QString reports = QStringLiteral("reports");
    static inline const QString hardware = QStringLiteral("hardware");
    static inline const QString account = QStringLiteral("account");
    static inline const QString home = QStringLiteral("home");
    static inline const QString sales = QStringLiteral("sales");
    static inline const QString saleDetail = QStringLiteral("saleDetail");
    static inline const QString salesHistory = QStringLiteral("salesHistory");
    static inline const QString orders = QStringLiteral("orders");
    static inline const QString orderDetail = QStringLiteral("orderDetail");
    static inline const QString customers = QStringLiteral("customers");
    static inline const QString customerDetail = QStringLiteral("customerDetail");
    static inline const QString customerAdd = QStringLiteral("customerAdd");
    static inline const QString customerEdit = QStringLiteral("customerEdit");
    static inline const QString customerCollect = QStringLiteral("customerCollect");
    static inline const QString products = QStringLiteral("products");
    static inline const QString productAdd = QStringLiteral("productAdd");
    static inline const QString productEdit = QStringLiteral("productEdit");
    static inline const QString warehouseDetail = QStringLiteral("warehouseDetail");
};

} // namespace korvane
