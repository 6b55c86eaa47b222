#pragma once

#include "domain/hardware/physical_card_payment_service.h"
#include "infrastructure/payments/terminal_payment_journal.h"
#include "infrastructure/support/async_lock.h"

#include <memory>

namespace korvane {

// Card payments on one terminal, each inside a journal row (see TerminalPaymentJournal).
// Payments run one after another: a terminal serves one sale at a time, so a second payment
// waits for the first to end. A key whose payment was already approved answers that approval
// again instead of charging the card a second time. A key whose last attempt ended without the
// terminal's decision charges nothing until the cashier has said, from the terminal's display,
// whether that attempt took the money; the answer is journaled and decides between answering
// it as the approval and charging anew.
class PhysicalCardPaymentService final
    : public IPhysicalCardPaymentService
    , public std::enable_shared_from_this<PhysicalCardPaymentService>
{
public:
    // Without a question an undecided key stays refused.
    PhysicalCardPaymentService(std::shared_ptr<IPaymentTerminalAdapter> adapter,
                               std::shared_ptr<TerminalPaymentJournal> journal,
                               std::shared_ptr<ICardChargeQuestion> question = nullptr);

    QCoro::Task<AuthorizedCardPayment> authorize(QString idempotencyKey,
                                                 double amount,
                                                 std::optional<QString> contextId = std::nullopt,
                                                 QString contextType
                                                 = QStringLiteral("card_payment")) override;
    void markLocalCommit(const AuthorizedCardPayment &payment,
                         const QString &localReference) override;
    // Also raises a critical telemetry event: the card was charged and no local record exists,
    // and only people can settle it.
    void markUnreconciled(const AuthorizedCardPayment &payment, const QString &error) override;
    bool holdsUnrecordedCharge(const QString &idempotencyKey) override;

    const std::shared_ptr<IPaymentTerminalAdapter> &adapter() const { return m_adapter; }

private:
    QCoro::Task<AuthorizedCardPayment> authorizeNow(QString idempotencyKey,
                                                    double amount,
                                                    std::optional<QString> contextId,
                                                    QString contextType);
    // The cashier's answer for the key's undecided attempt, journaled; fails when none comes.
    QCoro::Task<void> settleUndecided(TerminalPaymentIntent undecided, QString idempotencyKey);
    // "pos-" and the clock's microseconds, strictly increasing within this service so two
    // payments within one clock tick still get distinct terminal ids.
    QString nextTransactionId();

    std::shared_ptr<IPaymentTerminalAdapter> m_adapter;
    std::shared_ptr<TerminalPaymentJournal> m_journal;
    std::shared_ptr<ICardChargeQuestion> m_question;
    AsyncLock m_terminalLock;
    qint64 m_lastTransactionMicros = 0;
};

} // namespace korvane
