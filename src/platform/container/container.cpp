/*
 * Builds provider values on demand and keeps each in a node of a graph whose edges run between a
 * watcher and what it watches. A read ends in ensureBuilt, where the factory gets a Ref that ties
 * watches and dispose callbacks to that one build. A change or an invalidation first works out the
 * wave of dependents, then detaches all of them, runs their dispose callbacks and at last calls
 * listeners. Callbacks can change the graph, so code that goes on after them looks nodes up again
 * by provider, listener id or build id. Nodes left unused are queued and removed by a sweep on a
 * later turn of the event loop.
 */
#include "platform/container/container.h"
#include "platform/logging/log_categories.h"

#include <QMetaObject>
#include <QStringList>
#include <QtDebug>

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace korvane {

// A listener, kept by the node of the provider it listens to.
struct Container::Listener
{
    // Handed out from a counter and not reused, so a stale subscription finds nothing instead of
    // somebody else's listener.
    quint64 id = 0;
    QPointer<QObject> context;
    std::function<void(ProviderEvent)> callback;
    QMetaObject::Connection contextConnection;
};

// What the container knows of one provider. A node exists while the provider has a value,
// listeners or watchers; edges point both ways so a wave can walk to dependents and a disposal
// can unhook itself from what it watched.
struct Container::Node
{
    explicit Node(const ProviderBase *p)
        : provider(p)
    { }

    // A node being built counts as used, so a sweep run by a nested event loop inside its factory
    // leaves it in place.
    bool unused() const { return listeners.empty() && dependents.empty() && !building; }

    const ProviderBase *provider;
    std::shared_ptr<void> value;
    // What describe() gave at the last publish, kept so that observers can be shown the previous
    // state next to the new one.
    ProviderValue published;
    // Tells whether a value is held; `value` itself is not tested for null to find out.
    bool built = false;
    bool building = false;
    // Id of the current (or last) build; a Ref belongs to one build.
    quint64 build = 0;
    std::vector<std::function<void()>> disposers;
    // Plain pointers are enough for both edge lists: detach unhooks a node from either side, and
    // sweep erases a node after it has no dependents left.
    std::vector<Node *> dependencies;
    std::vector<Node *> dependents;
    std::vector<Listener> listeners;
    QMetaObject::Connection notifierConnection;
};

// A build taken off its node, waiting for its dispose callbacks to run. It names the provider,
// not the node: callbacks may run a nested event loop in which the node is swept away.
struct Container::Disposed
{
    const ProviderBase *provider;
    std::vector<std::function<void()>> disposers;
    std::shared_ptr<void> value;
};

namespace {

template<class Hook>
void tellObservers(const std::vector<std::shared_ptr<ProviderObserver>> &observers, Hook &&hook)
{
    // Each call has its own try block, so one observer that throws does not keep the later ones
    // from being told.
    for (const auto &observer : observers) {
        try {
            hook(*observer);
        } catch (...) {
            qCWarning(lcPlatform, "A provider observer threw: %s",
                     qUtf8Printable(exceptionMessage(std::current_exception())));
        }
    }
}

template<class T>
void eraseValue(std::vector<T> &items, const T &item)
{
    items.erase(std::remove(items.begin(), items.end(), item), items.end());
}

std::string text(const QString &s)
{
    return s.toStdString();
}

} // namespace

// --- Ref ------------------------------------------------------------------------------------

Ref::Ref(Container *container, const ProviderBase *self, quint64 build)
    : m_guard(container)
    , m_container(container)
    , m_self(self)
    , m_build(build)
{ }

Container &Ref::container() const
{
    // A Ref can be kept longer than the container, so the guard is tested before the plain pointer
    // is used.
    if (!m_guard)
        throw std::logic_error(text(QStringLiteral("the container of ") % m_self->name()
                                    % QStringLiteral(" has been destroyed")));
    return *m_container;
}

std::shared_ptr<void> Ref::readErased(const ProviderBase &p, bool watch) const
{
    return container().readFrom(*this, p, watch);
}

void Ref::onDispose(std::function<void()> callback) const
{
    if (m_guard) {
        m_container->addDisposer(*this, std::move(callback));
        return;
    }
    // With the container gone there is no later moment to run the callback, so it runs now. A
    // throw can only be logged, because the observers were held by the container.
    try {
        callback();
    } catch (...) {
        qCWarning(lcPlatform, "Dispose callback of %s threw: %s",
                 qUtf8Printable(m_self->name()),
                 qUtf8Printable(exceptionMessage(std::current_exception())));
    }
}

void Ref::invalidateSelf() const
{
    if (m_guard)
        m_container->invalidateBuild(*this);
}

// --- ProviderSubscription -------------------------------------------------------------------

ProviderSubscription::ProviderSubscription(Container *container, quint64 id)
    : m_container(container)
    , m_id(id)
{ }

void ProviderSubscription::cancel()
{
    // Cancelling twice, or after the context is gone, does nothing: removeListener ignores an id
    // it does not know.
    if (m_container)
        m_container->removeListener(m_id);
}

bool ProviderSubscription::isActive() const
{
    return m_container && m_container->hasListener(m_id);
}

// --- Container ------------------------------------------------------------------------------

Container::Container(std::vector<ProviderOverride> overrides,
                     std::vector<std::shared_ptr<ProviderObserver>> observers,
                     QObject *parent)
    : QObject(parent)
    , m_observers(std::move(observers))
{
    for (auto &o : overrides)
        m_overrides.insert_or_assign(o.target(), std::move(o));
    // tellObservers dereferences each entry without a check, so null ones are dropped here.
    std::erase(m_observers, nullptr);
}

Container::~Container()
{
    // Set before any callback runs: from here ensureUsable throws for reads, sets, invalidations
    // and new listeners, and scheduleSweep queues nothing.
    m_destroying = true;
    std::vector<Node *> built;
    for (const auto &[p, node] : m_nodes) {
        if (node->built)
            built.push_back(node.get());
    }
    auto disposed = detach(dependentsFirst(built));
    dispose(disposed, true);
    // The connections would otherwise last until the QObject base is destroyed, after the members.
    // A context destroyed in between would then call removeListener on maps that no longer exist.
    for (const auto &[p, node] : m_nodes) {
        for (const auto &listener : node->listeners)
            disconnect(listener.contextConnection);
    }
}

std::shared_ptr<void> Container::readErased(const ProviderBase &p)
{
    ensureUsable();
    Node &node = nodeFor(p);
    ensureBuilt(node);
    // A value read without anyone listening or watching is released on the next turn.
    scheduleSweep(&p);
    // The caller gets its own shared pointer, so the object outlives a sweep, though its dispose
    // callbacks will have run by then.
    return node.value;
}

std::shared_ptr<void> Container::readFrom(const Ref &ref, const ProviderBase &p, bool watch)
{
    ensureUsable();
    Node *self = liveNode(ref.m_self, ref.m_build);
    // A plain read, or one through a Ref whose build is over, records no edge; a dead build has no
    // node to invalidate later.
    if (!watch || !self)
        return readErased(p);
    Node &node = nodeFor(p);
    ensureBuilt(node);
    // Building `p` ran code that may have ended this build.
    self = liveNode(ref.m_self, ref.m_build);
    if (!self)
        return node.value;
    try {
        link(*self, node);
    } catch (...) {
        // `p` may have been built just for this read, and without the edge nothing else might ever
        // queue it for release.
        scheduleSweep(&p);
        throw;
    }
    return node.value;
}

void Container::setErased(const ProviderBase &p, std::shared_ptr<void> value)
{
    ensureUsable();
    publish(nodeFor(p), std::move(value));
}

void Container::invalidate(const ProviderBase &p)
{
    ensureUsable();
    const auto it = m_nodes.find(&p);
    if (it == m_nodes.end())
        return;
    Node &node = *it->second;
    // A provider still being built passes this test, so that checkNotBuilding throws instead of
    // the call being silently ignored.
    if (!node.built && !node.building)
        return;
    const auto wave = dependentsFirst({ &node });
    // Checked before anything is detached, so a refused invalidation leaves the graph as it was.
    checkNotBuilding(wave);
    runWave(wave, nullptr);
}

void Container::invalidate(const ProviderFamilyBase &family)
{
    ensureUsable();
    std::vector<Node *> members;
    for (const auto &[p, node] : m_nodes) {
        if (p->family() == &family && (node->built || node->building))
            members.push_back(node.get());
    }
    if (members.empty())
        return;
    // With all members as roots of one wave, a provider that watches two of them is disposed once
    // and its listeners are told once.
    const auto wave = dependentsFirst(members);
    checkNotBuilding(wave);
    runWave(wave, nullptr);
}

bool Container::exists(const ProviderBase &p) const
{
    const auto it = m_nodes.find(&p);
    // A node by itself proves nothing, as it may exist just to hold listeners.
    return it != m_nodes.end() && it->second->built;
}

ProviderSubscription Container::addListener(const ProviderBase &p,
                                            QObject *context,
                                            std::function<void(ProviderEvent)> callback)
{
    ensureUsable();
    if (!context)
        throw std::invalid_argument("a provider listener needs a context object");
    // Creates the node if needed but does not build it; the listener alone keeps it from being
    // swept.
    Node &node = nodeFor(p);
    Listener listener;
    listener.id = m_nextListener++;
    listener.context = context;
    listener.callback = std::move(callback);
    listener.contextConnection = connect(
            context, &QObject::destroyed, this, [this, id = listener.id] { removeListener(id); });
    const quint64 id = listener.id;
    node.listeners.push_back(std::move(listener));
    // Maps the id back to its provider, so removal and isActive need no search through all nodes.
    m_listenerOwners.emplace(id, &p);
    return ProviderSubscription(this, id);
}

void Container::removeListener(quint64 id)
{
    const auto owner = m_listenerOwners.find(id);
    if (owner == m_listenerOwners.end())
        return;
    const ProviderBase *p = owner->second;
    // Erased first, so the subscription reads as inactive from here on, even when the node has
    // already gone.
    m_listenerOwners.erase(owner);
    const auto it = m_nodes.find(p);
    if (it == m_nodes.end())
        return;
    auto &listeners = it->second->listeners;
    const auto listener = std::find_if(
            listeners.begin(), listeners.end(), [id](const Listener &l) { return l.id == id; });
    if (listener != listeners.end()) {
        disconnect(listener->contextConnection);
        listeners.erase(listener);
    }
    // Losing its last listener may leave the provider unused.
    scheduleSweep(p);
}

bool Container::hasListener(quint64 id) const
{
    return m_listenerOwners.count(id) > 0;
}

void Container::addDisposer(const Ref &ref, std::function<void()> callback)
{
    if (Node *node = liveNode(ref.m_self, ref.m_build)) {
        node->disposers.push_back(std::move(callback));
        return;
    }
    // The build is already gone: what it wanted released is released now.
    try {
        callback();
    } catch (...) {
        reportFailure(ref.m_self->name(), std::current_exception(), true);
    }
}

void Container::invalidateBuild(const Ref &ref)
{
    // The build id keeps an old Ref from disposing a newer value: a Ref of build 3 does nothing
    // once the node is on build 5.
    Node *node = liveNode(ref.m_self, ref.m_build);
    if (!node)
        return;
    if (node->building)
        throw std::logic_error(
                text(node->provider->name()
                     % QStringLiteral(" cannot invalidate itself while it is built")));
    invalidate(*node->provider);
}

void Container::ensureUsable() const
{
    if (m_destroying)
        throw std::logic_error("the provider container is being destroyed");
}

Container::Node &Container::nodeFor(const ProviderBase &p)
{
    auto &slot = m_nodes[&p];
    if (!slot)
        slot = std::make_unique<Node>(&p);
    // The node is held by unique_ptr, so its address stays the same when the map grows; edges and
    // the build stack rely on that.
    return *slot;
}

Container::Node *Container::liveNode(const ProviderBase *p, quint64 build) const
{
    const auto it = m_nodes.find(p);
    if (it == m_nodes.end())
        return nullptr;
    Node *node = it->second.get();
    // The id alone is not enough, because detach leaves it on the node: after build 7 is disposed
    // the id is still 7, but neither flag is set.
    return node->build == build && (node->built || node->building) ? node : nullptr;
}

void Container::ensureBuilt(Node &node)
{
    if (node.built)
        return;
    if (node.building) {
        // The stack holds the factories now running, outermost first. If X reads A, A reads B and
        // B reads A, the search starts at A, skips X and gives "A -> B -> A".
        QStringList chain;
        for (auto it = std::find(m_buildStack.begin(), m_buildStack.end(), &node);
             it != m_buildStack.end();
             ++it)
            chain << (*it)->provider->name();
        chain << node.provider->name();
        throw ProviderCycleError(
                text(QStringLiteral("provider cycle: ") % chain.join(QStringLiteral(" -> "))));
    }
    // Flag, id and stack entry are set before the factory runs: the flag and id make its Ref live
    // for watches and dispose callbacks, and the flag and stack expose a cycle.
    node.building = true;
    node.build = m_nextBuild++;
    m_buildStack.push_back(&node);
    Ref ref(this, node.provider, node.build);
    std::shared_ptr<void> value;
    try {
        value = createValue(node, ref);
    } catch (...) {
        // A failed build is not kept: undo what it registered so the next read starts afresh.
        const auto error = std::current_exception();
        m_buildStack.pop_back();
        node.building = false;
        auto partial = detach({ &node });
        // Observers were not told this build was added, so they are not told it was disposed; they
        // hear of the failure instead. The `false` passed to reportFailure says the caller still
        // gets the exception.
        dispose(partial, false);
        reportFailure(node.provider->name(), error, false);
        scheduleSweep(node.provider);
        std::rethrow_exception(error);
    }
    m_buildStack.pop_back();
    node.building = false;
    attachValue(node, std::move(value));
    tellObservers(m_observers,
                  [&node](ProviderObserver &o) { o.added(node.provider->name(), node.published); });
}

std::shared_ptr<void> Container::createValue(Node &node, Ref &ref)
{
    const ProviderBase &p = *node.provider;
    auto it = m_overrides.find(&p);
    // An override of this very provider wins over one of its family, which is looked up only when
    // the first search fails.
    if (it == m_overrides.end() && p.family())
        it = m_overrides.find(p.family());
    if (it != m_overrides.end())
        return it->second.create(ref, p);
    return p.create(ref);
}

void Container::link(Node &watcher, Node &watched)
{
    // Watching something that already depends on the watcher would close a loop that later
    // invalidations could never leave.
    std::vector<Node *> pending { &watched };
    std::unordered_set<Node *> seen;
    // Walks everything `watched` depends on. If B watches A and A now asks to watch B, the walk
    // goes from B to A, meets the watcher and throws before any edge is added. ensureBuilt cannot
    // see this case when both are already built, as with a Ref used after its factory returned.
    // Watching oneself is caught on the first step.
    while (!pending.empty()) {
        Node *n = pending.back();
        pending.pop_back();
        if (n == &watcher)
            throw ProviderCycleError(text(QStringLiteral("provider cycle: ")
                                          % watcher.provider->name() % QStringLiteral(" -> ")
                                          % watched.provider->name() % QStringLiteral(" -> … -> ")
                                          % watcher.provider->name()));
        if (seen.insert(n).second)
            pending.insert(pending.end(), n->dependencies.begin(), n->dependencies.end());
    }
    // Watching the same provider twice in one build keeps a single edge.
    if (std::find(watcher.dependencies.begin(), watcher.dependencies.end(), &watched)
        == watcher.dependencies.end()) {
        watcher.dependencies.push_back(&watched);
        watched.dependents.push_back(&watcher);
    }
}

void Container::attachValue(Node &node, std::shared_ptr<void> value)
{
    node.value = std::move(value);
    node.built = true;
    node.published = node.provider->describe(node.value);
    if (StateNotifierBase *notifier = node.provider->notifierOf(node.value)) {
        // The lambda keeps the provider, not the node, and looks the node up on each change, since
        // the node can be erased in between.
        const ProviderBase *p = node.provider;
        node.notifierConnection = connect(notifier, &StateNotifierBase::changed, this, [this, p] {
            const auto it = m_nodes.find(p);
            if (it == m_nodes.end() || !it->second->built || m_destroying)
                return;
            // A state change arrives inside the holder's setState: nothing may escape into it.
            try {
                // Passing the pointer already held makes publish keep the connection and the
                // build, refresh the description and invalidate the dependents.
                publish(*it->second, it->second->value);
            } catch (...) {
                reportFailure(p->name(), std::current_exception(), true);
            }
        });
    }
}

void Container::publish(Node &node, std::shared_ptr<void> value)
{
    if (node.building)
        throw std::logic_error(
                text(node.provider->name() % QStringLiteral(" cannot be set while it is built")));
    // The wave starts at the dependents, so the node itself keeps its build and dispose callbacks.
    // If C watches B and B watches A, setting A disposes C, then B. The check comes before any
    // change, so a throw from it leaves the old value in place.
    const auto wave = dependentsFirst(node.dependents);
    checkNotBuilding(wave);

    const bool wasBuilt = node.built;
    const ProviderValue previous = node.published;
    // A value set without a factory still gets a new build id, so Refs of earlier builds stay
    // dead. Replacing a value keeps the id, and with it the Refs and dispose callbacks.
    if (!wasBuilt)
        node.build = m_nextBuild++;
    if (!wasBuilt || value != node.value) {
        // Cut before the new value is attached; otherwise changes in the replaced state holder
        // would still be published as changes of this provider.
        disconnect(node.notifierConnection);
        attachValue(node, std::move(value));
    } else {
        node.published = node.provider->describe(node.value);
    }
    const ProviderBase *p = node.provider;
    tellObservers(m_observers, [&](ProviderObserver &o) {
        if (wasBuilt)
            o.updated(p->name(), previous, node.published);
        else
            o.added(p->name(), node.published);
    });
    runWave(wave, p);
    scheduleSweep(p);
}

std::vector<Container::Node *> Container::dependentsFirst(const std::vector<Node *> &roots) const
{
    // Depth-first post-order over the dependents: a node comes after everything that watches it.
    std::vector<Node *> order;
    // For a diamond where D watches B and C, and both watch A, starting at A gives D, B, C, A: D
    // appears once and before both providers it watches.
    std::unordered_set<Node *> seen;
    // Each entry is a node and the index of its next dependent. An explicit stack keeps long
    // chains from using up the call stack.
    std::vector<std::pair<Node *, std::size_t>> stack;
    for (Node *root : roots) {
        // A root may already have been reached from an earlier one, as when one family member
        // watches another; its place in the order is then right already.
        if (!seen.insert(root).second)
            continue;
        stack.emplace_back(root, 0);
        while (!stack.empty()) {
            Node *n = stack.back().first;
            const std::size_t next = stack.back().second;
            if (next < n->dependents.size()) {
                // Advanced before the push below, which may reallocate the stack and leave
                // references into it dangling.
                ++stack.back().second;
                Node *dependent = n->dependents[next];
                if (seen.insert(dependent).second)
                    stack.emplace_back(dependent, 0);
            } else {
                order.push_back(n);
                stack.pop_back();
            }
        }
    }
    return order;
}

void Container::checkNotBuilding(const std::vector<Node *> &wave) const
{
    for (const Node *n : wave) {
        // Detaching a node whose factory is still running would clear its edges, and ensureBuilt
        // would then attach a value that no longer follows what it watched.
        if (n->building)
            throw std::logic_error(
                    text(n->provider->name()
                         % QStringLiteral(" cannot be invalidated while it is built")));
    }
}

std::vector<Container::Disposed> Container::detach(const std::vector<Node *> &wave)
{
    std::vector<Disposed> disposed;
    std::vector<const ProviderBase *> released;
    for (Node *n : wave) {
        // These loops edit the lists of the other node, not the one being walked; link refuses
        // self-edges, so the two are distinct.
        for (Node *dependency : n->dependencies) {
            eraseValue(dependency->dependents, n);
            released.push_back(dependency->provider);
        }
        n->dependencies.clear();
        for (Node *dependent : n->dependents)
            eraseValue(dependent->dependencies, n);
        n->dependents.clear();
        disconnect(n->notifierConnection);
        // The exchange leaves the node empty, so no callback can run twice, and a callback that
        // reads the provider again starts a fresh build on a clean node.
        disposed.push_back(
                { n->provider, std::exchange(n->disposers, {}), std::exchange(n->value, {}) });
        n->built = false;
        n->published = ProviderValue();
    }
    // What they watched may now be unused.
    for (const ProviderBase *p : released)
        scheduleSweep(p);
    return disposed;
}

void Container::dispose(std::vector<Disposed> &disposed, bool report)
{
    for (Disposed &d : disposed) {
        // Newest first, so a callback can still use what was set up before it. A throw is reported
        // and the remaining callbacks still run.
        for (auto it = d.disposers.rbegin(); it != d.disposers.rend(); ++it) {
            try {
                (*it)();
            } catch (...) {
                reportFailure(d.provider->name(), std::current_exception(), true);
            }
        }
        // Dropped after the callbacks, which may still use the object. This is the container's own
        // share; holders of other shared pointers keep the object alive.
        d.value.reset();
        if (report) {
            tellObservers(m_observers,
                          [&d](ProviderObserver &o) { o.disposed(d.provider->name()); });
        }
    }
}

void Container::runWave(const std::vector<Node *> &wave, const ProviderBase *updated)
{
    // Providers are noted instead of nodes, because dispose callbacks and listeners may cause
    // nodes to be erased.
    std::vector<const ProviderBase *> providers;
    for (const Node *n : wave)
        providers.push_back(n->provider);
    auto disposed = detach(wave);
    dispose(disposed, true);

    // Listeners run after the whole wave is disposed, so one that reads a provider again sees a
    // consistent graph; each is told once, the origin of the wave first.
    const QPointer<Container> alive(this);
    // Null for a plain invalidation. When set, it is the provider just published, which is not in
    // the wave and so hears Updated and not Invalidated.
    if (updated) {
        notifyListeners(updated, ProviderEvent::Updated);
        if (!alive)
            return;
    }
    // The wave lists dependents first, so walking it backwards tells a watched provider's
    // listeners before those of its watchers: the wave C, B is told as B, C.
    for (auto it = providers.rbegin(); it != providers.rend(); ++it) {
        notifyListeners(*it, ProviderEvent::Invalidated);
        if (!alive)
            return;
    }
    for (const ProviderBase *p : providers)
        scheduleSweep(p);
}

void Container::notifyListeners(const ProviderBase *p, ProviderEvent event)
{
    const auto it = m_nodes.find(p);
    if (it == m_nodes.end())
        return;
    // Ids are copied because a callback may add or remove listeners, which would upset a walk over
    // the vector itself. A listener added during this round is not called in it.
    std::vector<quint64> ids;
    for (const Listener &l : it->second->listeners)
        ids.push_back(l.id);
    const QPointer<Container> alive(this);
    for (const quint64 id : ids) {
        // Earlier callbacks may have removed listeners or swept the node.
        const auto node = m_nodes.find(p);
        if (node == m_nodes.end())
            return;
        const auto &listeners = node->second->listeners;
        const auto listener = std::find_if(
                listeners.begin(), listeners.end(), [id](const Listener &l) { return l.id == id; });
        if (listener == listeners.end() || !listener->context)
            continue;
        // Called through a copy, since a callback may cancel its own subscription and so destroy
        // the stored function while it runs.
        const auto callback = listener->callback;
        try {
            callback(event);
        } catch (...) {
            // The callback may have destroyed the container before it threw, and then there are no
            // observers left to report to.
            if (!alive)
                return;
            reportFailure(p->name(), std::current_exception(), true);
        }
        if (!alive)
            return;
    }
}

void Container::reportFailure(const QString &provider,
                              const std::exception_ptr &error,
                              bool swallowed)
{
    // Logged when nobody else would learn of it: an error that is not swallowed reaches the
    // caller, and observers, where there are some, are told below.
    if (swallowed && m_observers.empty())
        qCWarning(lcPlatform, "Provider %s: %s",
                 qUtf8Printable(provider),
                 qUtf8Printable(exceptionMessage(error)));
    tellObservers(m_observers, [&](ProviderObserver &o) { o.failed(provider, error); });
}

void Container::scheduleSweep(const ProviderBase *p)
{
    if (m_destroying)
        return;
    const auto it = m_nodes.find(p);
    if (it == m_nodes.end())
        return;
    const Node &node = *it->second;
    // An unused node without a value is queued whatever its provider's kind, while one with a
    // value is queued only if it is auto-disposing. Duplicates in the queue do no harm, as sweep
    // checks each entry again.
    if (!node.unused() || (node.built && !p->isAutoDispose()))
        return;
    m_sweepQueue.push_back(p);
    // One posted call serves the whole queue. Because it waits for the event loop, a value that is
    // read and then listened to in the same turn is kept.
    if (!m_sweepPosted) {
        m_sweepPosted = true;
        QMetaObject::invokeMethod(
                this, [this] { sweep(); }, Qt::QueuedConnection);
    }
}

void Container::sweep()
{
    // Only what was queued before this turn: anything that becomes unused while this runs waits
    // for the next turn, as the rule says.
    m_sweepPosted = false;
    const auto queue = std::exchange(m_sweepQueue, {});
    for (const ProviderBase *p : queue) {
        auto it = m_nodes.find(p);
        // The provider may have found a listener or watcher since it was queued, or an earlier
        // duplicate entry may have erased the node.
        if (it == m_nodes.end() || !it->second->unused())
            continue;
        if (it->second->built) {
            if (!p->isAutoDispose())
                continue;
            // detach queues what this node watched, so a chain of auto-disposing providers goes
            // one link per turn: if C watches B and B watches A, C goes first, B on the next turn
            // and A on the one after.
            auto released = detach({ it->second.get() });
            dispose(released, true);
            // Looked up again because the dispose callbacks may have changed the map and made the
            // iterator invalid.
            it = m_nodes.find(p);
            if (it == m_nodes.end())
                continue;
        }
        // Dispose callbacks may have read it again or listened to it.
        if (!it->second->built && it->second->unused())
            m_nodes.erase(it);
    }
}

} // namespace korvane
