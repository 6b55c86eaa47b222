/*
 * Wires up the realtime channel: the socket, the reconnect manager, the event dispatcher, the
 * connection manager over them and the repository that hands out topic subscriptions. With a
 * signed-in user, building the auto-sync value queues the connect and subscribes to the company's
 * topics; events then lead to a sync or, for `hardware`, to a pass of the shared hardware worker.
 * Callbacks hold the sign-in service, the state holder and the metric store weakly and skip them
 * once they are gone. Status changes and the connect are posted to the event loop, so neither runs
 * inside the call that caused it.
 */
#include "providers/sync/realtime_providers.h"

#include "config/environment_config.h"
#include "domain/services/detached_task.h"
#include "domain/services/telemetry_service.h"
#include "providers/app/core_service_providers.h"
#include "providers/app/network_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/hardware/shared_hardware_providers.h"
#include "providers/sync/sync_providers.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace korvane {

namespace {

// The sign-in service, held weakly: the channel must not keep a replaced one alive.
class AuthRealtimeSession final : public RealtimeSession
{
public:
    explicit AuthRealtimeSession(std::weak_ptr<AuthService> auth)
        : m_auth(std::move(auth))
    { }

    bool hasUser() override
    {
        // A sign-in service that no longer exists counts as nobody signed in.
        const auto auth = m_auth.lock();
        return auth && auth->getCurrentUser().has_value();
    }
    std::optional<QString> accessToken() override
    {
        const auto auth = m_auth.lock();
        std::optional<QString> token = auth ? auth->getJwtToken() : std::nullopt;
        // An empty token is turned into none, so callers only have to test whether one is present.
        if (token && token->isEmpty())
            token.reset();
        return token;
    }
    QCoro::Task<bool> refreshToken() override
    {
        // The locked pointer lives in the coroutine, so the service cannot be destroyed while its
        // refresh is still running.
        const auto auth = m_auth.lock();
        if (!auth)
            co_return false;
        co_return co_await auth->refreshToken();
    }
    QCoro::Task<void> expireSession(QString message, QString code) override
    {
        if (const auto auth = m_auth.lock())
            co_await auth->triggerSessionExpired(message, code);
    }

private:
    std::weak_ptr<AuthService> m_auth;
};

// Runs the call on the application object's thread once control is back in the event loop. It
// needs an existing QCoreApplication.
template<class F>
void realtimeLater(F call)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

} // namespace

// The holder is looked up when the queued call runs, not when the status arrives, so one destroyed
// in between is skipped.
ConnectionManager::StatusCallback realtimeStatusRelay(std::weak_ptr<ConnectionStateNotifier> state)
{
    return [state = std::move(state)](RealtimeStatus status) {
        realtimeLater([state, status] {
            if (const auto holder = state.lock())
                holder->setState(status);
        });
    };
}

// The deleter does nothing because the system timer source is not owned here; a default deleter
// would destroy an object that this pointer never allocated.
const Provider<TimerSource> realtimeTimerSourceProvider { "realtimeTimerSourceProvider", [](Ref &) {
                                                             return std::shared_ptr<TimerSource>(
                                                                     &TimerSource::system(),
                                                                     [](TimerSource *) {});
                                                         } };

const Provider<WebSocketManager> websocketManagerProvider {
    "websocketManagerProvider",
    [](Ref &ref) {
        auto manager = std::make_shared<WebSocketManager>();
        // The callback holds its own shared pointer, so the manager still exists when its disposal
        // runs.
        ref.onDispose([manager] { manager->dispose(); });
        return manager;
    }
};

const Provider<ReconnectManager> reconnectManagerProvider {
    "reconnectManagerProvider",
    [](Ref &) {
        return std::make_shared<ReconnectManager>();
    }
};

const Provider<EventDispatcher> eventDispatcherProvider {
    "eventDispatcherProvider",
    [](Ref &ref) {
        auto dispatcher = std::make_shared<EventDispatcher>();
        ref.onDispose([dispatcher] { dispatcher->dispose(); });
        return dispatcher;
    }
};

const Provider<ConnectionStateNotifier> connectionStateProvider {
    "connectionStateProvider",
    [](Ref &) {
        return std::make_shared<ConnectionStateNotifier>();
    }
};

const Provider<ConnectionManager> connectionManagerProvider {
    "connectionManagerProvider",
    [](Ref &ref) {
        // Read and not watched, so the connection manager does not depend on the state it reports
        // into.
        const std::weak_ptr<ConnectionStateNotifier> state = ref.read(connectionStateProvider);
        const std::shared_ptr<TelemetryUploadService> upload
                = ref.watch(telemetryUploadServiceProvider);
        // The strong pointer ends with this builder. The two callbacks keep only the weak one, so
        // the connection does not prolong the upload service's life.
        const std::weak_ptr<TelemetryUploadService> weakUpload = upload;
        RealtimeTelemetry telemetry {
            .record =
                    [weakUpload](const QString &event,
                                 LogLevel level,
                                 const Json &fields,
                                 double value) {
                        // The structured log entry is written in any case, the metric only while
                        // the upload service exists.
                        TelemetryService::instance().logStructured(event, level, fields);
                        if (const auto store = weakUpload.lock())
                            store->recordMetric(event, fields, value);
                    },
            .upload =
                    [weakUpload] {
                        if (const auto store = weakUpload.lock())
                            runDetached(
                                    store->uploadMetricsBatch(),
                                    QStringLiteral("TelemetryUploadService.uploadMetricsBatch"));
                    },
        };
        // The timer source at the end is passed by dereferencing the provider's pointer, so
        // whatever overrides that provider must outlive the manager if the manager keeps the
        // reference.
        auto manager = std::make_shared<ConnectionManager>(
                ref.watch(apiClientProvider),
                std::make_shared<AuthRealtimeSession>(ref.watch(authServiceProvider)),
                ref.watch(eventDispatcherProvider),
                realtimeStatusRelay(state),
                ref.watch(reconnectManagerProvider),
                std::move(telemetry),
                EnvironmentConfig::current().wsBaseUrl(),
                ref.watch(websocketManagerProvider),
                *ref.watch(realtimeTimerSourceProvider));
        ref.onDispose([manager] { manager->dispose(); });
        return manager;
    }
};

const Provider<RealtimeRepository> realtimeRepositoryProvider {
    "realtimeRepositoryProvider",
    [](Ref &ref) {
        return std::make_shared<RealtimeRepository>(ref.watch(connectionManagerProvider),
                                                    ref.watch(eventDispatcherProvider));
    }
};

// A pass already running makes the call do nothing; the pass is not awaited.
const Provider<SharedHardwarePass> sharedHardwarePassProvider {
    "sharedHardwarePassProvider",
    [](Ref &ref) {
        // The worker is looked up at each call, so building this value does not yet create it.
        return std::make_shared<SharedHardwarePass>([ref] {
            auto pass = ref.read(sharedHardwareWorkerProvider)->processNow();
            Q_UNUSED(pass);
        });
    }
};

const Provider<SharedHardwareStart> sharedHardwareStartProvider {
    "sharedHardwareStartProvider",
    [](Ref &ref) {
        return std::make_shared<SharedHardwareStart>([ref] {
            // The worker that prints queued jobs and the runtime that publishes this workstation's
            // devices are started together.
            ref.read(sharedHardwareWorkerProvider)->start();
            ref.read(sharedHardwarePresenceRuntimeProvider)->start();
        });
    }
};

const Provider<RealtimeAutoSync> realtimeAutoSyncProvider {
    "realtimeAutoSyncProvider",
    [](Ref &ref) {
        auto autoSync = std::make_shared<RealtimeAutoSync>();
        // Watching the user rebuilds this value when the sign-in changes. Without a user it holds
        // no subscriptions and no connect is queued.
        const std::optional<AuthUser> user = *ref.watch(currentUserProvider);
        if (!user)
            return autoSync;
        const std::shared_ptr<RealtimeRepository> repository
                = ref.watch(realtimeRepositoryProvider);
        const std::weak_ptr<ConnectionManager> manager = repository->manager();
        // Queued, so on the application's thread the subscriptions below are in place before the
        // connect begins. The weak pointer drops the connect if the manager is gone by then.
        realtimeLater([manager] {
            if (const auto m = manager.lock())
                runDetached(m->connect(), QStringLiteral("ConnectionManager.connect"));
        });
        const Ref keep = ref;
        // The event's content is not used: whichever of the three topics it comes from, it asks
        // for the same general sync, from the notifier current at that moment.
        const auto askForSync = [keep](const RealtimeEvent &) {
            runDetached(keep.read(syncProvider)->triggerSync(),
                        QStringLiteral("SyncNotifier.triggerSync"));
        };
        // Topics are subscribed under the user's company id, so a user of another company gets
        // different subscriptions after the rebuild.
        const QString tenant = user->companyId();
        for (const char *topic : { "orders", "inventory", "customers" }) {
            autoSync->subscriptions.push_back(
                    repository->subscribeToTopic(tenant, QString::fromUtf8(topic))
                            .listen(askForSync));
        }
        // Hardware events do not ask for a data sync; they call the provided function, which
        // starts a worker pass.
        autoSync->subscriptions.push_back(
                repository->subscribeToTopic(tenant, QStringLiteral("hardware"))
                        .listen([keep](const RealtimeEvent &) {
                            (*keep.read(sharedHardwarePassProvider))();
                        }));
        // The subscriptions end with this value, at every rebuild and at disposal.
        return autoSync;
    }
};

} // namespace korvane
