#pragma once

#include "domain/hardware/physical_card_payment_service.h"
#include "platform/errors/app_error.h"

#include <QAction>
#include <QList>
#include <QStringList>

#include <QCoro/QCoroSignal>

#include <optional>

namespace korvane::test {

// The card terminal as the sale screens see it: approves unless told to refuse and keeps every
// call. While `answer` is set it answers only once the test fires that action; while
// `commitFails` is set the journal refuses to mark a payment committed.
class RecordingCardTerminal final : public IPhysicalCardPaymentService
{
public:
    std::optional<HardwareFailure> refusal;
    QAction *answer = nullptr;
    bool commitFails = false;
    QStringList keys;
    QList<double> amounts;
    QStringList committed; // journal ids
    QStringList commitReferences; // the sale ids they were committed with
    QStringList unreconciled;

    QCoro::Task<AuthorizedCardPayment>
    authorize(QString key, double amount, std::optional<QString>, QString) override
    {
        checkAmount(amount);
        keys << key;
        amounts << amount;
        if (answer)
            co_await qCoro(answer, &QAction::triggered);
        if (refusal)
            throw *refusal;
        AuthorizedCardPayment payment;
        payment.journalId = QStringLiteral("journal-%1").arg(keys.size());
        payment.result.decision = TerminalDecision::approved;
        payment.result.terminalTransactionId = QStringLiteral("T%1").arg(keys.size());
        payment.result.authorizationCode = QStringLiteral("A1");
        co_return payment;
    }
    void markLocalCommit(const AuthorizedCardPayment &p, const QString &reference) override
    {
        if (commitFails)
            throw AppError(QStringLiteral("database is locked"));
        committed << p.journalId;
        commitReferences << reference;
    }
    void markUnreconciled(const AuthorizedCardPayment &p, const QString &) override
    {
        unreconciled << p.journalId;
    }
};

} // namespace korvane::test
