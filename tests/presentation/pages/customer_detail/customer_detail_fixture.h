#pragma once

#include "infrastructure/repositories/customers/customer_fixture.h"
#include "infrastructure/repositories/sqlite_audit_repository.h"
#include "platform/prefs/in_memory_preferences.h"
#include "presentation/pages/customers/customer_details_page.h"
#include "presentation/widgets/app_notification_host.h"
#include "providers/app/router_providers.h"
#include "providers/auth/audit_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/customers/customer_providers.h"
#include "providers/sync/sync_trigger_providers.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace korvane::test {

// The customer account screen over a real legacy database whose triggers keep the balances, the
// real customer state holders, a router over the customers routes alone and a signed-in user the
// test chooses (an owner unless told otherwise), in a window with the notification strip.
class CustomerDetailTest : public CustomerStoreTest
{
protected:
    void SetUp() override
    {
        CustomerStoreTest::SetUp();
        signIn(UserRole::owner);
    }

    void TearDown() override
    {
        window.reset();
        processEvents();
        {
            AppNotificationHost drain;
        }
        box.reset();
        CustomerStoreTest::TearDown();
    }

    // A new container whose user has `role`, with `more` overrides.
    void signIn(UserRole role, std::vector<ProviderOverride> more = {})
    {
        window.reset();
        box.reset();
        std::vector<Route> routes { { .path = QStringLiteral("/customers"),
                                      .name = QStringLiteral("customers"),
                                      .children = {
                                              { .path = QStringLiteral("detail/:id"),
                                                .name = QStringLiteral("customerDetail") },
                                              { .path = QStringLiteral("edit/:id"),
                                                .name = QStringLiteral("customerEdit") },
                                              { .path = QStringLiteral(":id/collect"),
                                                .name = QStringLiteral("customerCollect") },
                                      } } };
        router = std::make_shared<Router>(std::move(routes), nullptr, QStringLiteral("/customers"));
        std::vector<ProviderOverride> overrides = customerOverrides();
        overrides.push_back(routerProvider.overrideWithValue(router));
        overrides.push_back(
                currentUserProvider.overrideWithValue(std::make_shared<std::optional<AuthUser>>(
                        AuthUser(AuthUser::Fields { .id = QStringLiteral("u1"),
                                                    .name = QStringLiteral("Ayşe"),
                                                    .role = role }))));
        for (ProviderOverride &o : more)
            overrides.push_back(std::move(o));
        box = std::make_unique<Container>(std::move(overrides));
    }

    // The account screen of `id` in a window of `size`, opened from the customers list.
    CustomerDetailsPage *open(const QString &id, QSize size = QSize(1366, 768))
    {
        router->push(QStringLiteral("/customers/detail/") + id);
        auto *page = new CustomerDetailsPage(*box, id);
        window.reset();
        window = std::make_unique<AppNotificationHost>(page);
        window->resize(size);
        window->show();
        processEvents();
        return page;
    }

    void addPerson(const char *id, const char *name, const char *phone = "")
    {
        addCustomer({ .id = id, .name = name, .phone = phone });
    }

    template<class W = QWidget>
    static W *child(QWidget *page, const QString &name)
    {
        return page->findChild<W *>(name);
    }

    static QString textOf(QWidget *page, const QString &name, const QString &inside = {})
    {
        QWidget *scope = inside.isEmpty() ? page : page->findChild<QWidget *>(inside);
        auto *label = scope ? scope->findChild<QLabel *>(name) : nullptr;
        return label ? label->text() : QString();
    }

    QString notice() const { return window && window->shown() ? window->shown()->text : QString(); }

    std::shared_ptr<Router> router;
    std::unique_ptr<Container> box;
    std::unique_ptr<AppNotificationHost> window;
};

} // namespace korvane::test
