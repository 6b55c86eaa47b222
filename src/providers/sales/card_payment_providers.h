#pragma once

#include "domain/hardware/physical_card_payment_service.h"
#include "platform/container/container.h"
#include "providers/app/database_providers.h"
#include "providers/sales/payment_terminal_providers.h"

namespace korvane {

// Who is asked, from the terminal's display, whether an undecided card attempt took the money.
// Nobody until the program's window puts its question here, so such a key stays refused.
extern const Provider<ICardChargeQuestion> cardChargeQuestionProvider;

// The card payments of the workstation's terminal, with a journal of every attempt. A new
// terminal gives a new service; a workstation without one fails every card payment as such.
extern const Provider<IPhysicalCardPaymentService> physicalCardPaymentServiceProvider;

} // namespace korvane
