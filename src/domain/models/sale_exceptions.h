#pragma once

#include "platform/errors/app_error.h"

namespace korvane {

// A sale was asked for without any line.
class SaleEmptyException : public AppError
{
public:
    SaleEmptyException()
        : AppError(QStringLiteral("Sale must contain at least one item"))
    { }
};

// A later payment named a sale that is not stored.
class SaleNotFoundException : public AppError
{
public:
    explicit SaleNotFoundException(const QString &saleId)
        : AppError(QStringLiteral("Sale ") + saleId + QStringLiteral(" not found"))
    { }
};

} // namespace korvane
