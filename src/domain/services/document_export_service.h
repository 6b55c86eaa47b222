#pragma once

#include "domain/models/customer_entity.h"
#include "domain/models/financial_transaction_entity.h"
#include "domain/models/product_entity.h"
#include "domain/models/sale_entity.h"
#include "platform/json/json.h"
#include "platform/shell/file_sharer.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace korvane {

// Turns report figures into spreadsheet files in the temporary folder and hands files to the
// user. Holds nothing between calls: callers make a new one for each export. Every workbook has
// one sheet of plain typed cells (no formats, formulas or widths); a text that looks like a
// formula stays text.
//
// A file appears under its final name only once it is whole; a second export of the same report
// on the same day replaces the first.
class DocumentExportService
{
public:
    // `sharer` hands the files on; may be null for a caller that only writes.
    explicit DocumentExportService(std::shared_ptr<FileSharer> sharer = {});

    // `rows` hold "vat_rate", "taxable_amount" and "vat_amount", each a number or absent, and
    // "lines_at_current_rate", the lines taken at their product's rate of today.
    QCoro::Task<QString> exportVatReportExcel(QDateTime start, QDateTime end,
                                              std::vector<Json> rows);
    QCoro::Task<QString> exportEndOfDayReportExcel(QDateTime day, QList<SaleEntity> sales,
                                                   qint64 salesCount, double collected,
                                                   double creditDebt, double revenue);
    QCoro::Task<QString> exportStockReportExcel(QList<ProductEntity> products);
    // Built on a worker from plain values.
    QCoro::Task<QString> exportSalesReportExcel(QList<SaleEntity> sales, QString periodLabel);

    // The customer's account statement as an A4 PDF and as a workbook, both built on a worker
    // from plain values and named after the customer and the day.
    QCoro::Task<QString> exportCustomerStatementPdf(CustomerEntity customer,
                                                    QList<FinancialTransactionEntity> movements,
                                                    QString currency);
    QCoro::Task<QString> exportCustomerStatementExcel(CustomerEntity customer,
                                                      QList<FinancialTransactionEntity> movements,
                                                      QString currency);

    // Fails with "Paylasilacak dosya bulunamadı." when no file is at `path`.
    QCoro::Task<> shareFile(QString path, QString subject);
    // The same with a message for the receiver where the share step carries one; answers
    // whether the user went through with it.
    QCoro::Task<ShareResult> shareFileWithText(QString path, QString subject, QString text);

    // The temporary folder joined with `fileName`.
    static QString tempFilePath(const QString &fileName);

private:
    std::shared_ptr<FileSharer> m_sharer;
};

// One cell of a report sheet: text, an integer, a real, or nothing.
struct ReportCell
{
    enum class Kind { text, integer, real, blank };
    Kind kind = Kind::blank;
    QString text;
    qint64 integer = 0;
    double real = 0.0;

    static ReportCell of(QString value) { return { Kind::text, std::move(value), 0, 0.0 }; }
    static ReportCell of(const char *value) { return of(QString::fromUtf8(value)); }
    static ReportCell whole(qint64 value) { return { Kind::integer, {}, value, 0.0 }; }
    static ReportCell of(double value) { return { Kind::real, {}, 0, value }; }
};
using ReportRow = QList<ReportCell>;

// The bytes of a workbook of one sheet named `sheetName` with `rows` from the top left (an empty
// row is a blank line). Throws AppError when the writer fails.
QByteArray buildReportWorkbook(const QString &sheetName, const QList<ReportRow> &rows);

// Writes `bytes` to `path` so that the file under that name is either the old one or the whole
// new one, never part of it. Throws AppError with the reason when it cannot.
void writeWholeFile(const QString &path, const QByteArray &bytes);

} // namespace korvane
