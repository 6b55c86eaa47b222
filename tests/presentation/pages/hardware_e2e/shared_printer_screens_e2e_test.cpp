// Two workstations of one company through the device manager: A shares its receipt printer (a
// printer sink), B takes it into use in "Ortak yazıcılar" and its sale receipt prints at A.
#include "providers/shared_hardware/shared_workstation.h"

#include "presentation/pages/hardware/hardware_test_page.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/printing/printing_providers.h"
#include "support/printer_sink_process.h"
#include "support/receipt_print_support.h"
#include "support/widget_screenshot.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

class SharedPrinterScreensTest : public SharedHardwareCloudTest
{
protected:
    void SetUp() override
    {
        SharedHardwareCloudTest::SetUp();
        ASSERT_TRUE(sink.isRunning()) << sink.errorString().toStdString();
        a = std::make_unique<Workstation>(cloud.baseUrl(), token, "act-A");
        b = std::make_unique<Workstation>(cloud.baseUrl(), token, "act-B");
    }

    // The shared printers dialog opened from the title bar, once its list arrived.
    OverlayDialog *openSharedPrinters(HardwareTestPage *page)
    {
        click(page->sharedButton());
        OverlayDialog *dialog = nullptr;
        waitUntil([&] {
            for (OverlayDialog *candidate : host.findChildren<OverlayDialog *>())
                if (candidate->objectName() == QStringLiteral("shared-printers-dialog") && !candidate->isFinishing())
                    dialog = candidate;
            return dialog && dialog->findChild<QPushButton *>(QStringLiteral("shared:act-A:kasa"));
        }, 10000);
        return dialog;
    }
    static void click(QAbstractButton *button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    static QStringList labelsOf(QWidget *root)
    {
        QStringList texts;
        for (const QLabel *label : root->findChildren<QLabel *>())
            texts << label->text();
        return texts;
    }

    PrinterSinkProcess sink;
    std::unique_ptr<Workstation> a;
    std::unique_ptr<Workstation> b;
    AppNotificationHost host;
};

TEST_F(SharedPrinterScreensTest, AReceiptQueuedOnOneWorkstationPrintsOnThePrinterChosenFromTheOther)
{
    awaitTask(a->devices()->save(sinkReceiptPrinter(sink.port())));

    auto *page = new HardwareTestPage(*b->box);
    host.setChild(page);
    host.resize(1366, 768);
    host.show();
    OverlayDialog *dialog = openSharedPrinters(page);
    ASSERT_NE(dialog, nullptr);
    auto *row = dialog->findChild<QPushButton *>(QStringLiteral("shared:act-A:kasa"));
    EXPECT_TRUE(row->isEnabled());
    EXPECT_TRUE(labelsOf(row).contains(QStringLiteral("Kasa Yazıcısı")));
    EXPECT_TRUE(labelsOf(row).contains(QStringLiteral("Çevrimiçi · tcp")));
    grabToPng(&host, QSize(1366, 768), QStringLiteral("hardware_e2e_shared_printers_online"));
    click(row);
    ASSERT_TRUE(waitUntil([&] { return noticedOn(host, QStringLiteral("Kasa Yazıcısı varsayılan ortak yazıcı oldu.")); }, 10000))
            << notificationTexts(host).join(u'|').toStdString();
    const auto printing = b->box->read(printingRepositoryProvider);
    ASSERT_TRUE(printing->getRoute(PrintDocumentKind::receipt));
    EXPECT_EQ(printing->getRoute(PrintDocumentKind::receipt)->deviceId, "shared:act-A:kasa");
    ASSERT_TRUE(waitUntil([&] { return page->list() && page->list()->card(QStringLiteral("shared:act-A:kasa")); }, 10000));
    grabToPng(&host, QSize(1366, 768), QStringLiteral("hardware_e2e_shared_printer_in_use"));

    // B's sale receipt travels as a remote job; A's worker prints it and reports it printed.
    b->queueSaleReceipt(QStringLiteral("sale-e2e"), QStringLiteral("Çay 1 kg"), 42.0);
    ASSERT_TRUE(waitUntil([&] { return !jobs().isEmpty(); }, 15000));
    const QByteArray sent = QByteArray::fromBase64(jobs().first()["payload"]["bytes_base64"].get<QString>().toLatin1());
    ASSERT_FALSE(sent.isEmpty());
    awaitTask(a->box->read(sharedHardwareWorkerProvider)->processNow(), 15000);
    QByteArray expected = sent;
    expected.replace(drawerPulse(), QByteArray());
    EXPECT_EQ(sink.nextJob().toHex(' ').toStdString(), expected.toHex(' ').toStdString());
    EXPECT_EQ(jobs().first()["state"], "succeeded");

    // With A gone, its printer is still listed but cannot be chosen.
    controlCall("hardware/offline", Json { { "activation_id", "act-A" } });
    dialog = openSharedPrinters(page);
    ASSERT_NE(dialog, nullptr);
    row = dialog->findChild<QPushButton *>(QStringLiteral("shared:act-A:kasa"));
    EXPECT_FALSE(row->isEnabled());
    EXPECT_TRUE(labelsOf(row).contains(QStringLiteral("Sahip cihaz çevrimdışı")));
    grabToPng(&host, QSize(1366, 768), QStringLiteral("hardware_e2e_shared_printers_owner_offline"));
    click(dialog->findChild<QPushButton *>(QStringLiteral("Kapat")));
    EXPECT_TRUE(waitUntil([&] { return host.findChildren<OverlayDialog *>().isEmpty(); }, 5000));
}

} // namespace
} // namespace korvane::test
