#pragma once

#include "platform/errors/app_error.h"

namespace korvane {

// A product write would give a second active product the barcode (or an equivalent form of the
// barcode) of an existing one. Nothing was written.
class DuplicateBarcodeException : public AppError
{
public:
    using AppError::AppError;
};

} // namespace korvane
