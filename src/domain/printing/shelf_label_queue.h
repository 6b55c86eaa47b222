#pragma once

#include "domain/models/product_entity.h"
#include "domain/models/settings.h"
#include "platform/errors/app_error.h"

#include <QList>

namespace korvane {

// The label printer is not set up (or the print queue cannot take jobs); its message is what the
// user reads.
class PrintQueueUnavailableException : public AppError
{
public:
    PrintQueueUnavailableException()
        : AppError(QStringLiteral("Yazıcı ayarları henüz hazır değil."))
    { }
};

// Where the products screen sends shelf labels: one product-label job per product, in the
// given order, with the label size and printer taken from the product-label route or the
// settings. Returns the number of jobs stored; a failure ends the call with its exception and
// jobs stored before it stay queued.
class IShelfLabelQueue
{
public:
    virtual ~IShelfLabelQueue() = default;
    virtual int queueProductLabels(const QList<ProductEntity> &products, const Settings &settings)
            = 0;
};

// Stands in until a print queue is installed: every call fails with
// PrintQueueUnavailableException, so no label is ever reported as queued when none was.
class UnavailableShelfLabelQueue final : public IShelfLabelQueue
{
public:
    int queueProductLabels(const QList<ProductEntity> &, const Settings &) override
    {
        throw PrintQueueUnavailableException();
    }
};

} // namespace korvane
