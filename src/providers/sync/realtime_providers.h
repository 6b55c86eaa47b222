#pragma once

#include "infrastructure/realtime/connection_manager.h"
#include "platform/async/timer_source.h"
#include "platform/container/container.h"
#include "platform/container/state_notifier.h"

#include <functional>

namespace korvane {

// The realtime status the screens show. Told of a status only when it differs.
class ConnectionStateNotifier : public StateNotifier<RealtimeStatus>
{
public:
    ConnectionStateNotifier()
        : StateNotifier(RealtimeStatus::disconnected)
    { }
};

// The manager's status callback: each status reaches `state` on a later turn, in order.
ConnectionManager::StatusCallback realtimeStatusRelay(std::weak_ptr<ConnectionStateNotifier> state);

// Where the channel's heartbeat and reconnection timers run; tests put fake time here.
extern const Provider<TimerSource> realtimeTimerSourceProvider;
extern const Provider<WebSocketManager> websocketManagerProvider;
extern const Provider<ReconnectManager> reconnectManagerProvider;
extern const Provider<EventDispatcher> eventDispatcherProvider;
extern const Provider<ConnectionStateNotifier> connectionStateProvider;
extern const Provider<ConnectionManager> connectionManagerProvider;
extern const Provider<RealtimeRepository> realtimeRepositoryProvider;

// A pass of the shared-hardware worker, asked for by "hardware" events; does nothing until the
// shared-hardware services install theirs.
using SharedHardwarePass = std::function<void()>;
extern const Provider<SharedHardwarePass> sharedHardwarePassProvider;
// Starts the shared-hardware worker and presence when a user signs in; nothing until those
// services install theirs.
using SharedHardwareStart = std::function<void()>;
extern const Provider<SharedHardwareStart> sharedHardwareStartProvider;

// Keeps the signed-in company's topic subscriptions: order, stock and customer events each ask
// for a sync cycle, hardware events for a worker pass. Its value exists for these effects.
struct RealtimeAutoSync
{
    std::vector<RealtimeEventStream::Subscription> subscriptions;
};
extern const Provider<RealtimeAutoSync> realtimeAutoSyncProvider;

} // namespace korvane
