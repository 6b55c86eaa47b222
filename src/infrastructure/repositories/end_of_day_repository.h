#pragma once

#include "domain/models/end_of_day_report.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>

namespace korvane {

class DbGateway;
class ReportReadConnection;

// The report of one local day and the cash drawer's own records (the day's count, the cash taken
// out for expenses).
//
// The report's reads run together as one job on the report reader's worker, off the GUI thread.
// A statement that fails fails the report as a whole: a day is never shown with the sums of a read
// that stopped half-way. A row whose amount is no number is left out and counted in
// `EndOfDayReport::skippedRows`, so one bad row neither hides the day nor passes unnoticed.
//
// Each write of a count or an expense runs in one transaction with its sync outbox record, so a
// record that cannot be queued for sync is not written either and the failure reaches the caller.
class EndOfDayRepository
{
public:
    explicit EndOfDayRepository(DbGateway &gateway);
    EndOfDayRepository(DbGateway &gateway, std::shared_ptr<ReportReadConnection> reader);

    // Only the local calendar date of `day` matters.
    QCoro::Task<EndOfDayReport> getReport(QDateTime day);

    // Writes the count of the day `dayKey` (created on the first save, rewritten after).
    // Refuses with a Turkish message when another workstation already saved the day under
    // another id.
    void saveCashCount(const QString &dayKey,
                       double countedCash,
                       double expectedCash,
                       double openingBalance);
    void addCashExpense(const QString &category,
                        const QDateTime &day,
                        const QString &description,
                        double amount);
    void deleteCashExpense(const QString &id);

    // The count id of a day for this workstation's terminal id (see terminalId).
    static QString countId(const std::optional<QString> &terminalId, const QString &dayKey);
    // The terminal id from the preference keys "installation_id", "device_id", "terminal_id":
    // the first key present wins, even when it holds an empty text.
    static std::optional<QString> terminalId();

    static bool isCash(const QString &method);
    static bool isCard(const QString &method);
    static bool isPending(const QString &status);
    static bool isCancelled(const QString &status);

private:
    DbGateway &m_gateway;
    std::shared_ptr<ReportReadConnection> m_reader;
};

} // namespace korvane
