#pragma once

#include "domain/models/order_entity.h"

#include <QCoro/QCoroTask>
#include <QWidget>

namespace korvane {

class Container;

// Takes a payment towards what is still owed on an order: cash, card or a cash and card split.
class OrderPaymentDialog
{
public:
    // True when a payment was recorded.
    static QCoro::Task<bool> show(QWidget *host, Container &container, OrderEntity order);
};

} // namespace korvane
