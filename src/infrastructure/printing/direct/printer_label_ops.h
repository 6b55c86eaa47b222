#pragma once

#include "domain/models/customer_entity.h"
#include "domain/models/order_entity.h"
#include "domain/models/settings.h"
#include "infrastructure/printing/labels/label_data.h"
#include "infrastructure/printing/labels/order_label_text_engine.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QList>

#include <QCoro/QCoroTask>

#include <optional>

namespace korvane {

class PrinterService;

// An order's package label printed without the queue, in TSPL or, for a label printer of any
// other language, as a plain ESC/POS label. The label printer is used whether or not it is
// switched on in the settings: this path runs only when queueing the label already failed.
class PrinterLabelOps
{
public:
    static QCoro::Task<> printOrderLabelsImpl(const PrinterService &service,
                                              OrderEntity order,
                                              QList<Json> items,
                                              Settings settings,
                                              std::optional<CustomerEntity> customer);

    // The label's bytes; StateError before anything is built when no label printer is set.
    static QByteArray orderLabelBytes(const OrderEntity &order,
                                      const QList<Json> &items,
                                      const Settings &settings,
                                      const std::optional<CustomerEntity> &customer);
    // What each engine is given.
    static OrderLabelTextInput textLabelInput(const OrderEntity &order,
                                              const QList<Json> &items,
                                              const Settings &settings,
                                              const std::optional<CustomerEntity> &customer);
    static LabelModel
    plainLabelModel(const OrderEntity &order, const QList<Json> &items, const Settings &settings);
};

} // namespace korvane
