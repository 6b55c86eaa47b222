#pragma once

#include "domain/models/app_exception.h"

#include <memory>
#include <utility>
#include <variant>

namespace korvane {

// The state of a screen that shows a result, a spinner or an error.
template<typename T>
class AppState
{
public:
    static AppState success(T value) { return AppState(Success { std::move(value) }); }
    static AppState loading() { return AppState(Loading {}); }
    static AppState error(std::shared_ptr<const AppException> error)
    {
        if (!error)
            error = std::make_shared<UnknownException>(QStringLiteral("Unknown error"));
        return AppState(Error { std::move(error) });
    }

    // Calls exactly the callback of the current case: success(const T &), loading(),
    // error(const AppException &).
    template<typename OnSuccess, typename OnLoading, typename OnError>
    void when(OnSuccess &&success, OnLoading &&loading, OnError &&error) const
    {
        if (const auto *s = std::get_if<Success>(&m_case))
            std::forward<OnSuccess>(success)(s->value);
        else if (std::holds_alternative<Loading>(m_case))
            std::forward<OnLoading>(loading)();
        else
            std::forward<OnError>(error)(*std::get<Error>(m_case).error);
    }

    bool isSuccess() const { return std::holds_alternative<Success>(m_case); }
    bool isLoading() const { return std::holds_alternative<Loading>(m_case); }
    bool isError() const { return std::holds_alternative<Error>(m_case); }

    // The result in the success case, else nullptr.
    const T *valueOrNull() const
    {
        const auto *s = std::get_if<Success>(&m_case);
        return s ? &s->value : nullptr;
    }
    // The failure in the error case, else nullptr.
    std::shared_ptr<const AppException> errorOrNull() const
    {
        const auto *e = std::get_if<Error>(&m_case);
        return e ? e->error : nullptr;
    }

private:
    struct Success
    {
        T value;
    };
    struct Loading
    {
    };
    struct Error
    {
        std::shared_ptr<const AppException> error;
    };

    explicit AppState(std::variant<Success, Loading, Error> c)
        : m_case(std::move(c))
    { }

    std::variant<Success, Loading, Error> m_case;
};

} // namespace korvane
