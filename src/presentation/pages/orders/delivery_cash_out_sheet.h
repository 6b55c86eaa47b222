#pragma once

#include "domain/models/order_entity.h"

#include <QCoro/QCoroTask>
#include <QWidget>

namespace korvane {

class Container;

// The sheet that delivers an order and takes what is still owed on it, by cash, card, a cash and
// card mix ("karma") or on account ("Vadeli").
class DeliveryCashOutSheet
{
public:
    // True when the order was delivered and paid as chosen.
    static QCoro::Task<bool> show(QWidget *host, Container &container, OrderEntity order, double owed);
};

} // namespace korvane
