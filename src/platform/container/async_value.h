#pragma once

#include <QString>

#include <concepts>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace korvane {

// A failure held by an asynchronous value: the exception itself (so a caller can rethrow it or
// compare it by identity) and its text for display and logs.
struct AsyncError
{
    std::exception_ptr exception;
    QString message;

    // The error of `exception`, its text taken from what() when none is given.
    static AsyncError from(std::exception_ptr exception, QString message = {});

    friend bool operator==(const AsyncError &, const AsyncError &) = default;
};

// The text of an exception for logs and messages: what() for standard exceptions.
QString exceptionMessage(const std::exception_ptr &exception);

// The value of something that loads: loading, data or error. A reload keeps the data it had
// (loading-with-previous-value), and a failed reload keeps it too, so a screen can go on showing
// the last good list beside the spinner or the error.
template<class T>
class AsyncValue
{
public:
    using ValueType = T;

    enum class Status { Loading, Data, Error };

    static AsyncValue loading() { return AsyncValue(Status::Loading); }

    static AsyncValue data(T value)
    {
        AsyncValue v(Status::Data);
        v.m_value = std::move(value);
        return v;
    }

    static AsyncValue error(AsyncError error)
    {
        AsyncValue v(Status::Error);
        v.m_error = std::move(error);
        return v;
    }

    static AsyncValue error(std::exception_ptr exception, QString message = {})
    {
        return error(AsyncError::from(std::move(exception), std::move(message)));
    }

    // This value carrying what `previous` had: loading keeps the previous data and error, an
    // error keeps the previous data; data stands on its own.
    AsyncValue copyWithPrevious(const AsyncValue &previous) const
    {
        AsyncValue v = *this;
        if (m_status == Status::Data)
            return v;
        if (!v.m_value)
            v.m_value = previous.m_value;
        if (m_status == Status::Loading && !v.m_error)
            v.m_error = previous.m_error;
        return v;
    }

    Status status() const { return m_status; }
    bool isLoading() const { return m_status == Status::Loading; }
    bool hasValue() const { return m_value.has_value(); }
    bool hasError() const { return m_error.has_value(); }

    // The data; without data, rethrows the held error, or throws std::logic_error while loading.
    const T &value() const
    {
        if (m_value)
            return *m_value;
        if (m_error && m_error->exception)
            std::rethrow_exception(m_error->exception);
        throw std::logic_error("AsyncValue has no value yet");
    }

    const T *valueOrNull() const { return m_value ? &*m_value : nullptr; }

    // The held error; an empty one when there is none.
    const AsyncError &error() const
    {
        static const AsyncError none;
        return m_error ? *m_error : none;
    }

    friend bool operator==(const AsyncValue &a,
                           const AsyncValue &b) requires std::equality_comparable<T>
    {
        return a.m_status == b.m_status && a.m_value == b.m_value && a.m_error == b.m_error;
    }

private:
    explicit AsyncValue(Status status)
        : m_status(status)
    { }

    Status m_status;
    std::optional<T> m_value;
    std::optional<AsyncError> m_error;
};

namespace detail {
template<class T>
struct IsAsyncValue : std::false_type
{
};
template<class T>
struct IsAsyncValue<AsyncValue<T>> : std::true_type
{
};
} // namespace detail

template<class T>
concept AnyAsyncValue = detail::IsAsyncValue<T>::value;

} // namespace korvane
