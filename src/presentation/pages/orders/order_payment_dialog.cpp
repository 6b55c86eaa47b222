#include "presentation/pages/orders/order_payment_dialog.h"

namespace korvane {

QCoro::Task<bool> OrderPaymentDialog::show(QWidget *, Container &, OrderEntity)
{
    co_return false;
}

} // namespace korvane
