// The customer statement PDF of an account with 2,000 movements (about 60 A4 pages), built as the
// export does on a worker, beside the same texts drawn row by row into a QPdfWriter with no
// measuring, wrapping or page logic (BM_StatementPdf_Baseline).

#include "domain/services/customer_statement_document.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace korvane {
namespace {

// The payload is built on the first call and kept in a function static, so both benchmarks work
// from the same texts.
const Json &statementBenchPayload()
{
    static const Json payload = [] {
        CustomerEntity customer;
        customer.name = QStringLiteral("Ayşe Işık Güneş");
        customer.phone = QStringLiteral("05321234567");
        customer.email = QStringLiteral("ayse@ornek.com.tr");
        customer.balance = -1250.5;
        QList<FinancialTransactionEntity> movements;
        const QDateTime start(QDate(2025, 1, 1), QTime(9, 0));
        // Even rows are sales with 30 paid and the rest as debt, odd rows are collections with
        // neither: row 0 is a sale of 100 with 70 owed, row 1 a collection of 101.
        for (int i = 0; i < 2000; ++i) {
            FinancialTransactionEntity m;
            m.type = i % 2 ? QStringLiteral("collection") : QStringLiteral("sale");
            m.amount = 100 + i % 37;
            m.paidAmount = i % 2 ? 0 : 30;
            m.debtAmount = i % 2 ? 0 : m.amount - 30;
            // Five hours apart, the last row falls 1,999 * 5 = 9,995 hours after the first, about
            // 416 days, which is before the print date passed below.
            m.createdAt = start.addSecs(qint64(i) * 3600 * 5);
            movements.append(m);
        }
        return customerStatementPayload(customer, movements, QStringLiteral("₺"));
    }();
    return payload;
}

void BM_StatementPdf(benchmark::State &state)
{
    // Done ahead of the loop, so preparing the font is not part of the measured time.
    prepareStatementFont();
    for (auto _ : state) {
        const QByteArray bytes = buildCustomerStatementPdf(statementBenchPayload(),
                                                           QStringLiteral("20.03.2026 09:30"));
        benchmark::DoNotOptimize(bytes.size());
        state.counters["bytes"] = static_cast<double>(bytes.size());
    }
}
BENCHMARK(BM_StatementPdf)->Unit(benchmark::kMillisecond);

void BM_StatementPdf_Baseline(benchmark::State &state)
{
    // The lines are computed before the loop, so the baseline times the drawing and the PDF
    // writing alone.
    const QList<StatementLine> lines = customerStatementLines(statementBenchPayload());
    for (auto _ : state) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        {
            // The painter is declared after the writer and so is destroyed first; both are gone at
            // the end of this scope, and the PDF is complete before its size is read.
            QPdfWriter writer(&buffer);
            // At 72 dots per inch one unit is one point, so the margins of 56.69 are 20 mm and the
            // offsets below are points too.
            writer.setResolution(72);
            writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                             QMarginsF(56.69, 56.69, 56.69, 56.69),
                                             QPageLayout::Point));
            QPainter painter(&writer);
            QFont font(QStringLiteral("Inter"));
            font.setPointSizeF(12);
            painter.setFont(font);
            qreal y = 20;
            for (const StatementLine &line : lines) {
                // Rows start at 20 and step by 24.5, so a page takes 28 of them, the last at
                // 681.5; the next would be at 706 and opens a new page.
                if (y > 700) {
                    writer.newPage();
                    y = 20;
                }
                painter.drawText(QPointF(0, y), line.date);
                painter.drawText(QPointF(110, y), line.label);
                painter.drawText(QPointF(210, y), QString::number(line.debit, 'f', 2));
                painter.drawText(QPointF(300, y), QString::number(line.credit, 'f', 2));
                painter.drawText(QPointF(400, y), QString::number(line.balance, 'f', 2));
                y += 24.5;
            }
        }
        benchmark::DoNotOptimize(bytes.size());
    }
}
BENCHMARK(BM_StatementPdf_Baseline)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korvane

int main(int argc, char **argv)
{
    // The platform has to be chosen before the application object exists. A value already set in
    // the environment is kept; otherwise no display is needed.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
