#pragma once

#include "domain/models/financial_transaction_entity.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace korvane {

// The meaning of a colour on the customer's account screen; the screen picks the shades.
enum class LedgerTone { neutral, red, amber, gold, green, grey };

// How a ledger row's type is drawn: a kit icon name, its default title and its tone.
struct LedgerStyle
{
    QString icon;
    QString label;
    LedgerTone tone = LedgerTone::grey;

    bool operator==(const LedgerStyle &) const = default;
};

// Which side of the account a row is on, as its amount and status show it.
enum class LedgerEntryKind {
    cashSale, // a sale paid in full at the counter
    cancellation,
    balanceRefund, // a return credited to the account
    cashRefund, // a return paid out in cash
    credit, // collections and payments
    debit, // credit sales, manual debts and anything unknown
};

// One ledger row ready to draw.
struct LedgerRow
{
    FinancialTransactionEntity entry;
    LedgerStyle style;
    LedgerEntryKind kind = LedgerEntryKind::debit;
    QString title;
    QString timeText; // "dd.MM.yyyy HH:mm"
    QString note; // trimmed; empty when the row carries none
    QString amountText;
    LedgerTone amountTone = LedgerTone::red;
    QString statusText; // empty: no status line
    LedgerTone statusTone = LedgerTone::green;
    bool statusFaded = false; // an open remainder is shown at reduced opacity
    double remainder = 0.0; // what is still open of this row's debt
};

// The rows of one calendar month, newest first.
struct LedgerMonth
{
    QString heading; // "NİSAN 2026"
    QList<LedgerRow> rows;
};

// A customer's ledger as the account screen shows it: months newest first, each row with its
// style, its amount and status, and the part of its debt still open. Collections and balance
// refunds pay off the oldest debts first; only sales with a debt and manual debts are debts (a
// payment row's debt amount is the remaining account debt, a cancellation's the debt it undid).
// Everything is worked out in one walk over the ledger, so a long account opens as fast as it
// reads.
class CustomerLedgerModel
{
public:
    static constexpr double kBand = 0.009;

    // `balance` is the account's balance now (negative: the customer owes).
    static QList<LedgerMonth> build(const QList<FinancialTransactionEntity> &entries,
                                    double balance);

    static LedgerStyle styleOf(const FinancialTransactionEntity &entry);
    static LedgerEntryKind kindOf(const FinancialTransactionEntity &entry);
    static bool isDebt(const FinancialTransactionEntity &entry);
    // The open remainder of every debt, keyed by row id, capped by the open balance; rows that
    // are not debts, and every row of an account that owes nothing, are absent.
    static QHash<QString, double> openRemainders(const QList<FinancialTransactionEntity> &entries,
                                                 double balance);

    // 3 for a whole number, 2.50 for another, the text itself for anything else, 0 for none.
    static QString formatQuantity(const Json &value);
    // "• name" and "2 adet x ₺1.50" for one item line under a row; a weighed line counts in
    // kilograms: "1,75 kg x ₺120.00".
    static QString itemName(const Json &item);
    static QString itemQuantityText(const Json &item);
};

// The balance-driven texts and the delete rule of the account screen.
struct CustomerBalanceView
{
    enum class State { debt, clear, credit };

    // The header's colour: debt below −0.009, clear within a kuruş of zero, else credit.
    static State headerState(double balance);
    static QString reminderLabel(double balance);
    // The balance card's subtitle and tone.
    static QString cardSubtitle(double balance);
    static LedgerTone cardTone(double balance);
    // Why a customer with this record balance may not be deleted; none when it may.
    static std::optional<QString> deleteRefusal(double balance);
};

} // namespace korvane
