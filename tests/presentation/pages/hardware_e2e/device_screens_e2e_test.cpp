#include "presentation/pages/hardware_manager/device_screens_fixture.h"

#include "domain/scale_adapters/scale_sim_process.h"
#include "presentation/pages/hardware/device_editor.h"
#include "presentation/widgets/overlay_dialog.h"
#include "presentation/widgets/scanner_stream_publisher.h"
#include "providers/hardware/scale_providers.h"
#include "providers/hardware/scanner_providers.h"
#include "support/printer_sink_process.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

class DeviceScreensEndToEndTest : public DeviceScreensTest
{
protected:
    // The editor the page opened for a new device.
    DeviceEditor *addDevice(HardwareTestPage *page)
    {
        click(page->addButton());
        auto *dialog = overlay<OverlayDialog>(QStringLiteral("hardware-editor-overlay"));
        return dialog ? dialog->findChild<DeviceEditor *>() : nullptr;
    }
    static void choose(DeviceEditor *editor, const QString &card)
    {
        click(editor->findChild<QAbstractButton *>(QStringLiteral("choice:") + card));
    }
    // The question that follows a delivered test print. The sink is read only after it: reading
    // blocks, and the print runtime sends on this thread.
    ConfirmDialog *testPrintQuestion()
    {
        ConfirmDialog *found = nullptr;
        waitUntil([&] {
            for (ConfirmDialog *candidate : host.findChildren<ConfirmDialog *>())
                if (candidate->objectName() == QStringLiteral("confirm-test-print") && !candidate->isFinishing())
                    found = candidate;
            return found != nullptr;
        }, 40000);
        return found;
    }
    // The next job with bytes: the connection checks reach the sink as empty jobs.
    static QByteArray printedJob(PrinterSinkProcess &sink)
    {
        for (int i = 0; i < 5; ++i) {
            const QByteArray job = sink.nextJob(15000);
            if (!job.isEmpty())
                return job;
        }
        return {};
    }
    static QAbstractButton *current(DeviceEditor *editor, const QString &name)
    {
        for (QAbstractButton *button : editor->findChildren<QAbstractButton *>(name))
            if (button->isVisibleTo(editor))
                return button;
        return nullptr;
    }
};

TEST_F(DeviceScreensEndToEndTest, ANetworkPrinterIsFoundTestedSavedAndPrintsItsSampleOnceConfirmed)
{
    // A raw printer on a loopback address of its own, on the receipt printers' port; the search
    // is given the loopback network as the workstation's only one.
    const QString address = QStringLiteral("127.0.0.%1").arg(QRandomGenerator::global()->bounded(2, 254));
    PrinterSinkProcess sink({ QStringLiteral("--address"), address, QStringLiteral("--port"), QStringLiteral("9100") });
    ASSERT_TRUE(sink.isRunning()) << sink.errorString().toStdString();
    DeviceDiscovery::Options options;
    options.subnets = [] { return QStringList { QStringLiteral("127.0.0") }; };
    discover(options);

    HardwareTestPage *page = openPage();
    DeviceEditor *editor = addDevice(page);
    ASSERT_NE(editor, nullptr);
    choose(editor, QStringLiteral("Fiş yazıcısı"));
    click(editor->mainButton());
    choose(editor, QStringLiteral("TCP / Ağ"));
    click(editor->mainButton());
    click(current(editor, QStringLiteral("find:Aynı ağdaki yazıcıları bul")));
    ASSERT_TRUE(waitUntil([&] { return !editor->isScanningNetwork(); }, 20000));
    const QString candidate = QStringLiteral("candidate:Yazıcı adayı ") + address + QStringLiteral(":9100");
    ASSERT_NE(current(editor, candidate), nullptr) << editor->error().value_or(QString()).toStdString();
    grabToPng(&host, QSize(1366, 768), QStringLiteral("hardware_e2e_network_found"));
    click(current(editor, candidate));
    EXPECT_EQ(editor->draft().host, address);

    click(editor->testButton());
    ASSERT_TRUE(waitUntil([&] { return !editor->isBusy() && editor->lastTest().has_value(); }, 10000));
    ASSERT_TRUE(editor->lastTest()->success) << editor->error().value_or(QString()).toStdString();
    click(editor->mainButton());
    ASSERT_TRUE(waitUntil([&] { return host.findChildren<OverlayDialog *>().isEmpty(); }, 10000));

    ASSERT_TRUE(waitUntil([&] { return page->list() && page->list()->cards().size() == 1; }, 10000));
    DeviceCard *card = page->list()->cards().first();
    const QString id = card->device().id;
    ASSERT_NE(card->findChild<QLabel *>(QStringLiteral("active-kinds")), nullptr);
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("active-kinds"))->text(), QStringLiteral("Fiş"));
    // The draft's passed test carried into the saved printer.
    EXPECT_TRUE(listedDevice(id).lastTestedAt.has_value());
    grabToPng(&host, QSize(1366, 768), QStringLiteral("hardware_e2e_saved"));

    // The sample goes to the printer; only the user's word makes the printer ready.
    click(card->actionButton(QStringLiteral("Test Et")));
    ConfirmDialog *ask = testPrintQuestion();
    ASSERT_NE(ask, nullptr) << notices().join(u'|').toStdString();
    const QByteArray sample = printedJob(sink);
    ASSERT_FALSE(sample.isEmpty());
    QTemporaryDir folder;
    QFile job(folder.filePath(QStringLiteral("sample.bin")));
    ASSERT_TRUE(job.open(QIODevice::WriteOnly));
    job.write(sample);
    job.close();
    EXPECT_FALSE(PrinterSinkProcess::decode(job.fileName(),
                                            QDir(screenshotDir()).filePath(QStringLiteral("hardware_e2e_sample_receipt.png")))
                         .isEmpty());
    EXPECT_EQ(ask->confirmButton()->text(), QStringLiteral("Doğrula"));
    EXPECT_EQ(ask->cancelButton()->text(), QStringLiteral("Vazgeç"));
    grabToPng(&host, QSize(1366, 768), QStringLiteral("hardware_e2e_confirm_test_print"));
    EXPECT_NE(listedDevice(id).status, HardwareDeviceStatus::ready);
    click(ask->cancelButton());
    EXPECT_TRUE(waitUntil([&] { return notices().join(u'|').contains(QStringLiteral(" bağlantısı başarılı (")); }, 10000));
    EXPECT_NE(listedDevice(id).status, HardwareDeviceStatus::ready);

    click(page->list()->card(id)->actionButton(QStringLiteral("Test Et")));
    ask = testPrintQuestion();
    ASSERT_NE(ask, nullptr);
    ASSERT_FALSE(printedJob(sink).isEmpty());
    click(ask->confirmButton());
    EXPECT_TRUE(waitUntil([&] {
        box->invalidate(hardwareDevicesProvider);
        awaitTask(devices()->loaded());
        return listedDevice(id).status == HardwareDeviceStatus::ready;
    }, 10000));
}

TEST_F(DeviceScreensEndToEndTest, AScaleFoundOnItsComPortIsSavedAndWeighs)
{
    if (!PtyPair::socatAvailable())
        GTEST_SKIP() << "socat is not installed; the serial scale needs a socat pty pair";
    PtyPair pty;
    ASSERT_TRUE(pty.isReady());
    DeviceDiscovery::Options options;
    const QString port = pty.scalePath();
    options.serialPortNames = [port] { return QStringList { port }; };
    discover(options);

    HardwareTestPage *page = openPage();
    DeviceEditor *editor = addDevice(page);
    ASSERT_NE(editor, nullptr);
    choose(editor, QStringLiteral("Terazi"));
    click(editor->mainButton());
    EXPECT_EQ(editor->draft().connection, HardwareConnectionType::serial);
    click(editor->mainButton());
    click(current(editor, QStringLiteral("find:USB / COM aygıtlarını bul")));
    ASSERT_TRUE(waitUntil([&] { return editor->draft().serialPort == port; }, 10000));
    EXPECT_NE(current(editor, QStringLiteral("candidate:") + port), nullptr);
    grabToPng(&host, QSize(1366, 768), QStringLiteral("hardware_e2e_com_found"));
    click(editor->mainButton());
    ASSERT_TRUE(waitUntil([&] { return host.findChildren<OverlayDialog *>().isEmpty(); }, 10000));
    ASSERT_EQ(listed().size(), 1);
    EXPECT_EQ(listed().first().configuration["serialPort"].get<QString>(), port);

    // The saved scale is the one the sale screens weigh with.
    ASSERT_TRUE(waitUntil([&] { return box->read(scaleHardwareProvider)->state().connected; }, 10000))
            << exceptionMessage(box->read(scaleHardwareProvider)->state().error).toStdString();
    ScaleSimProcess sim(QStringLiteral("serial"), QStringLiteral("line ST,GS,+001.250kg\nawait\n"),
                        { QStringLiteral("--device"), pty.simulatorPath() });
    ASSERT_TRUE(waitUntil([&] {
        const auto &state = box->read(scaleHardwareProvider)->state();
        return state.reading.has_value() && state.reading->grams == 1250;
    }, 10000)) << exceptionMessage(box->read(scaleHardwareProvider)->state().error).toStdString();
}

TEST_F(DeviceScreensEndToEndTest, AScannerTestPassesOnAScanTypedIntoTheWindow)
{
    store(device("okuyucu", HardwareDeviceType::barcodeScanner, HardwareConnectionType::keyboard));
    HardwareTestPage *page = openPage();
    new ScannerStreamPublisher(&host, box->read(scannerServiceProvider));
    ASSERT_TRUE(waitUntil([&] { return page->list() && page->list()->card(QStringLiteral("okuyucu")); }, 10000));
    click(page->list()->card(QStringLiteral("okuyucu"))->actionButton(QStringLiteral("Test Et")));

    // The wedge types the code and Enter within milliseconds; it is typed again until the
    // check, which starts listening once the scanner is marked under test, hears it.
    const auto scan = [&] {
        for (const QChar c : QStringLiteral("8690000000012\r")) {
            const int key = c == u'\r' ? int(Qt::Key_Return) : int(Qt::Key_0) + c.digitValue();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(host.windowHandle(), &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(host.windowHandle(), &release);
        }
    };
    EXPECT_TRUE(waitUntil([&] {
        scan();
        return notices().join(u'|').contains(QStringLiteral("okuyucu bağlantısı başarılı ("));
    }, 10000)) << notices().join(u'|').toStdString();
    const HardwareDevice tested = listedDevice(QStringLiteral("okuyucu"));
    EXPECT_EQ(tested.status, HardwareDeviceStatus::ready);
    EXPECT_EQ(tested.lastMessage, QStringLiteral("Barkod okundu: 8690000000012"));
}

} // namespace
} // namespace korvane::test
