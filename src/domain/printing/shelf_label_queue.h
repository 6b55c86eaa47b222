#pragma once

#include "domain/models/product_entity.h"
#include "domain/models/settings.h"

#include <QList>

#include <QCoro/QCoroTask>

namespace korvane {

// Where the products screen sends shelf labels: one product-label job per product, in the
// given order, with the label size and printer taken from the product-label route or the
// settings. Returns the number of jobs stored; a failure ends the call with its exception and
// jobs stored before it stay queued.
class IShelfLabelQueue
{
public:
    virtual ~IShelfLabelQueue() = default;
    virtual QCoro::Task<int> queueProductLabels(QList<ProductEntity> products, Settings settings)
            = 0;
};

} // namespace korvane
