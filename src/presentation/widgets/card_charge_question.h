#pragma once

#include "domain/hardware/physical_card_payment_service.h"
#include "platform/container/container.h"

namespace korvane {

// The cashier's answer about an undecided card attempt, asked over the program's window:
// "Çekildi" or "Çekilmedi", read off the terminal's own display or slip. Closing the question
// any other way (Escape, a tap beside it) answers nothing, so an accidental close never lets the
// card be charged again.
class CardChargeQuestion final : public ICardChargeQuestion
{
public:
    // The result of the "Çekilmedi" button, apart from a plain dismissal.
    static constexpr int kNotCharged = 2;

    QCoro::Task<std::optional<bool>> ask(UndecidedCardPayment payment) override;

    // Puts this question behind the program's card payments.
    static ProviderOverride provide();
};

} // namespace korvane
