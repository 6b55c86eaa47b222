#pragma once

#include "platform/container/async_value.h"
#include "platform/container/provider_observer.h"
#include "platform/container/state_notifier.h"

#include <QAnyStringView>
#include <QString>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace korvane {

class Ref;
class ProviderBase;
class ProviderFamilyBase;

// Whether a provider is released once nothing listens to it or watches it any more.
enum class AutoDispose : bool { No, Yes };

// A replacement for one provider, or for every member of a family, given to a container when
// it is built. Made by overrideWith / overrideWithValue on the provider or the family.
class ProviderOverride
{
public:
    using Factory = std::function<std::shared_ptr<void>(Ref &, const ProviderBase &)>;

    ProviderOverride(const void *target, Factory factory)
        : m_target(target)
        , m_factory(std::move(factory))
    { }

    // The provider or family replaced.
    const void *target() const { return m_target; }
    std::shared_ptr<void> create(Ref &ref, const ProviderBase &provider) const
    {
        return m_factory(ref, provider);
    }

private:
    const void *m_target;
    Factory m_factory;
};

// What every declaration, provider or family, has: a name and whether its values are released
// once unused. Its identity is its address, so it is never copied.
class ProviderDeclaration
{
public:
    ProviderDeclaration(const ProviderDeclaration &) = delete;
    ProviderDeclaration &operator=(const ProviderDeclaration &) = delete;

    const QString &name() const { return m_name; }
    bool isAutoDispose() const { return m_autoDispose == AutoDispose::Yes; }

protected:
    ProviderDeclaration(QString name, AutoDispose autoDispose)
        : m_name(std::move(name))
        , m_autoDispose(autoDispose)
    { }
    ~ProviderDeclaration() = default;

private:
    QString m_name;
    AutoDispose m_autoDispose;
};

// The untyped part of a provider: the container keeps the value it makes.
class ProviderBase : public ProviderDeclaration
{
public:
    virtual ~ProviderBase() = default;

    // The family this provider is a member of; null for a standalone provider.
    const ProviderFamilyBase *family() const { return m_family; }

protected:
    ProviderBase(QString name, AutoDispose autoDispose, const ProviderFamilyBase *family)
        : ProviderDeclaration(std::move(name), autoDispose)
        , m_family(family)
    { }

private:
    friend class Container;

    virtual std::shared_ptr<void> create(Ref &ref) const = 0;
    virtual ProviderValue describe(const std::shared_ptr<void> &value) const = 0;
    virtual StateNotifierBase *notifierOf(const std::shared_ptr<void> &value) const = 0;

    const ProviderFamilyBase *m_family;
};

namespace detail {

// The error of an asynchronous value in its error state, or of a holder whose state is one.
template<class T>
std::optional<AsyncError> asyncErrorOf(const T *value)
{
    if (!value)
        return std::nullopt;
    if constexpr (AnyAsyncValue<T>) {
        if (value->status() == T::Status::Error)
            return value->error();
    } else if constexpr (std::derived_from<T, StateNotifierBase> && requires {
                             typename T::StateType;
                         }) {
        if constexpr (AnyAsyncValue<typename T::StateType>)
            return asyncErrorOf(&value->state());
    }
    return std::nullopt;
}

} // namespace detail

// A named provider of a T. Declare it as a global:
//   inline const Provider<Foo> fooProvider{"fooProvider", [](Ref &ref) { ... }};
// When T is a state holder (derives from StateNotifierBase), its `changed` signal counts as the
// provider being updated: listeners are told and providers that watch it rebuild.
template<class T>
class Provider : public ProviderBase
{
public:
    using Factory = std::function<std::shared_ptr<T>(Ref &)>;

    Provider(QAnyStringView name, Factory factory, AutoDispose autoDispose = AutoDispose::No)
        : Provider(name.toString(), std::move(factory), autoDispose, nullptr)
    { }

    // Builds this provider with `factory` instead.
    ProviderOverride overrideWith(Factory factory) const
    {
        return ProviderOverride(this,
                                [factory = std::move(factory)](Ref &ref, const ProviderBase &) {
                                    return std::shared_ptr<void>(factory(ref));
                                });
    }

    // Gives this provider the fixed `value` (every time it is built).
    ProviderOverride overrideWithValue(std::shared_ptr<T> value) const
    {
        return ProviderOverride(this, [value = std::move(value)](Ref &, const ProviderBase &) {
            return std::shared_ptr<void>(value);
        });
    }

protected:
    Provider(QString name,
             Factory factory,
             AutoDispose autoDispose,
             const ProviderFamilyBase *family)
        : ProviderBase(std::move(name), autoDispose, family)
        , m_factory(std::move(factory))
    { }

private:
    std::shared_ptr<void> create(Ref &ref) const override { return m_factory(ref); }

    ProviderValue describe(const std::shared_ptr<void> &value) const override
    {
        return ProviderValue(
                value, typeid(T), detail::asyncErrorOf(static_cast<const T *>(value.get())));
    }

    StateNotifierBase *notifierOf(const std::shared_ptr<void> &value) const override
    {
        if constexpr (std::derived_from<T, StateNotifierBase>)
            return static_cast<T *>(value.get());
        else
            return nullptr;
    }

    Factory m_factory;
};

} // namespace korvane
