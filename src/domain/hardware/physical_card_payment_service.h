#pragma once

#include "domain/hardware/hardware_failure.h"
#include "domain/hardware/payment_terminal_adapter.h"
#include "platform/json/json.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <cmath>
#include <optional>

namespace korvane {

// An amount the terminal approved, with the journal entry that remembers it until the ledger row
// that records it is committed (or the attempt is given up as unreconciled).
struct AuthorizedCardPayment
{
    QString journalId {};
    TerminalPaymentResult result {};

    // Stored with the ledger row of the payment, so the row can be matched with the terminal.
    Json ledgerMetadata() const
    {
        Json metadata = Json::object();
        metadata["terminal_journal_id"] = journalId;
        metadata["terminal_transaction_id"] = result.terminalTransactionId;
        metadata["terminal_authorization_code"] = result.authorizationCode;
        return metadata;
    }
};

// An earlier attempt under a payment's key whose terminal answer never came: the card may have
// been charged `amount` lira, and neither protocol of ours can ask the terminal afterwards.
struct UndecidedCardPayment
{
    QString journalId {};
    QString idempotencyKey {};
    double amount = 0;
    QString reason {}; // why its answer is not known
};

// Asks the cashier what the terminal's own display (or its slip) says about an undecided
// attempt: true when the card was charged, false when not, none when the cashier cannot say.
// Until it is answered, the key charges nothing.
class ICardChargeQuestion
{
public:
    virtual ~ICardChargeQuestion() = default;
    virtual QCoro::Task<std::optional<bool>> ask(UndecidedCardPayment payment) = 0;
};

// Takes card payments on the workstation's payment terminal and keeps a journal of each attempt,
// so money taken on a card is never lost between the terminal and the ledger: the caller marks
// the attempt committed once its ledger row is written, or unreconciled when writing it failed.
class IPhysicalCardPaymentService
{
public:
    virtual ~IPhysicalCardPaymentService() = default;

    // Fails with ArgumentError "Kart tutarı sıfırdan büyük olmalıdır." for an amount that is not
    // a finite number above 0, and with HardwareFailure when the terminal is not ready, does not
    // approve or cannot be reached, or when an earlier attempt under the key is undecided and
    // nobody says whether it charged the card (POS_RESULT_UNKNOWN). Parameters by value: the call
    // outlives the caller's frame.
    virtual QCoro::Task<AuthorizedCardPayment>
    authorize(QString idempotencyKey,
              double amount,
              std::optional<QString> contextId = std::nullopt,
              QString contextType = QStringLiteral("card_payment"))
            = 0;
    virtual void markLocalCommit(const AuthorizedCardPayment &payment,
                                 const QString &localReference)
            = 0;
    // The caller's record failed; an approval already marked as a record's stays that record's.
    virtual void markUnreconciled(const AuthorizedCardPayment &payment, const QString &error) = 0;

    // Whether the card may have been charged under the key with nothing recorded for it yet: an
    // approval not marked as a record's, or an attempt whose answer never came. What such a
    // payment is for must not change until it is recorded.
    virtual bool holdsUnrecordedCharge(const QString &idempotencyKey)
    {
        Q_UNUSED(idempotencyKey)
        return false;
    }

    // The ledger metadata of a card payment taken without the terminal.
    static Json manualLedgerMetadata(const QString &entryContext)
    {
        Json metadata = Json::object();
        metadata["card_entry_mode"] = "manual";
        metadata["terminal_authorized"] = false;
        metadata["entry_context"] = entryContext;
        return metadata;
    }

    static void checkAmount(double amount)
    {
        if (!std::isfinite(amount) || amount <= 0)
            throw ArgumentError(QStringLiteral("Kart tutarı sıfırdan büyük olmalıdır."));
    }
};

// A workstation without a payment terminal: every card payment fails as not configured, after
// the amount check, so nothing is ever reported as charged.
class UnconfiguredCardPaymentService final : public IPhysicalCardPaymentService
{
public:
    static HardwareFailure notConfigured()
    {
        return HardwareFailure(QStringLiteral("POS_NOT_CONFIGURED"),
                               QStringLiteral("Fiziksel POS köprüsü IP ve port ayarı yapılmamış."));
    }

    QCoro::Task<AuthorizedCardPayment>
    authorize(QString, double amount, std::optional<QString>, QString) override
    {
        checkAmount(amount);
        throw notConfigured();
        co_return AuthorizedCardPayment {};
    }
    // No payment was ever authorised here, so there is no journal entry to mark.
    void markLocalCommit(const AuthorizedCardPayment &, const QString &) override
    {
        throw notConfigured();
    }
    void markUnreconciled(const AuthorizedCardPayment &, const QString &) override
    {
        throw notConfigured();
    }
};

} // namespace korvane
