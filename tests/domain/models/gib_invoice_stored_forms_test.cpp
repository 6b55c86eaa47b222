// The e-Archive invoice as it is stored and synced: what toMap writes for a filled and a default
// record, and what fromMap makes of every column of a filled row, and of every key of the
// recipient and line maps inside it, when missing, null or holding a value of each other kind,
// pinned by a golden file.

#include "domain/models/gib_invoice_record.h"

#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"
#include "support/golden_lines.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

QString gibGoldenPath()
{
    return QStringLiteral(KORVANE_TEST_SOURCE_DIR)
            + QStringLiteral("/domain/models/golden/gib_invoice_rows.txt");
}

GibInvoiceRecipient filledGibRecipient()
{
    GibInvoiceRecipient r;
    r.identifier = QStringLiteral("1234567890");
    r.titleOrName = QStringLiteral("Çınar \"Gıda\" Ltd.");
    r.taxOffice = QStringLiteral("Kadıköy");
    r.address = QStringLiteral("Moda Cd. 1\nD:2");
    r.district = QStringLiteral("Kadıköy");
    r.city = QStringLiteral("İstanbul");
    r.phone = QStringLiteral("05321112233");
    r.email = QStringLiteral("muhasebe@example.com");
    r.type = GibRecipientType::corporate;
    return r;
}

GibInvoiceItem filledGibItem()
{
    GibInvoiceItem item;
    item.name = QStringLiteral("Fındık içi 1 kg");
    item.quantity = 2.5;
    item.unit = QStringLiteral("KGM");
    item.unitPrice = 0.1;
    item.vatRate = 1;
    item.discountAmount = 0.05;
    return item;
}

GibInvoiceRecord filledGibInvoice()
{
    GibInvoiceRecord g;
    g.id = QStringLiteral("inv-1");
    g.gibUuid = QStringLiteral("ettn-1");
    g.invoiceNumber = QStringLiteral("GIB2026000000001");
    g.saleId = QStringLiteral("sale-1");
    g.customerId = QStringLiteral("c-1");
    g.recipient = filledGibRecipient();
    g.items = { filledGibItem(), GibInvoiceItem() };
    g.totalWithoutVat = 100.25;
    g.totalVat = 18.5;
    g.totalAmount = 118.75;
    g.invoiceType = GibInvoiceType::tevkifat;
    g.status = GibInvoiceStatus::signed_;
    g.note = QStringLiteral("Teşekkürler");
    g.htmlContent = QStringLiteral("<html>\"fatura\"</html>");
    g.createdAt = QDateTime(QDate(2026, 12, 15), QTime(5, 26, 48, 40));
    g.signedAt = QDateTime(QDate(2026, 12, 16), QTime(23, 59, 59, 999), Qt::UTC);
    return g;
}

template<typename Record>
QString gibReadBack(const Json &row)
{
    try {
        return QString::fromStdString(Record::fromMap(row).toMap().dump());
    } catch (const AppError &e) {
        return QStringLiteral("AppError: ") + e.message();
    }
}

const char *const kGibColumnValues[] = {
    "null",
    "0",
    "1",
    "2.5",
    "\"x\"",
    "\"{}\"",
    "\"[]\"",
    "\"SATIS\"",
    "\"signed\"",
    "\"corporate\"",
    "\"2026-01-02T03:04:05Z\"",
    "true",
    "{}",
    "[]",
};

class GibInvoiceStoredFormsTest : public ::testing::Test
{
protected:
    std::shared_ptr<ManualClock> clock
            = std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 15), QTime(8, 0)));
    ScopedClock scope { clock };
};

TEST_F(GibInvoiceStoredFormsTest, RowsWrittenAndReadMatchTheGoldenFile)
{
    QStringList lines;
    const Json filled = filledGibInvoice().toMap();
    lines << QStringLiteral("invoice.filled\t") + QString::fromStdString(filled.dump());
    lines << QStringLiteral("invoice.default\t")
                    + QString::fromStdString(GibInvoiceRecord().toMap().dump());
    lines << QStringLiteral("invoice.filled_reread\t") + gibReadBack<GibInvoiceRecord>(filled);
    lines << QStringLiteral("invoice.not_a_map\t") + gibReadBack<GibInvoiceRecord>(Json::array());
    test::addColumnSweepLines(lines,
                              QStringLiteral("invoice"),
                              filled,
                              kGibColumnValues,
                              &gibReadBack<GibInvoiceRecord>);
    lines << QStringLiteral("recipient.not_a_map\t")
                    + gibReadBack<GibInvoiceRecipient>(Json::array());
    test::addColumnSweepLines(lines,
                              QStringLiteral("recipient"),
                              filledGibRecipient().toMap(),
                              kGibColumnValues,
                              &gibReadBack<GibInvoiceRecipient>);
    lines << QStringLiteral("item.not_a_map\t") + gibReadBack<GibInvoiceItem>(Json::array());
    test::addColumnSweepLines(lines,
                              QStringLiteral("item"),
                              filledGibItem().toMap(),
                              kGibColumnValues,
                              &gibReadBack<GibInvoiceItem>);
    test::expectGoldenLines(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'), gibGoldenPath());
}

} // namespace
} // namespace korvane
