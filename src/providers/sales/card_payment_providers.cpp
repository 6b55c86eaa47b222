/*
 * Builds the card payment service from the workstation's terminal, a journal over the database
 * gateway and a question about undecided charges, whose default has no answer.
 */
#include "providers/sales/card_payment_providers.h"

#include "infrastructure/payments/physical_card_payment_service.h"

namespace korvane {

namespace {

class NobodyToAskAboutACharge final : public ICardChargeQuestion
{
public:
    // An empty result means neither yes nor no, so the attempt stays undecided.
    QCoro::Task<std::optional<bool>> ask(UndecidedCardPayment) override { co_return std::nullopt; }
};

} // namespace

const Provider<ICardChargeQuestion> cardChargeQuestionProvider {
    "cardChargeQuestionProvider",
    [](Ref &) -> std::shared_ptr<ICardChargeQuestion> {
        return std::make_shared<NobodyToAskAboutACharge>();
    }
};

const Provider<IPhysicalCardPaymentService> physicalCardPaymentServiceProvider {
    "physicalCardPaymentServiceProvider",
    [](Ref &ref) -> std::shared_ptr<IPhysicalCardPaymentService> {
        // All three parts are watched, so a new terminal, gateway or question gives a new service.
        return std::make_shared<PhysicalCardPaymentService>(
                ref.watch(paymentTerminalAdapterProvider),
                std::make_shared<TerminalPaymentJournal>(ref.watch(dbGatewayProvider)),
                ref.watch(cardChargeQuestionProvider));
    }
};

} // namespace korvane
