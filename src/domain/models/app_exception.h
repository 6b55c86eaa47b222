#pragma once

#include "platform/errors/app_error.h"

#include <exception>
#include <memory>

namespace korvane {

// The failure a screen's state carries: one message fit for the screen. from() turns whatever a
// service threw into one of the three kinds below.
//
// The sign-in service has a failure class of the same name as the screen-state AuthException; it
// must live in a namespace of its own (korvane::auth), and from() recognises it by its type's
// unqualified name, as "AuthException".
class AppException : public AppError
{
public:
    using AppError::AppError;

    // The failure as it stands when it is already an AppException (same kind, same message);
    // the sign-in service's AuthException as a screen AuthException with its text form; a text
    // that failed to parse (FormatError, a JSON parse error) as a ValidationException with the
    // parser's own message; anything else as an UnknownException with its text form.
    static std::shared_ptr<const AppException> from(const std::exception &error);
    // The same for a caught exception of any type (catch (...) with std::current_exception()).
    static std::shared_ptr<const AppException> from(std::exception_ptr error);

    // A copy of the same kind.
    virtual std::shared_ptr<const AppException> clone() const;
};

// An authentication failure reported by the sign-in service.
class AuthException : public AppException
{
public:
    using AppException::AppException;
    std::shared_ptr<const AppException> clone() const override;
};

// An input that failed to parse.
class ValidationException : public AppException
{
public:
    using AppException::AppException;
    std::shared_ptr<const AppException> clone() const override;
};

// Any other failure.
class UnknownException : public AppException
{
public:
    using AppException::AppException;
    std::shared_ptr<const AppException> clone() const override;
};

} // namespace korvane
