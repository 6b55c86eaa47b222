#pragma once

#include "platform/container/provider.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace korvane {

class Container;

// What a factory gets while it builds a provider's value: access to other providers and to the
// life of this build. A copy may be kept (a state holder keeps the one it was built with) and
// used later; once the build it belongs to is disposed, watch() no longer records anything,
// onDispose() runs its callback at once and invalidateSelf() does nothing.
class Ref
{
public:
    // The value of `p`, without depending on it.
    template<class T>
    std::shared_ptr<T> read(const Provider<T> &p) const
    {
        return std::static_pointer_cast<T>(readErased(p, false));
    }

    // The value of `p`; when `p` is invalidated or updated, this provider is invalidated too.
    template<class T>
    std::shared_ptr<T> watch(const Provider<T> &p) const
    {
        return std::static_pointer_cast<T>(readErased(p, true));
    }

    // Runs `callback` when this build is disposed (callbacks run newest first).
    void onDispose(std::function<void()> callback) const;

    // Disposes this provider's value so that the next read builds it again.
    void invalidateSelf() const;

    // The container; throws std::logic_error when it has been destroyed.
    Container &container() const;

    const ProviderBase &provider() const { return *m_self; }

private:
    friend class Container;
    Ref(Container *container, const ProviderBase *self, quint64 build);

    std::shared_ptr<void> readErased(const ProviderBase &p, bool watch) const;

    QPointer<QObject> m_guard;
    Container *m_container;
    const ProviderBase *m_self;
    quint64 m_build;
};

} // namespace korvane
