#include "domain/services/document_export_service.h"

#include "domain/models/row_fields.h"
#include "domain/services/customer_statement_document.h"
#include "platform/async/async.h"
#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"
#include "platform/paths/app_paths.h"
#include "platform/spreadsheet/xlsx_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <functional>

namespace korvane {

namespace {

QString exportNowText(const char *pattern)
{
    return Clock::instance().now().toString(QString::fromLatin1(pattern));
}

QString exportFileName(const char *prefix, const QDateTime &day)
{
    return QString::fromLatin1(prefix) + day.toString(QStringLiteral("yyyyMMdd"))
            + QStringLiteral(".xlsx");
}

// Kuruş of a lira amount, halves away from zero, as the totals row adds them up.
qint64 exportKurus(double amount)
{
    return static_cast<qint64>(std::round(amount * 100.0));
}

void writeReportRow(XlsxWriter &writer, int row, const ReportRow &cells)
{
    for (qsizetype c = 0; c < cells.size(); ++c) {
        const ReportCell &cell = cells[c];
        const int column = static_cast<int>(c);
        switch (cell.kind) {
        case ReportCell::Kind::text:
            writer.writeText(row, column, cell.text);
            break;
        case ReportCell::Kind::integer:
            writer.writeNumber(row, column, static_cast<double>(cell.integer));
            break;
        case ReportCell::Kind::real:
            writer.writeNumber(row, column, cell.real);
            break;
        case ReportCell::Kind::blank:
            break;
        }
    }
}

// "dd.MM.yyyy HH:mm" of a sale's time as its ISO text reads back: the wall clock of a local
// time, UTC for any other; empty for an invalid time. Made by hand: a shop-year has 150,000 rows.
QString exportSaleTimeText(const QDateTime &when)
{
    if (!when.isValid())
        return {};
    const QDateTime wall = when.timeSpec() == Qt::LocalTime ? when : when.toUTC();
    const QDate date = wall.date();
    const QTime time = wall.time();
    if (date.year() < 0 || date.year() > 9999)
        return wall.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    char16_t text[16];
    const auto put = [&text](int at, int value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10)
            text[at + i] = char16_t(u'0' + value % 10);
    };
    put(0, date.day(), 2);
    text[2] = u'.';
    put(3, date.month(), 2);
    text[5] = u'.';
    put(6, date.year(), 4);
    text[10] = u' ';
    put(11, time.hour(), 2);
    text[13] = u':';
    put(14, time.minute(), 2);
    return QString(reinterpret_cast<const QChar *>(text), 16);
}

// The sales sheet, each sale written as its row is made: no row list of the whole year is held.
QByteArray salesReportWorkbook(const QList<SaleEntity> &sales,
                               const QString &periodLabel,
                               const QString &reportDate)
{
    const QString currency = QStringLiteral("TL");
    const auto money = [&](const char *title) {
        return ReportCell::of(QString::fromUtf8(title) + currency + QStringLiteral(")"));
    };
    const QList<ReportRow> head {
        { ReportCell::of("SATIS RAPORU") },
        { ReportCell::of(QStringLiteral("Donem: ") + periodLabel) },
        { ReportCell::of(QStringLiteral("Rapor Tarihi: ") + reportDate) },
        {},
        { ReportCell::of("Satis ID"), ReportCell::of("Tarih"), ReportCell::of("Musteri ID"),
          ReportCell::of("Odeme Tipi"), money("Toplam Tutar ("), money("Odenen ("),
          money("Kalan Borc ("), ReportCell::of("Durum") },
    };
    XlsxWriter writer({ .constantMemory = true });
    writer.addSheet(QStringLiteral("Satis Raporu"));
    int row = 0;
    for (const ReportRow &cells : head)
        writeReportRow(writer, row++, cells);
    for (const SaleEntity &sale : sales) {
        writer.writeText(row, 0, sale.id);
        writer.writeText(row, 1, exportSaleTimeText(sale.createdAt));
        writer.writeText(row, 2, sale.customerId);
        writer.writeText(row, 3, sale.paymentMethod);
        writer.writeNumber(row, 4, sale.totalAmount);
        writer.writeNumber(row, 5, sale.paidAmount);
        writer.writeNumber(row, 6, sale.totalAmount - sale.paidAmount);
        writer.writeText(row, 7, sale.status);
        ++row;
    }
    return writer.finish();
}

// Runs `build` (plain values only) on a worker and writes its bytes to `path`. Nothing written
// is a failure: an older file of the same name must never be handed on as this one.
QCoro::Task<QString> buildAndWriteInWorker(QString path, std::function<QByteArray()> build)
{
    auto task = runInWorker(std::move(build));
    const QByteArray bytes = co_await std::move(task);
    if (bytes.isEmpty())
        throw AppError(QStringLiteral("Dosya boş çıktı; yazılmadı."));
    writeWholeFile(path, bytes);
    co_return path;
}

} // namespace

QByteArray buildReportWorkbook(const QString &sheetName, const QList<ReportRow> &rows)
{
    XlsxWriter writer({ .constantMemory = true });
    writer.addSheet(sheetName);
    for (qsizetype r = 0; r < rows.size(); ++r)
        writeReportRow(writer, static_cast<int>(r), rows[r]);
    return writer.finish();
}

void writeWholeFile(const QString &path, const QByteArray &bytes)
{
    // Written beside the target and renamed over it at the end.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("Dosya yazılamadı: ") + file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw AppError(QStringLiteral("Dosya yazılamadı: ") + reason);
    }
    if (!file.commit())
        throw AppError(QStringLiteral("Dosya yazılamadı: ") + file.errorString());
}

DocumentExportService::DocumentExportService(std::shared_ptr<FileSharer> sharer)
    : m_sharer(std::move(sharer))
{ }

QString DocumentExportService::tempFilePath(const QString &fileName)
{
    return QDir(AppPaths::temporary()).filePath(fileName);
}

QCoro::Task<QString> DocumentExportService::exportVatReportExcel(QDateTime start, QDateTime end,
                                                                 std::vector<Json> rows)
{
    QList<ReportRow> sheet {
        { ReportCell::of("KDV MATRAH RAPORU") },
        { ReportCell::of(QStringLiteral("Dönem: ") + start.toString(QStringLiteral("dd.MM.yyyy"))
                         + QStringLiteral(" - ") + end.toString(QStringLiteral("dd.MM.yyyy"))) },
        { ReportCell::of(QStringLiteral("Oluşturma Tarihi: ") + exportNowText("dd.MM.yyyy HH:mm")) },
        {},
        { ReportCell::of("KDV Oranı (%)"), ReportCell::of("Vergisiz Tutar (Matrah) (TL)"),
          ReportCell::of("Hesaplanan KDV (TL)"), ReportCell::of("Toplam Tutar (TL)") },
    };
    qint64 taxableKurus = 0;
    qint64 vatKurus = 0;
    qint64 grandKurus = 0;
    qint64 atTodaysRate = 0;
    for (const Json &r : rows) {
        const double taxable = row::real(r, "taxable_amount");
        const double vat = row::real(r, "vat_amount");
        atTodaysRate += row::integer(r, "lines_at_current_rate");
        sheet.append({ ReportCell::whole(row::integer(r, "vat_rate")), ReportCell::of(taxable),
                       ReportCell::of(vat), ReportCell::of(taxable + vat) });
        taxableKurus += exportKurus(taxable);
        vatKurus += exportKurus(vat);
        grandKurus += exportKurus(taxable + vat);
    }
    sheet.append(ReportRow());
    sheet.append({ ReportCell::of("GENEL TOPLAM"), ReportCell::of(taxableKurus / 100.0),
                   ReportCell::of(vatKurus / 100.0), ReportCell::of(grandKurus / 100.0) });
    // The lines that did not keep their rate as sold were taken at their product's rate today.
    if (atTodaysRate > 0) {
        sheet.append(ReportRow());
        sheet.append({ ReportCell::of(QStringLiteral("Not: %1 satış satırının satıştaki KDV oranı "
                                                     "kayıtlı olmadığından ürünün bugünkü KDV "
                                                     "oranı kullanıldı.")
                                              .arg(atTodaysRate)) });
    }

    const QString path = tempFilePath(exportFileName("korvane_kdv_raporu_", Clock::instance().now()));
    writeWholeFile(path, buildReportWorkbook(QStringLiteral("KDV Raporu"), sheet));
    co_return path;
}

QCoro::Task<QString> DocumentExportService::exportEndOfDayReportExcel(QDateTime day,
                                                                      QList<SaleEntity> sales,
                                                                      qint64 salesCount,
                                                                      double collected,
                                                                      double creditDebt,
                                                                      double revenue)
{
    QList<ReportRow> sheet {
        { ReportCell::of("GÜN SONU (Z) RAPORU") },
        { ReportCell::of(QStringLiteral("Tarih: ") + day.toString(QStringLiteral("dd.MM.yyyy"))) },
        { ReportCell::of(QStringLiteral("Oluşturma Tarihi: ") + exportNowText("dd.MM.yyyy HH:mm")) },
        {},
        { ReportCell::of("ÖZET BİLGİLER") },
        { ReportCell::of("Toplam Ciro:"), ReportCell::of(revenue), ReportCell::of("TL") },
        { ReportCell::of("Toplam Tahsilat:"), ReportCell::of(collected), ReportCell::of("TL") },
        { ReportCell::of("Toplam Veresiye Borç:"), ReportCell::of(creditDebt), ReportCell::of("TL") },
        { ReportCell::of("Toplam Satış Adedi:"), ReportCell::whole(salesCount) },
        {},
        { ReportCell::of("DETAYLI GÜNLÜK SATIŞ LİSTESİ") },
        { ReportCell::of("Satış ID"), ReportCell::of("Saat"), ReportCell::of("Ödeme Yöntemi"),
          ReportCell::of("Toplam Tutar (TL)"), ReportCell::of("Ödenen Miktar (TL)"),
          ReportCell::of("Durum") },
    };
    for (const SaleEntity &sale : sales)
        sheet.append({ ReportCell::of(sale.id),
                       ReportCell::of(sale.createdAt.toString(QStringLiteral("HH:mm"))),
                       ReportCell::of(sale.paymentMethod), ReportCell::of(sale.totalAmount),
                       ReportCell::of(sale.paidAmount), ReportCell::of(sale.status) });

    const QString path = tempFilePath(exportFileName("korvane_gun_sonu_", day));
    writeWholeFile(path, buildReportWorkbook(QStringLiteral("Gun Sonu Raporu"), sheet));
    co_return path;
}

QCoro::Task<QString> DocumentExportService::exportStockReportExcel(QList<ProductEntity> products)
{
    QList<ReportRow> sheet {
        { ReportCell::of("STOK VE ENVANTER RAPORU") },
        { ReportCell::of(QStringLiteral("Tarih: ") + exportNowText("dd.MM.yyyy HH:mm")) },
        {},
        { ReportCell::of("Urun ID"), ReportCell::of("Urun Adi"), ReportCell::of("Kategori"),
          ReportCell::of("KDV (%)"), ReportCell::of("Fiyat (TL)"), ReportCell::of("Mevcut Stok") },
    };
    for (const ProductEntity &product : products)
        sheet.append({ ReportCell::of(product.id), ReportCell::of(product.name),
                       ReportCell::of(product.category), ReportCell::whole(product.vat.value_or(0)),
                       ReportCell::of(product.price),
                       product.quantity.isInteger() ? ReportCell::whole(product.quantity.toInt())
                                                    : ReportCell::of(product.quantity.toDouble()) });

    const QString path =
            tempFilePath(exportFileName("korvane_stok_raporu_", Clock::instance().now()));
    writeWholeFile(path, buildReportWorkbook(QStringLiteral("Stok Envanteri"), sheet));
    co_return path;
}

QCoro::Task<QString> DocumentExportService::exportSalesReportExcel(QList<SaleEntity> sales,
                                                                   QString periodLabel)
{
    const QString path =
            tempFilePath(exportFileName("korvane_satis_raporu_", Clock::instance().now()));
    // The sales are plain values shared with the worker, not copied: turning a shop-year into
    // maps here held the event loop for most of a second.
    auto build = [sales = std::move(sales), periodLabel = std::move(periodLabel),
                  reportDate = exportNowText("dd.MM.yyyy HH:mm")]() {
        return salesReportWorkbook(sales, periodLabel, reportDate);
    };
    auto task = buildAndWriteInWorker(path, std::move(build));
    co_return co_await std::move(task);
}

QCoro::Task<QString>
DocumentExportService::exportCustomerStatementPdf(CustomerEntity customer,
                                                  QList<FinancialTransactionEntity> movements,
                                                  QString currency)
{
    prepareStatementFont();
    const QString path = tempFilePath(
            customerStatementFileName(customer.name, Clock::instance().now(), QStringLiteral(".pdf")));
    auto build = [payload = customerStatementPayload(customer, movements, currency),
                  createdAt = exportNowText("dd.MM.yyyy HH:mm")]() {
        return buildCustomerStatementPdf(payload, createdAt);
    };
    auto task = buildAndWriteInWorker(path, std::move(build));
    co_return co_await std::move(task);
}

QCoro::Task<QString>
DocumentExportService::exportCustomerStatementExcel(CustomerEntity customer,
                                                    QList<FinancialTransactionEntity> movements,
                                                    QString currency)
{
    const QString path = tempFilePath(customerStatementFileName(
            customer.name, Clock::instance().now(), QStringLiteral(".xlsx")));
    auto build = [payload = customerStatementPayload(customer, movements, currency),
                  createdAt = exportNowText("dd.MM.yyyy HH:mm")]() {
        return buildReportWorkbook(QStringLiteral("Cari Ekstre"),
                                   customerStatementSheetRows(payload, createdAt));
    };
    auto task = buildAndWriteInWorker(path, std::move(build));
    co_return co_await std::move(task);
}

QCoro::Task<> DocumentExportService::shareFile(QString path, QString subject)
{
    if (!QFileInfo(path).isFile())
        throw AppError(QStringLiteral("Paylasilacak dosya bulunamadı."));
    if (!m_sharer)
        throw AppError(QStringLiteral("Dosya paylaşımı kullanılamıyor."));
    auto task = m_sharer->shareFile(path, QFileInfo(path).fileName(), subject);
    co_await std::move(task);
}

QCoro::Task<ShareResult> DocumentExportService::shareFileWithText(QString path, QString subject,
                                                                  QString text)
{
    if (!QFileInfo(path).isFile())
        throw AppError(QStringLiteral("Paylasilacak dosya bulunamadı."));
    if (!m_sharer)
        throw AppError(QStringLiteral("Dosya paylaşımı kullanılamıyor."));
    auto task = m_sharer->shareFileWithText(path, QFileInfo(path).fileName(), subject, text);
    co_return co_await std::move(task);
}

} // namespace korvane
