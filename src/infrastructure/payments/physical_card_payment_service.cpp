/*
 * Runs a card sale through the terminal and keeps its journal row in step, so that a retry under
 * the same key can tell what became of the earlier attempt. Control goes from authorize, through
 * the terminal lock, into authorizeNow, which consults the journal, settles an undecided attempt
 * through settleUndecided, and only then probes the terminal and sells. An approval is journaled
 * as authorized, not committed: the caller closes it afterwards with markLocalCommit or
 * markUnreconciled, using the journal id it was handed. Failures reach the caller as exceptions.
 */
#include "infrastructure/payments/physical_card_payment_service.h"

#include "domain/services/payment_fsm.h"
#include "domain/services/telemetry_service.h"
#include "domain/utils/safe_money.h"
#include "platform/clock/clock.h"

namespace korvane {

namespace {

// Failures of the sale call that leave no doubt: the request never left the program.
bool saleNeverSent(const std::exception &error)
{
    // The cast gives null for any other exception type, so an unfamiliar failure counts as
    // possibly sent and the key is not freed for another charge.
    const auto *failure = dynamic_cast<const HardwareFailure *>(&error);
    return failure
            && (failure->code() == QLatin1String("POS_NOT_CONFIGURED")
                || failure->code() == QLatin1String("POS_SERIAL_ERROR")
                || failure->code() == QLatin1String("POS_WRITE_FAILED"));
}

} // namespace

PhysicalCardPaymentService::PhysicalCardPaymentService(
        std::shared_ptr<IPaymentTerminalAdapter> adapter,
        std::shared_ptr<TerminalPaymentJournal> journal,
        std::shared_ptr<ICardChargeQuestion> question)
    : m_adapter(std::move(adapter))
    , m_journal(std::move(journal))
    , m_question(std::move(question))
{ }

QCoro::Task<AuthorizedCardPayment>
PhysicalCardPaymentService::authorize(QString idempotencyKey,
                                      double amount,
                                      std::optional<QString> contextId,
                                      QString contextType)
{
    // Checked before queuing, so a refused amount neither waits for the terminal nor touches the
    // journal.
    checkAmount(amount);
    // The frame holds its own reference because the owner may drop the service while the payment
    // is suspended. This needs the service to be owned by a shared_ptr; otherwise shared_from_this
    // throws.
    const auto keepAlive = shared_from_this();
    // Named, not a temporary of the co_await: g++ 12 destroys such temporaries twice.
    std::function<QCoro::Task<AuthorizedCardPayment>()> payment
            = [self = keepAlive, idempotencyKey, amount, contextId, contextType]() {
                  // authorizeNow takes its arguments by value, so its frame has copies of its own
                  // and doesn't depend on the captures living through its suspensions.
                  return self->authorizeNow(idempotencyKey, amount, contextId, contextType);
              };
    QCoro::Task<AuthorizedCardPayment> running
            = m_terminalLock.run<AuthorizedCardPayment>(std::move(payment));
    AuthorizedCardPayment authorized = co_await std::move(running);
    co_return authorized;
}

QCoro::Task<AuthorizedCardPayment>
PhysicalCardPaymentService::authorizeNow(QString idempotencyKey,
                                         double amount,
                                         std::optional<QString> contextId,
                                         QString contextType)
{
    const auto keepAlive = shared_from_this();
    std::optional<TerminalPaymentIntent> known = m_journal->findByIdempotencyKey(idempotencyKey);
    if (known && known->undecided()) {
        // The terminal lock is still held here, so other payments wait until the cashier's answer
        // is in.
        QCoro::Task<void> settling = settleUndecided(*known, idempotencyKey);
        co_await std::move(settling);
        // Read again because settling rewrote the row; the copy in hand still says undecided.
        known = m_journal->findByIdempotencyKey(idempotencyKey);
    }
    // An approval stands for the key, also once marked unreconciled after its recording failed:
    // the retry records it instead of charging the card again. A different amount under the same
    // key is not this payment.
    if (known && known->approved) {
        // Compared in cents, since equal sums can differ as doubles: 0.1 + 0.2 is not exactly 0.3,
        // yet both are 30 cents.
        if (SafeMoney::toCents(known->amount) != SafeMoney::toCents(amount))
            throw HardwareFailure(QStringLiteral("POS_AMOUNT_MISMATCH"),
                                  QStringLiteral("Bu ödeme için kartla farklı bir tutar onaylandı; "
                                                 "kart yeniden çekilmedi."));
        // Rebuilt from the journal without contacting the terminal. It carries the first attempt's
        // journal id, so the later commit lands on the row that holds the charge.
        co_return AuthorizedCardPayment {
            known->id,
            TerminalPaymentResult { TerminalDecision::approved,
                                    known->terminalTransactionId,
                                    known->authorizationCode,
                                    {} },
        };
    }

    // Probed before a row is written, so a terminal that isn't ready leaves the key's journal
    // state as it was.
    QCoro::Task<TerminalCapabilities> probing = m_adapter->probe();
    const TerminalCapabilities capabilities = co_await std::move(probing);
    if (!capabilities.paired || !capabilities.saleSupported)
        throw HardwareFailure(QStringLiteral("POS_NOT_READY"),
                              QStringLiteral("POS eşleştirilmemiş veya satışa hazır değil."));

    const QString transactionId = nextTransactionId();
    // Written before the sale is sent, so an attempt cut off midway still leaves a trace under its
    // key.
    const QString journalId = m_journal->recordPending(
            contextId, contextType, idempotencyKey, transactionId, amount);

    PaymentTerminalOrchestrator orchestrator(m_adapter, PaymentFSM {});
    TerminalPaymentResult result;
    try {
        QCoro::Task<TerminalPaymentResult> selling = orchestrator.authorize(
                PaymentRequest { transactionId, amount, idempotencyKey, QStringLiteral("TRY") });
        result = co_await std::move(selling);
    } catch (const std::exception &error) {
        // Once the request may have reached the terminal, a missing answer is no refusal.
        const QString reason = QString::fromUtf8(error.what());
        // The choice steers the next try: an undecided row makes it ask the cashier first, while a
        // sale that was never sent can simply be attempted again.
        if (saleNeverSent(error))
            m_journal->markUnreconciled(journalId, reason);
        else
            m_journal->markUndecided(journalId, reason);
        throw;
    }

    if (result.decision != TerminalDecision::approved) {
        const QString reason = !result.errorMessage.isEmpty()
                ? result.errorMessage
                : QStringLiteral("POS işlemi onaylanmadı (") + terminalDecisionName(result.decision)
                        + QStringLiteral(").");
        // An unknown decision is treated like a lost answer; the other refusals are definite, so
        // the key may charge anew.
        if (result.decision == TerminalDecision::unknown)
            m_journal->markUndecided(journalId, reason);
        else
            m_journal->markUnreconciled(journalId, reason);
        // Thrown outside the try block above, so its handler can't journal the same attempt a
        // second time.
        throw HardwareFailure(QStringLiteral("POS_NOT_APPROVED"), reason);
    }
    // Journaled before the caller sees the approval, so if storing the order then fails, a retry
    // finds the charge.
    m_journal->markAuthorized(journalId, result.authorizationCode, result.terminalTransactionId);
    co_return AuthorizedCardPayment { journalId, result };
}

QCoro::Task<void> PhysicalCardPaymentService::settleUndecided(TerminalPaymentIntent undecided,
                                                              QString idempotencyKey)
{
    const auto keepAlive = shared_from_this();
    // Three states: charged, not charged, and empty when there is nobody to ask or no answer came.
    std::optional<bool> charged;
    if (m_question) {
        QCoro::Task<std::optional<bool>> asking = m_question->ask(UndecidedCardPayment {
                undecided.id, idempotencyKey, undecided.amount, undecided.errorMessage });
        charged = co_await std::move(asking);
    }
    // Tests for an answer, not for its value: a "not charged" goes on to be journaled. Without an
    // answer the row stays untouched, so the next attempt asks again.
    if (!charged)
        throw HardwareFailure(QStringLiteral("POS_RESULT_UNKNOWN"),
                              QStringLiteral("Önceki kart işleminin sonucu bilinmiyor; kart "
                                             "yeniden çekilmedi. POS ekranından ₺")
                                      + QString::number(undecided.amount, 'f', 2)
                                      + QStringLiteral(" tutarının çekilip çekilmediğini kontrol "
                                                       "edip yeniden deneyin."));
    QString note = *charged
            ? QStringLiteral("Kasiyer POS ekranında kartın çekildiğini doğruladı.")
            : QStringLiteral("Kasiyer POS ekranında kartın çekilmediğini doğruladı.");
    // Keeps the original failure ahead of the answer, as in "timeout — Kasiyer…", so the row still
    // shows why it was in doubt.
    if (!undecided.errorMessage.isEmpty())
        note = undecided.errorMessage + QStringLiteral(" — ") + note;
    m_journal->recordCashierAnswer(undecided.id, *charged, note);
}

void PhysicalCardPaymentService::markLocalCommit(const AuthorizedCardPayment &payment,
                                                 const QString &localReference)
{
    m_journal->markCommitted(payment.journalId, localReference);
}

void PhysicalCardPaymentService::markUnreconciled(const AuthorizedCardPayment &payment,
                                                  const QString &error)
{
    // A send refused after its sale was recorded (the cart was changed, then sent again under
    // its key) fails with that approval: the approval still has its record.
    if (!m_journal->markUnreconciledUnlessCommitted(payment.journalId, error))
        return;
    Json data = Json::object();
    data["terminal_journal_id"] = payment.journalId;
    data["terminal_transaction_id"] = payment.result.terminalTransactionId;
    data["error"] = error;
    TelemetryService::instance().logStructured(
            QStringLiteral("card_payment_unreconciled"), LogLevel::critical, data);
}

bool PhysicalCardPaymentService::holdsUnrecordedCharge(const QString &idempotencyKey)
{
    const std::optional<TerminalPaymentIntent> known
            = m_journal->findByIdempotencyKey(idempotencyKey);
    // True while money may have been taken with no local record: undecided counts, and so does an
    // approval marked unreconciled. An unknown key, a definite refusal or a committed payment
    // gives false.
    return known
            && (known->undecided()
                || (known->approved && known->state != QLatin1String("committed")));
}

QString PhysicalCardPaymentService::nextTransactionId()
{
    // At 5 ms the first call gives 5000; a second in the same millisecond gives max(5000, 5001) =
    // 5001. A clock set back also continues from the last value. The counter lives in memory, so a
    // new instance starts from the clock alone.
    const qint64 micros = std::max(Clock::instance().nowMs() * 1000, m_lastTransactionMicros + 1);
    m_lastTransactionMicros = micros;
    return QStringLiteral("pos-") + QString::number(micros);
}

} // namespace korvane
