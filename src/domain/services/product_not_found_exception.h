#pragma once

#include "platform/errors/app_error.h"

namespace korvane {

// A sale or order line names a product the catalogue has no active product for.
class ProductNotFoundException : public AppError
{
public:
    using AppError::AppError;
};

} // namespace korvane
