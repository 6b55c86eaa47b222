/*
 * Adapts the printing application service to the narrower shelf label interface: products and
 * settings are passed on, and the job records that come back are reduced to their number.
 */
#pragma once

#include "domain/printing/shelf_label_queue.h"
#include "platform/container/container.h"
#include "providers/printing/printing_providers.h"

#include <memory>

namespace korvane {

// Shelf labels as product-label jobs of the print queue.
class PrintQueueShelfLabels final : public IShelfLabelQueue
{
public:
    explicit PrintQueueShelfLabels(std::shared_ptr<IPrintingApplicationService> service)
        : m_service(std::move(service))
    { }

    QCoro::Task<int> queueProductLabels(QList<ProductEntity> products, Settings settings) override
    {
        // The coroutine keeps its own reference, because this adapter may be destroyed while the
        // call is suspended.
        const auto service = m_service;
        const QList<PrintJobRecord> jobs
                = co_await service->queueProductLabels(std::move(products), std::move(settings));
        co_return int(jobs.size());
    }

private:
    std::shared_ptr<IPrintingApplicationService> m_service;
};

// The queue shelf labels go to.
extern const Provider<IShelfLabelQueue> shelfLabelQueueProvider;

} // namespace korvane
