#pragma once

#include "platform/errors/app_error.h"

namespace korvane::auth {

// A refused sign-in or account operation: one Turkish message, which is also its whole text form
// and what the screens show. The screen state turns it into its own AuthException by the type's
// name, so this one keeps the same name in a namespace of its own.
class AuthException : public AppError
{
public:
    using AppError::AppError;
};

} // namespace korvane::auth
