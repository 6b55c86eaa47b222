#include "presentation/pages/orders/delivery_cash_out_sheet.h"

namespace korvane {

QCoro::Task<bool> DeliveryCashOutSheet::show(QWidget *, Container &, OrderEntity, double)
{
    co_return false;
}

} // namespace korvane
