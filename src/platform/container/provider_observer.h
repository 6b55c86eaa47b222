#pragma once

#include "platform/container/async_value.h"

#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <typeinfo>

namespace korvane {

// What an observer sees of a provider's value: the object itself (typed access through get<T>())
// and, taken when the value was published, the error of an asynchronous value in its error
// state, so an observer can log errors without knowing the provider's type.
class ProviderValue
{
public:
    ProviderValue() = default;
    ProviderValue(std::shared_ptr<void> object,
                  const std::type_info &type,
                  std::optional<AsyncError> asyncError)
        : m_object(std::move(object))
        , m_type(&type)
        , m_asyncError(std::move(asyncError))
    { }

    // The object when it is a T, null otherwise.
    template<class T>
    std::shared_ptr<T> get() const
    {
        if (!m_type || *m_type != typeid(T))
            return nullptr;
        return std::static_pointer_cast<T>(m_object);
    }

    bool isNull() const { return !m_object; }

    // Set when the value is an AsyncValue in its error state, or a state holder whose state is.
    const std::optional<AsyncError> &asyncError() const { return m_asyncError; }

private:
    std::shared_ptr<void> m_object;
    const std::type_info *m_type = nullptr;
    std::optional<AsyncError> m_asyncError;
};

// Hooks a container calls as providers live: built (added), published a new value or state
// (updated), released (disposed), and failed: a factory that threw, and the swallowed failures
// of listeners and dispose callbacks. A hook that throws is ignored.
class ProviderObserver
{
public:
    virtual ~ProviderObserver() = default;

    virtual void added(const QString & /*provider*/, const ProviderValue & /*value*/) { }
    virtual void updated(const QString & /*provider*/,
                         const ProviderValue & /*previous*/,
                         const ProviderValue & /*next*/)
    { }
    virtual void disposed(const QString & /*provider*/) { }
    virtual void failed(const QString & /*provider*/, const std::exception_ptr & /*error*/) { }
};

} // namespace korvane
