/*
 * Puts the administrator's pages on a sync state holder that the test drives by hand, with an API
 * client aimed at a loopback port. SetUp() queues its overrides before the base class runs and
 * reads the holder afterwards; setSync() then replaces its state directly, with no sync cycle.
 */
#pragma once

#include "../admin/admin_page_fixture.h"

#include "platform/async/timer_source.h"
#include "platform/lifecycle/app_lifecycle.h"
#include "providers/app/core_service_providers.h"
#include "providers/app/network_providers.h"
#include "providers/app/preferences_providers.h"
#include "providers/sync/sync_providers.h"

#include <QAbstractButton>
#include <QLabel>

namespace korvane::test {

// The administrator's pages with the sync state holder on fake time (its state set by the test)
// and the installation's identity in the test's preference store.
class AdminCentreTest : public AdminPageTest
{
protected:
    void SetUp() override
    {
        extraOverrides.push_back(apiClientProvider.overrideWithValue(api));
        extraOverrides.push_back(syncProvider.overrideWith([this](Ref &ref) {
            return std::make_shared<SyncNotifier>(
                    ref, SyncNotifierOptions { .timers = &timers, .lifecycle = &lifecycle });
        }));
        AdminPageTest::SetUp();
        sync = box->read(syncProvider);
        test::processEvents();
    }

    void TearDown() override
    {
        // Gives up this share of the holder before the base class takes the container down.
        sync.reset();
        AdminPageTest::TearDown();
    }

    void setSync(SyncStatus status, std::optional<QString> lastError = std::nullopt)
    {
        SyncState state;
        state.status = status;
        state.lastError = std::move(lastError);
        sync->setState(state);
    }

    template<typename W = QWidget>
    static W *named(const QWidget &root, const QString &name)
    {
        // Tests isHidden() rather than isVisible(), so a widget still counts when its window has
        // not been shown; one hidden explicitly does not.
        for (W *found : root.findChildren<W *>(name))
            if (!found->isHidden())
                return found;
        return nullptr;
    }
    static QString labelText(const QWidget &root, const QString &name)
    {
        const QLabel *label = named<QLabel>(root, name);
        return label ? label->text() : QString();
    }

    std::shared_ptr<ApiClient> api
            = std::make_shared<ApiClient>(QStringLiteral("http://127.0.0.1:9/api/v1"));
    // Declared before sync, which holds pointers to both, so they outlive it.
    ManualTimerSource timers;
    AppLifecycle lifecycle;
    std::shared_ptr<SyncNotifier> sync;
};

} // namespace korvane::test
