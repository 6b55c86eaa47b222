#pragma once

#include "platform/errors/app_error.h"

namespace korvane {

// A value of the wrong kind where data is read (a text in an integer column, a list where a
// number belongs). The message names the field and the kinds involved.
class TypeError : public AppError
{
public:
    using AppError::AppError;
};

} // namespace korvane
