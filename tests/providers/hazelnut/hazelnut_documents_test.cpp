#include "infrastructure/hazelnut/hazelnut_receipt_service.h"
#include "infrastructure/printing/direct/printer_hazelnut_ops.h"
#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"
#include "support/test_support.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Printable ASCII as it is, every other byte (and "<") as <HH>, a line break after each line
// feed: a golden shows the document's lines and commands and loses nothing.
QString hazelnutTranscript(const QByteArray &bytes)
{
    QString out;
    for (const char byte : bytes) {
        const auto b = uchar(byte);
        if (b >= 0x20 && b < 0x7f && b != '<')
            out += QChar(b);
        else
            out += QStringLiteral("<%1>").arg(b, 2, 16, QLatin1Char('0')).toUpper();
        if (b == '\n')
            out += u'\n';
    }
    return out;
}

// Compares with goldens/<name>.txt beside this file; KORVANE_UPDATE_GOLDENS=1 rewrites it (and
// fails, so a rewrite never passes).
void expectHazelnutGolden(const QString &name, const QString &text)
{
    const QString path = QStringLiteral(KORVANE_TEST_SOURCE_DIR "/providers/hazelnut/goldens/") + name
            + QStringLiteral(".txt");
    if (qEnvironmentVariableIntValue("KORVANE_UPDATE_GOLDENS") == 1) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        FAIL() << "golden rewritten: " << path.toStdString();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(text, QString::fromUtf8(file.readAll())) << name.toStdString();
}

class HazelnutDocumentsTest : public ::testing::Test
{
protected:
    HazelnutDocumentsTest()
    {
        escrow.id = "3f2a9c1e-0000-4000-8000-000000000001";
        escrow.customerId = "c1";
        escrow.warehouseId = "wh-main";
        escrow.warehouseName = "Ana Depo (Silo 1)";
        escrow.receiptNo = "EM-40000123";
        escrow.grossKg = 1020;
        escrow.sackCount = 20;
        escrow.tareKg = 20;
        escrow.netKg = 1000;
        escrow.rendiment = 52.5;
        escrow.remainingKg = 1000;
        escrow.notes = " kuru ";
        escrow.createdAt = QDateTime(QDate(2026, 9, 1), QTime(8, 15));
        cut.id = "9b1d0000-0000-4000-8000-000000000002";
        cut.escrowId = escrow.id;
        cut.customerId = "c1";
        cut.cutKg = 100;
        cut.rendiment = 52.5;
        cut.basePrice50 = 100;
        cut.effectivePrice = 105;
        cut.totalAmount = 10500;
        cut.settlementType = HazelnutSettlement::offsetDebt;
        cut.createdAt = QDateTime(QDate(2026, 9, 2), QTime(10, 0));
        customer.id = "c1";
        customer.name = "ALİ YILMAZ";
        customer.phone = " 05321234567 ";
        customer.balance = -250;
    }

    Settings printer(Settings::Changes changes = {}) const
    {
        Settings base(QStringLiteral("Korvane Fındık"), QStringLiteral("0454 111 22 33"),
                      QStringLiteral("Çarşı Mah. Giresun"));
        base = base.copyWith({ .businessTaxId = QStringLiteral("1234567890"),
                               .printerIp = QStringLiteral("127.0.0.1"),
                               .printLogo = false });
        return base.copyWith(changes);
    }

    std::shared_ptr<ManualClock> m_clock
            = std::make_shared<ManualClock>(QDateTime(QDate(2026, 9, 3), QTime(9, 30)));
    ScopedClock m_scoped { m_clock };
    CustomerHazelnutEscrowEntity escrow;
    HazelnutPriceCutEntity cut;
    CustomerEntity customer;
};

TEST_F(HazelnutDocumentsTest, ReceiptsMatchTheirGoldens)
{
    CustomerHazelnutEscrowEntity bare = escrow;
    bare.receiptNo.reset();
    bare.warehouseName.reset();
    bare.notes.reset();
    CustomerEntity settled = customer;
    settled.balance = 0.005;
    HazelnutPriceCutEntity noted = cut;
    noted.notes = "  peşin  ";
    noted.settlementType = "BARTER";
    noted.totalAmount = 0.01;

    struct
    {
        const char *name;
        QCoro::Task<QByteArray> bytes;
    } cases[] = {
        { "escrow_80mm", PrinterHazelnutOps::escrowReceiptBytes(escrow, customer, printer(), 1500) },
        // "large" on 80 mm gives 24 columns; no feed lines below 0; no QR; a total of 0.01 kg is
        // left out; a batch without receipt number prints "EM-" and its id.
        { "escrow_large_no_qr",
          PrinterHazelnutOps::escrowReceiptBytes(
                  bare, customer,
                  printer({ .printQRCode = false, .receiptTextSize = QStringLiteral("large"),
                            .receiptFeedLines = -3 }),
                  0.01) },
        { "price_cut_debt_58mm",
          PrinterHazelnutOps::priceCutReceiptBytes(
                  cut, escrow, customer, printer({ .paperWidth = 58, .receiptFeedLines = 12 }), 900) },
        { "price_cut_settled_unknown_kind",
          PrinterHazelnutOps::priceCutReceiptBytes(noted, bare, settled,
                                                   printer({ .receiptFont = QStringLiteral("b"),
                                                             .autoCutReceipt = false }),
                                                   0) },
        { "advance_cash",
          PrinterHazelnutOps::advanceReceiptBytes(1500, customer, QString(" ilk ödeme "),
                                                  "cash", std::nullopt, 2500, printer()) },
        { "advance_bank_season",
          PrinterHazelnutOps::advanceReceiptBytes(std::nullopt, customer, std::nullopt, "bank",
                                                  QString("2026 Sezonu"), 0.01, printer()) },
    };
    for (auto &c : cases)
        expectHazelnutGolden(QString::fromLatin1(c.name),
                             hazelnutTranscript(QCoro::waitFor(std::move(c.bytes))));

    expectHazelnutGolden(QStringLiteral("sack_tickets_no_receipt"),
                         hazelnutTranscript(PrinterHazelnutOps::sackTicketBytes(
                                 bare, customer, printer({ .paperWidth = 58 }), 2)));
}

TEST_F(HazelnutDocumentsTest, TheBusinessNameIsPrintedUnderTheLogo)
{
    test::TempDir dir;
    QImage logo(64, 16, QImage::Format_RGB32);
    logo.fill(Qt::black);
    const QString path = dir.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(logo.save(path));
    auto task = PrinterHazelnutOps::escrowReceiptBytes(
            escrow, customer, printer({ .businessLogo = path, .printLogo = true }), 0);
    const QString text = hazelnutTranscript(QCoro::waitFor(task));
    EXPECT_TRUE(text.contains(QStringLiteral("<1D>v0"))) << "a raster was printed";
    // A shop without a logo of its own gets the program's, which names nobody.
    EXPECT_GT(text.indexOf(QStringLiteral("Korvane F")), text.indexOf(QStringLiteral("<1D>v0")));
    EXPECT_TRUE(text.contains(QStringLiteral("Vergi No: 1234567890")));
}

TEST_F(HazelnutDocumentsTest, NoReceiptPrinterIsRefusedBeforeAnyByte)
{
    // Awaited inside a coroutine: the refusal comes before the first suspension.
    const auto refusal = [](CustomerHazelnutEscrowEntity escrow,
                            CustomerEntity customer) -> QCoro::Task<QString> {
        try {
            auto task = PrinterHazelnutOps::escrowReceiptBytes(
                    escrow, customer, Settings(QStringLiteral("X"), QString(), QString()), 0);
            co_await task;
        } catch (const StateError &e) {
            co_return e.message();
        }
        co_return QString();
    };
    EXPECT_EQ(QCoro::waitFor(refusal(escrow, customer)), "Fiş yazıcısı tanımlı değil.");
}

TEST_F(HazelnutDocumentsTest, WhatsAppTextsMatchTheirGoldens)
{
    CustomerHazelnutEscrowEntity bare = escrow;
    bare.receiptNo = "   ";
    bare.warehouseName.reset();
    CustomerEntity settled = customer;
    settled.balance = 0.01;
    CustomerEntity debtor = customer;
    debtor.balance = -1250.5;
    HazelnutPriceCutEntity other = cut;
    other.settlementType = "BARTER";
    other.notes = " not ";
    QString texts;
    const QString separator = QStringLiteral("\n=====\n");
    texts += HazelnutReceiptService::formatEscrowWhatsAppMessage("Korvane Fındık", customer, escrow,
                                                                 1500)
            + separator
            + HazelnutReceiptService::formatEscrowWhatsAppMessage("", customer, bare, 0.01)
            + separator
            + HazelnutReceiptService::formatPriceCutWhatsAppMessage("Korvane Fındık", debtor, escrow,
                                                                    cut, 900)
            + separator
            + HazelnutReceiptService::formatPriceCutWhatsAppMessage("Korvane Fındık", settled, bare,
                                                                    other, 0)
            + separator
            + HazelnutReceiptService::formatAdvanceWhatsAppMessage("Korvane Fındık", 1500.5, customer,
                                                                   QString(" ilk "), "cash",
                                                                   std::nullopt, 2500)
            + separator
            + HazelnutReceiptService::formatAdvanceWhatsAppMessage("Korvane Fındık", 0, customer,
                                                                   std::nullopt, "bank",
                                                                   QString("2026 Sezonu"), 10);
    expectHazelnutGolden(QStringLiteral("whatsapp_texts"), texts);
    EXPECT_TRUE(texts.contains(QStringLiteral("*EM-3F2A9C1E* fiş numarası")));
    EXPECT_TRUE(texts.contains(QStringLiteral("💰 *Güncel Kalan Borç:* ₺1.250,5\n")));
    EXPECT_TRUE(texts.contains(QStringLiteral("💰 *Cari Bakiye:* 0,00 ₺\n")));
    EXPECT_TRUE(texts.contains(QStringLiteral("*2026 Hasat Dönemi* fındığı")));
}

} // namespace
} // namespace korvane
