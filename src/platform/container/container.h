#pragma once

#include "platform/container/provider.h"
#include "platform/container/provider_family.h"
#include "platform/container/provider_observer.h"
#include "platform/container/ref.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace korvane {

// Thrown when a provider needs itself, directly or through others, to be built.
class ProviderCycleError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// Why a listener is called.
enum class ProviderEvent {
    Updated, // the provider published a new value or its state holder changed
    Invalidated, // the value was disposed; the next read builds it again
};

class Container;

// A listener registration. Copies refer to the same listener; dropping the handle does not
// cancel it (the listener lives as long as its context object), cancel() does.
class ProviderSubscription
{
public:
    ProviderSubscription() = default;

    void cancel();
    bool isActive() const;

private:
    friend class Container;
    ProviderSubscription(Container *container, quint64 id);

    QPointer<Container> m_container;
    quint64 m_id = 0;
};

// Holds the values of providers: builds one on its first read, keeps it, and disposes it when it
// is invalidated, when a provider it watches changes, when it is auto-disposing and unused, or
// when the container goes. Lives on one thread; listeners are called synchronously.
class Container : public QObject
{
    Q_OBJECT
public:
    // `overrides` replace providers or whole families (a later override of the same target wins);
    // `observers` are told of every provider's life.
    explicit Container(std::vector<ProviderOverride> overrides = {},
                       std::vector<std::shared_ptr<ProviderObserver>> observers = {},
                       QObject *parent = nullptr);
    ~Container() override;

    // The value of `p`, built on first use. A factory's exception reaches the caller and is not
    // kept: the next read tries again. Throws ProviderCycleError for a provider that needs itself.
    template<class T>
    std::shared_ptr<T> read(const Provider<T> &p)
    {
        return std::static_pointer_cast<T>(readErased(p));
    }

    // Disposes the value of `p` (its dispose callbacks run newest first) and of every provider
    // that watches it, directly or not, dependents first; then tells each one's listeners once.
    // Nothing happens when `p` has no value.
    void invalidate(const ProviderBase &p);
    // Invalidates every member of `family` that has a value, as one wave.
    void invalidate(const ProviderFamilyBase &family);

    // Publishes `value` as the value of `p`: its listeners are told it was updated and the
    // providers that watch it are invalidated. Its dispose callbacks stay with its build.
    template<class T>
    void set(const Provider<T> &p, std::shared_ptr<T> value)
    {
        setErased(p, std::shared_ptr<void>(std::move(value)));
    }

    // Calls `callback` (taking a ProviderEvent, or nothing) when `p` is updated or invalidated,
    // until `context` is destroyed or the subscription is cancelled. Listening does not build the
    // value, but keeps an auto-disposing provider alive.
    template<class F>
    ProviderSubscription listen(const ProviderBase &p, QObject *context, F callback)
    {
        if constexpr (std::is_invocable_v<F &, ProviderEvent>) {
            return addListener(p, context, std::function<void(ProviderEvent)>(std::move(callback)));
        } else {
            static_assert(std::is_invocable_v<F &>, "a listener takes a ProviderEvent or nothing");
            return addListener(p, context, [callback = std::move(callback)](ProviderEvent) mutable {
                callback();
            });
        }
    }

    // Whether `p` has a value now.
    bool exists(const ProviderBase &p) const;

private:
    friend class Ref;
    friend class ProviderSubscription;
    struct Node;
    struct Listener;
    struct Disposed;

    std::shared_ptr<void> readErased(const ProviderBase &p);
    std::shared_ptr<void> readFrom(const Ref &ref, const ProviderBase &p, bool watch);
    void setErased(const ProviderBase &p, std::shared_ptr<void> value);
    ProviderSubscription addListener(const ProviderBase &p,
                                     QObject *context,
                                     std::function<void(ProviderEvent)> callback);
    void removeListener(quint64 id);
    bool hasListener(quint64 id) const;
    void addDisposer(const Ref &ref, std::function<void()> callback);
    void invalidateBuild(const Ref &ref);

    void ensureUsable() const;
    Node &nodeFor(const ProviderBase &p);
    Node *liveNode(const ProviderBase *p, quint64 build) const;
    void ensureBuilt(Node &node);
    std::shared_ptr<void> createValue(Node &node, Ref &ref);
    void link(Node &watcher, Node &watched);
    void attachValue(Node &node, std::shared_ptr<void> value);
    void publish(Node &node, std::shared_ptr<void> value);
    std::vector<Node *> dependentsFirst(const std::vector<Node *> &roots) const;
    void checkNotBuilding(const std::vector<Node *> &wave) const;
    std::vector<Disposed> detach(const std::vector<Node *> &wave);
    void dispose(std::vector<Disposed> &disposed, bool report);
    void runWave(const std::vector<Node *> &wave, const ProviderBase *updated);
    void notifyListeners(const ProviderBase *p, ProviderEvent event);
    void reportFailure(const QString &provider, const std::exception_ptr &error, bool swallowed);
    void scheduleSweep(const ProviderBase *p);
    void sweep();

    std::unordered_map<const ProviderBase *, std::unique_ptr<Node>> m_nodes;
    std::unordered_map<const void *, ProviderOverride> m_overrides;
    std::vector<std::shared_ptr<ProviderObserver>> m_observers;
    std::vector<Node *> m_buildStack;
    std::unordered_map<quint64, const ProviderBase *> m_listenerOwners;
    std::vector<const ProviderBase *> m_sweepQueue;
    bool m_sweepPosted = false;
    bool m_destroying = false;
    quint64 m_nextBuild = 1;
    quint64 m_nextListener = 1;
};

} // namespace korvane
