#include "config/theme/app_colors.h"
#include "infrastructure/database/database_fixture.h"
#include "infrastructure/notifications/sms_service.h"
#include "infrastructure/report_service/xlsx_sheet_reader.h"
#include "platform/async/completer.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/shell/recording_file_sharer.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/bottom_sheet.h"
#include "presentation/widgets/export_bottom_sheet.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/notifications/notification_providers.h"
#include "providers/reports/report_providers.h"
#include "providers/settings/settings_providers.h"
#include "support/await_task.h"
#include "support/test_support.h"
#include "support/widget_screenshot.h"

#include <QFileInfo>
#include <QLabel>
#include <QAbstractButton>
#include <QPushButton>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// A share step that answers only when the test says so, to look at the sheet while it waits.
class HeldFileSharer final : public FileSharer
{
public:
    QCoro::Task<ShareResult> shareFile(QString path, QString, QString) override
    {
        paths << path;
        auto answer = released.future();
        co_return co_await std::move(answer);
    }
    QCoro::Task<ShareResult> shareText(QString, QString) override { co_return ShareResult::Done; }
    QStringList paths;
    Completer<ShareResult> released;
};

class ExportBottomSheetTest : public test::LegacyDatabaseTest
{
protected:
    void SetUp() override
    {
        LegacyDatabaseTest::SetUp();
        customer.id = QStringLiteral("cust-1");
        customer.name = QStringLiteral("Ayşe Işık");
        customer.phone = QStringLiteral("05321234567");
        customer.balance = -250.5;
        movements = { ledger("sale", 300, 49.5, 250.5, 1) };
        screen.resize(1366, 768);
        notifications = std::make_unique<AppNotificationHost>();
    }

    void TearDown() override
    {
        if (auto *sheet = screen.findChild<BottomSheet *>())
            sheet->reject();
        if (pending)
            test::awaitTask(std::move(*pending), 10000);
        box.reset();
        notifications.reset();
        LegacyDatabaseTest::TearDown();
    }

    static FinancialTransactionEntity ledger(const char *type, double amount, double paid,
                                             double debt, int day)
    {
        FinancialTransactionEntity m;
        m.type = QString::fromLatin1(type);
        m.amount = amount;
        m.paidAmount = paid;
        m.debtAmount = debt;
        m.createdAt = QDateTime(QDate(2026, 3, day), QTime(11, 15));
        return m;
    }

    void build(std::shared_ptr<FileSharer> withSharer = nullptr, bool withSettings = true)
    {
        box = std::make_unique<Container>(std::vector<ProviderOverride> {
                ownDatabase(),
                fileSharerProvider.overrideWithValue(withSharer ? withSharer : sharer),
                smsServiceProvider.overrideWithValue(std::make_shared<SmsService>(
                        std::nullopt, nullptr, nullptr, nullptr, &prefs)),
        });
        auto settings = box->read(settingsRepositoryProvider)->getSettings();
        settings.businessName = QStringLiteral("Yıldız Market");
        settings.currency = QStringLiteral("TL");
        box->read(settingsRepositoryProvider)->updateSettings(settings);
        const auto notifier = box->read(settingsNotifierProvider);
        ASSERT_TRUE(test::waitUntil([&] { return bool(notifier->state().valueOrNull()); }, 10000));
        if (!withSettings)
            notifier->setState(AsyncValue<Settings>::loading());
    }

    ExportBottomSheet *open()
    {
        pending = std::make_unique<QCoro::Task<>>(
                ExportBottomSheet::show(&screen, *box, customer, movements));
        screen.show();
        test::processEvents();
        return screen.findChild<ExportBottomSheet *>();
    }

    void tap(ExportBottomSheet *sheet, const char *action)
    {
        auto *button = qobject_cast<QAbstractButton *>(sheet->option(QString::fromLatin1(action)));
        ASSERT_NE(button, nullptr);
        button->click();
    }

    bool sheetOpen() { return screen.findChild<ExportBottomSheet *>() != nullptr; }
    QString notice()
    {
        const auto shown = AppNotificationHost::mounted() ? AppNotificationHost::mounted()->shown()
                                                          : std::nullopt;
        return shown ? shown->text : QString();
    }

    test::ScopedKorvaneHome home;
    QWidget screen;
    std::unique_ptr<AppNotificationHost> notifications;
    std::unique_ptr<Container> box;
    std::unique_ptr<QCoro::Task<>> pending;
    InMemoryPreferences prefs;
    std::shared_ptr<RecordingFileSharer> sharer = std::make_shared<RecordingFileSharer>();
    CustomerEntity customer;
    QList<FinancialTransactionEntity> movements;
};

TEST_F(ExportBottomSheetTest, ShowsTheFiveOptionsAndWithoutAPhoneDisablesTheMessagingOnes)
{
    build();
    ExportBottomSheet *sheet = open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->summaryLine(), QStringLiteral("1 hareket — Bakiye: ₺250.50"));
    for (const char *id : { "whatsapp_pdf", "pdf", "excel", "sms", "share_pdf" })
        EXPECT_TRUE(sheet->option(QString::fromLatin1(id))->isEnabled()) << id;
    test::grabToPng(&screen, { 1366, 768 }, QStringLiteral("export_sheet_1366"));
    test::grabToPng(&screen, { 800, 600 }, QStringLiteral("export_sheet_800"));
    sheet->window()->findChild<BottomSheet *>()->reject();
    test::awaitTask(std::move(*pending));
    pending.reset();

    customer.phone.clear();
    sheet = open();
    for (const char *id : { "whatsapp_pdf", "sms" }) {
        QWidget *option = sheet->option(QString::fromLatin1(id));
        EXPECT_FALSE(option->isEnabled()) << id;
        EXPECT_EQ(option->findChild<QLabel *>(QStringLiteral("subtitle"))->property("fullText").toString(),
                  QStringLiteral("Telefon numarası kayıtlı değil"));
    }
    test::grabToPng(&screen, { 800, 600 }, QStringLiteral("export_sheet_no_phone"));
    tap(sheet, "excel");
    ASSERT_TRUE(test::waitUntil([&] { return bool(!sheetOpen()); }, 20000));
    ASSERT_EQ(sharer->shares().size(), 1);
    const auto share = sharer->shares().first();
    EXPECT_EQ(share.subject, QStringLiteral("Cari Hesap Ekstresi — Ayşe Işık"));
    const auto workbook = test::readXlsxSheet(share.path);
    EXPECT_EQ(workbook.texts(6).value(2), QStringLiteral("Borc (TL)"));
    EXPECT_EQ(workbook.texts(7).value(5), QStringLiteral("Borclu"));
}

TEST_F(ExportBottomSheetTest, WhileAnActionRunsEveryOptionIsDisabledAndOnlyItSpins)
{
    auto held = std::make_shared<HeldFileSharer>();
    build(held);
    ExportBottomSheet *sheet = open();
    tap(sheet, "pdf");
    ASSERT_TRUE(test::waitUntil([&] { return bool(!held->paths.isEmpty()); }, 20000));
    EXPECT_TRUE(sheet->isBusy());
    EXPECT_EQ(sheet->runningAction(), QStringLiteral("pdf"));
    for (const char *id : { "whatsapp_pdf", "pdf", "excel", "sms", "share_pdf" }) {
        QWidget *option = sheet->option(QString::fromLatin1(id));
        EXPECT_FALSE(option->isEnabled()) << id;
        EXPECT_EQ(option->findChild<QWidget *>(QStringLiteral("spinner"))->isVisible(),
                  QByteArray(id) == "pdf")
                << id;
    }
    test::grabToPng(&screen, { 1366, 768 }, QStringLiteral("export_sheet_running"));
    EXPECT_TRUE(QFileInfo(held->paths.first()).fileName().startsWith(QStringLiteral("korvane_ekstre_Ayşe_Işık_")));
    held->released.complete(ShareResult::Done);
    ASSERT_TRUE(test::waitUntil([&] { return bool(!sheetOpen()); }, 20000));
}

TEST_F(ExportBottomSheetTest, WhatsAppAsksFirstAndADeclineKeepsTheSheetOpenAndIdle)
{
    build(nullptr, false); // settings not loaded yet: lira sign and "İşletme"
    ExportBottomSheet *sheet = open();
    tap(sheet, "whatsapp_pdf");
    OverlayDialog *dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return bool((dialog = screen.findChild<OverlayDialog *>(
                                      QStringLiteral("whatsappStatementOverlay")))); }, 20000));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("recipient"))->text(),
              QStringLiteral("Alıcı: 05321234567"));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("balance"))->text(),
              QStringLiteral("Güncel Bakiye: ₺250.50"));
    test::grabToPng(&screen, { 800, 600 }, QStringLiteral("export_whatsapp_dialog"));
    dialog->findChild<QPushButton *>(QStringLiteral("cancel"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return bool(!sheet->isBusy()); }, 20000));
    EXPECT_TRUE(sheetOpen());
    EXPECT_TRUE(sharer->shares().isEmpty());

    tap(sheet, "whatsapp_pdf");
    ASSERT_TRUE(test::waitUntil([&] { return bool((dialog = screen.findChild<OverlayDialog *>(
                                      QStringLiteral("whatsappStatementOverlay")))); }, 20000));
    dialog->findChild<QPushButton *>(QStringLiteral("send"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return bool(!sheetOpen()); }, 20000));
    ASSERT_EQ(sharer->shares().size(), 1);
    EXPECT_TRUE(sharer->shares().first().path.endsWith(QStringLiteral(".pdf")));
    EXPECT_EQ(sharer->shares().first().text,
              QStringLiteral("Sayın Ayşe Işık, güncel cari hesap ekstreniz ekte yer almaktadır. — İşletme"));
    EXPECT_TRUE(test::waitUntil([&] { return notice() == QStringLiteral("✅ PDF Cari Hesap Ekstresi paylaşıma hazırlandı."); }, 5000)) << notice().toStdString();
}

TEST_F(ExportBottomSheetTest, SmsQueuesTheBalanceTextAndSharingFailuresKeepTheSheetOpen)
{
    build();
    ExportBottomSheet *sheet = open();
    tap(sheet, "sms");
    ASSERT_TRUE(test::waitUntil([&] { return bool(!sheetOpen()); }, 20000));
    const QStringList queued = prefs.getStringList(QStringLiteral("korvane_sms_queue")).value_or(QStringList());
    ASSERT_EQ(queued.size(), 1);
    EXPECT_TRUE(queued.first().contains(QStringLiteral("Ayşe Işık, mevcut bakiyeniz: ₺250.50 borçludur.")))
            << queued.first().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return notice() == QStringLiteral("SMS kuyruğa alındı: 05321234567"); }, 5000)) << notice().toStdString();
    test::awaitTask(std::move(*pending));
    pending.reset();

    sharer->failWith(QStringLiteral("paylaşım penceresi açılamadı"));
    sheet = open();
    tap(sheet, "share_pdf");
    ASSERT_TRUE(test::waitUntil([&] { return bool(!sheet->isBusy()); }, 20000));
    EXPECT_TRUE(sheetOpen());
    EXPECT_EQ(sharer->shares().last().text, QStringLiteral("Ayşe Işık cari hesap ekstresi ekte."));
    EXPECT_TRUE(test::waitUntil([&] { return notice() == QStringLiteral("Paylaşım başarısız: paylaşım penceresi açılamadı"); }, 5000)) << notice().toStdString();
    EXPECT_EQ(AppNotificationHost::mounted()->shown()->backgroundColor, AppColors::error);
}

TEST_F(ExportBottomSheetTest, BalanceTextSaysCreditForZeroAndAbove)
{
    customer.balance = 0;
    build();
    ExportBottomSheet *sheet = open();
    EXPECT_EQ(sheet->summaryLine(), QStringLiteral("1 hareket — Bakiye: ₺0.00"));
    tap(sheet, "sms");
    ASSERT_TRUE(test::waitUntil([&] { return bool(!sheetOpen()); }, 20000));
    EXPECT_TRUE(prefs.getStringList(QStringLiteral("korvane_sms_queue"))->first().contains(
            QStringLiteral("₺0.00 alacaklıdır.")));
}

} // namespace
} // namespace korvane
