#pragma once

#include "platform/errors/app_error.h"

namespace korvane {

// The lines of a sale or order ask more of a product than it has in stock.
class InsufficientStockException : public AppError
{
public:
    using AppError::AppError;
};

} // namespace korvane
