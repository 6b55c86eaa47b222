#pragma once

#include "domain/models/customer_entity.h"
#include "domain/models/financial_transaction_entity.h"
#include "domain/services/document_export_service.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace korvane {

// Where a running balance stands: within a kuruş of zero it is settled.
enum class StatementBalanceState { settled, credit, owing };

StatementBalanceState statementBalanceState(double balance);

// One movement of the account statement as both documents show it. `balance` is the running
// balance after the movement (negative: the customer owes).
struct StatementLine
{
    QString date; // dd.MM.yyyy HH:mm, in the zone the stored time carries
    QString label;
    double debit = 0.0;
    double credit = 0.0;
    double balance = 0.0;
};

// The plain values a statement is built from, so building can run on a worker: the customer's
// name, phone, e-mail and balance, the currency text and the movements as stored.
Json customerStatementPayload(const CustomerEntity &customer,
                              const QList<FinancialTransactionEntity> &movements,
                              const QString &currency);

// The payload's movements ordered by their time text, each with its label, debit, credit and the
// running balance from zero. Throws AppError when a movement's time cannot be read.
QList<StatementLine> customerStatementLines(const Json &payload);

// Makes sure the statement's font is known to the application; call it on the GUI thread before
// building a PDF on a worker.
void prepareStatementFont();

// The statement as an A4 PDF whose table header repeats on every page. The text is set in Inter,
// embedded in the file, so Turkish letters and "₺" in names and currencies print as typed.
QByteArray buildCustomerStatementPdf(const Json &payload, const QString &createdAt);

// The rows of the statement's one-sheet workbook.
QList<ReportRow> customerStatementSheetRows(const Json &payload, const QString &createdAt);

// "korvane_ekstre_<name>_<yyyyMMdd><extension>": spaces in the name become "_" and anything
// other than letters, digits, "_" and "-" is left out, so the name can never leave the
// temporary folder.
QString customerStatementFileName(const QString &customerName, const QDateTime &day,
                                  const QString &extension);

} // namespace korvane
