#include "presentation/pages/hardware_manager/device_screens_fixture.h"

#include "infrastructure/printing/direct/native_printer_bridge.h"
#include "platform/shell/recording_system_shell.h"
#include "platform/spooler/fake_print_spooler.h"
#include "presentation/pages/hardware/device_editor.h"
#include "presentation/pages/hardware/device_editor_layouts.h"
#include "presentation/pages/hardware/device_labels.h"
#include "presentation/pages/hardware/device_manager_cards.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

using Type = HardwareDeviceType;
using Conn = HardwareConnectionType;

class DeviceEditorTest : public DeviceScreensTest
{
protected:
    DeviceEditor *openEditor(std::optional<HardwareDevice> device = std::nullopt, int width = 760, int height = 860)
    {
        auto *editor = new DeviceEditor(*box, std::move(device), true);
        host.setChild(editor);
        host.resize(width, height);
        host.show();
        QCoreApplication::processEvents();
        return editor;
    }
    // Adds a device of `type` on `connection` up to its details step.
    DeviceEditor *addUpToDetails(Type type, Conn connection)
    {
        DeviceEditor *editor = openEditor();
        editor->chooseType(type);
        editor->continueStep();
        editor->selectConnection(connection);
        editor->continueStep();
        return editor;
    }
    static QString errorText(DeviceEditor *editor)
    {
        auto *box = editor->findChild<InlineError *>();
        return box && box->isVisibleTo(editor) ? box->text() : QString();
    }
    static QAbstractButton *findButton(DeviceEditor *editor, const QString &idle)
    {
        return editor->findChild<QAbstractButton *>(QStringLiteral("find:") + idle);
    }
    static QStringList candidates(DeviceEditor *editor)
    {
        QStringList titles;
        for (QAbstractButton *button : editor->findChildren<QAbstractButton *>())
            if (button->objectName().startsWith(QStringLiteral("candidate:")) && button->isVisibleTo(editor))
                titles << button->text();
        return titles;
    }
};

TEST_F(DeviceEditorTest, ChoosingATypeResetsTheNameConnectionAndPort)
{
    DeviceEditor *editor = openEditor();
    EXPECT_EQ(editor->step(), 0);
    EXPECT_EQ(editor->findChild<QLabel *>(QStringLiteral("editor-subtitle"))->text(),
              QStringLiteral("1/3 · İşletmenize yeni bir donanım bağlayın"));
    editor->setFieldText(QStringLiteral("name"), QStringLiteral("Benim terazim"));
    click(editor->findChild<QAbstractButton *>(QStringLiteral("choice:Terazi")));
    EXPECT_EQ(editor->draft().name, QStringLiteral("Terazi"));
    EXPECT_EQ(editor->draft().connection, Conn::serial);
    EXPECT_EQ(editor->draft().port, QStringLiteral("4001"));
    EXPECT_EQ(editor->step(), 0);
    // The vendor and protocol were decided when the editor opened.
    click(editor->findChild<QAbstractButton *>(QStringLiteral("choice:Fiziksel POS")));
    EXPECT_EQ(editor->draft().vendor, QStringLiteral("generic"));
    EXPECT_EQ(editor->draft().protocol, QStringLiteral("vendor_sdk"));

    click(editor->mainButton());
    EXPECT_EQ(editor->step(), 1);
    editor->selectConnection(Conn::tcp);
    editor->continueStep();
    editor->setFieldText(QStringLiteral("host"), QStringLiteral("10.0.0.8"));
    editor->setFieldText(QStringLiteral("port"), QStringLiteral("5000"));
    click(editor->backButton());
    EXPECT_EQ(editor->step(), 1);
    // The selected card again keeps what was typed; another one and back to TCP empties it.
    click(editor->findChild<QAbstractButton *>(QStringLiteral("choice:TCP / Ağ")));
    EXPECT_EQ(editor->draft().host, QStringLiteral("10.0.0.8"));
    click(editor->findChild<QAbstractButton *>(QStringLiteral("choice:COM / USB")));
    click(editor->findChild<QAbstractButton *>(QStringLiteral("choice:TCP / Ağ")));
    EXPECT_EQ(editor->draft().host, QString());
    EXPECT_EQ(editor->draft().port, QStringLiteral("4100"));
    EXPECT_EQ(editor->backButton()->text(), QStringLiteral("Geri"));
}

TEST_F(DeviceEditorTest, EditingOpensOnTheDetailsAndGoesBackOnlyToTheConnection)
{
    HardwareDevice stored = scale("tarti", "10.0.0.5");
    stored.name = QStringLiteral("Tartı");
    DeviceEditor *editor = openEditor(stored);
    EXPECT_EQ(editor->step(), 2);
    EXPECT_EQ(editor->findChild<QLabel *>(QStringLiteral("editor-title"))->text(), QStringLiteral("Tartı"));
    EXPECT_EQ(editor->findChild<QLabel *>(QStringLiteral("editor-subtitle"))->text(),
              QStringLiteral("Aygıt ayarları · Terazi · TCP / Ağ"));
    EXPECT_EQ(editor->field(QStringLiteral("host"))->text(), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(editor->field(QStringLiteral("port"))->text(), QStringLiteral("4001"));
    EXPECT_EQ(editor->findChild<EditorProgress *>(), nullptr);
    EXPECT_EQ(editor->mainButton()->text(), QStringLiteral("Ayarları kaydet"));
    ASSERT_NE(editor->backButton(), nullptr);
    EXPECT_EQ(editor->backButton()->text(), QStringLiteral("Bağlantı seçimi"));
    click(editor->backButton());
    EXPECT_EQ(editor->step(), 1);
    EXPECT_EQ(editor->backButton(), nullptr);
}

TEST_F(DeviceEditorTest, ABrokenRuleSavesNothingAndASavedDeviceIsReady)
{
    DeviceEditor *editor = addUpToDetails(Type::scale, Conn::tcp);
    QSignalSpy finished(editor, &DeviceEditor::finished);
    editor->setFieldText(QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    editor->setFieldText(QStringLiteral("port"), QStringLiteral("70000"));
    awaitTask(editor->saveDevice());
    EXPECT_EQ(errorText(editor), QStringLiteral("Port 1-65535 arasında olmalıdır."));
    EXPECT_TRUE(listedIds().isEmpty());
    EXPECT_TRUE(finished.isEmpty());
    grabToPng(&host, QSize(760, 860), QStringLiteral("hardware_editor_invalid_port"));

    editor->setFieldText(QStringLiteral("port"), QStringLiteral("4001"));
    editor->setFieldText(QStringLiteral("name"), QStringLiteral(" Tartı "));
    click(editor->mainButton());
    ASSERT_TRUE(finished.wait(5000) || !finished.isEmpty());
    EXPECT_EQ(finished.first().first().toBool(), true);
    ASSERT_EQ(listed().size(), 1);
    const HardwareDevice saved = listed().first();
    EXPECT_TRUE(saved.id.startsWith(QStringLiteral("scale-")));
    EXPECT_EQ(saved.name, QStringLiteral("Tartı"));
    EXPECT_EQ(saved.status, HardwareDeviceStatus::ready);
    EXPECT_EQ(saved.lastMessage, QStringLiteral("Ayarlar kaydedildi; aygıt hazır."));
    EXPECT_FALSE(saved.lastTestedAt.has_value());
    EXPECT_EQ(saved.configuration["host"], "127.0.0.1");
    EXPECT_EQ(saved.configuration["port"], 4001);
}

TEST_F(DeviceEditorTest, ASharedConnectionAsksOnlyForTheSharedPrinter)
{
    DeviceEditor *editor = addUpToDetails(Type::receiptPrinter, Conn::cloud);
    EXPECT_EQ(editor->field(QStringLiteral("name")), nullptr);
    EXPECT_FALSE(showsLabel(editor, QStringLiteral("Donanım özellikleri")));
    EXPECT_EQ(editor->mainButton()->text(), QStringLiteral("Ortak yazıcıyı kullan"));
    EXPECT_EQ(editor->testButton(), nullptr);
    awaitTask(editor->saveDevice());
    EXPECT_EQ(errorText(editor), QStringLiteral("Kullanılacak ortak cihazı seçin."));

    // Without a signed-in session the cloud lists nothing.
    click(findButton(editor, QStringLiteral("Ortak cihazları bul")));
    EXPECT_TRUE(waitUntil([&] { return !editor->isLoadingShared() && editor->error().has_value(); }, 10000));
    EXPECT_EQ(errorText(editor), QStringLiteral("Başka bir açık cihaz tarafından paylaşılan fiş yazıcısı bulunamadı."));
    EXPECT_TRUE(findButton(editor, QStringLiteral("Ortak cihazları bul"))->isEnabled());
    EXPECT_TRUE(listedIds().isEmpty());
}

TEST_F(DeviceEditorTest, AScannerOnTheKeyboardHasNothingToFillButItsName)
{
    HardwareDevice scanner = device("okuyucu", Type::barcodeScanner, Conn::keyboard);
    DeviceEditor *editor = openEditor(scanner);
    EXPECT_NE(editor->field(QStringLiteral("name")), nullptr);
    EXPECT_TRUE(showsLabel(editor, QStringLiteral("Bağlantı")));
    EXPECT_TRUE(showsLabel(editor, QStringLiteral("Donanım özellikleri")));
    EXPECT_TRUE(editor->findChild<QWidget *>(QStringLiteral("connection-block"))->findChildren<QWidget *>().isEmpty());
    EXPECT_TRUE(editor->findChild<QWidget *>(QStringLiteral("type-block"))->findChildren<QWidget *>().isEmpty());
}

TEST_F(DeviceEditorTest, NetworkSearchScansTheFirstTwoNetworksOnTheTypesPort)
{
    auto asked = std::make_shared<QStringList>();
    DeviceDiscovery::Options options;
    options.subnets = [] { return QStringList { "127.0.3", "127.0.1", "127.0.2" }; };
    options.service.connect = [asked](QString address, int port, int) -> QCoro::Task<bool> {
        asked->append(address.section(QLatin1Char('.'), 0, 2) + QLatin1Char(':') + QString::number(port));
        co_return address == u"127.0.2.7" && port == 9100;
    };
    discover(options);
    DeviceEditor *editor = addUpToDetails(Type::receiptPrinter, Conn::tcp);
    EXPECT_EQ(findButton(editor, QStringLiteral("Aynı ağdaki yazıcıları bul"))->text(), QStringLiteral("Aynı ağdaki yazıcıları bul"));
    click(findButton(editor, QStringLiteral("Aynı ağdaki yazıcıları bul")));
    EXPECT_TRUE(waitUntil([&] { return !editor->isScanningNetwork(); }, 20000));
    asked->removeDuplicates();
    EXPECT_EQ(*asked, (QStringList { "127.0.1:9100", "127.0.2:9100" }));
    EXPECT_EQ(candidates(editor), QStringList { "Yazıcı adayı 127.0.2.7:9100" });
    EXPECT_EQ(errorText(editor), QString());
    click(editor->findChild<QAbstractButton *>(QStringLiteral("candidate:Yazıcı adayı 127.0.2.7:9100")));
    EXPECT_EQ(editor->draft().host, QStringLiteral("127.0.2.7"));
    EXPECT_EQ(editor->draft().port, QStringLiteral("9100"));
    grabToPng(&host, QSize(760, 860), QStringLiteral("hardware_editor_network_candidate"));
}

TEST_F(DeviceEditorTest, AnEmptySearchSaysWhatWasNotFound)
{
    DeviceDiscovery::Options options;
    options.subnets = [] { return QStringList { "127.0.4" }; };
    options.service.connect = [](QString, int, int) -> QCoro::Task<bool> { co_return false; };
    discover(options);
    const struct
    {
        Type type;
        const char *button;
        const char *message;
    } cases[] = {
        { Type::receiptPrinter, "Aynı ağdaki yazıcıları bul",
          "Aynı ağda 9100 portunu kullanan yazıcı adayı bulunamadı. Cihaz farklı VLAN üzerindeyse IP adresini manuel girin." },
        { Type::paymentTerminal, "Aynı ağdaki POS Bridge\u2019leri bul",
          "Aynı ağda 4100 portunu kullanan pos bridge adayı bulunamadı. Cihaz farklı VLAN üzerindeyse IP adresini manuel girin." },
        { Type::scale, "Aynı ağdaki terazileri bul",
          "Aynı ağda 4001 portunu kullanan terazi adayı bulunamadı. Cihaz farklı VLAN üzerindeyse IP adresini manuel girin." },
    };
    for (const auto &c : cases) {
        DeviceEditor *editor = addUpToDetails(c.type, Conn::tcp);
        click(findButton(editor, QString::fromUtf8(c.button)));
        EXPECT_TRUE(waitUntil([&] { return !editor->isScanningNetwork(); }, 20000));
        EXPECT_EQ(errorText(editor), QString::fromUtf8(c.message));
    }
}

TEST_F(DeviceEditorTest, QueuesAndNetworkCandidatesKeepEachOther)
{
    FakePrintSpooler::Script script;
    script.printers = QStringList { "Mutfak", "Kasa" };
    script.defaultPrinter = QStringLiteral("Kasa");
    DeviceDiscovery::Options options;
    options.service.bridge = std::make_shared<NativePrinterBridge>(std::make_shared<FakePrintSpooler>(script));
    options.subnets = [] { return QStringList { "127.0.5" }; };
    options.service.connect = [](QString address, int, int) -> QCoro::Task<bool> { co_return address == u"127.0.5.9"; };
    discover(options);
    DeviceEditor *editor = addUpToDetails(Type::receiptPrinter, Conn::windows);
    awaitTask(editor->discoverNetworkPrinters());
    awaitTask(editor->discoverWindowsPrinters());
    QStringList kinds;
    for (const DiscoveredPrinter &p : editor->discoveredPrinters())
        kinds << p.name;
    ASSERT_EQ(kinds.size(), 3);
    EXPECT_EQ(editor->discoveredPrinters().first().kind, DiscoveredPrinterKind::network);
    // An empty queue name takes the default queue; the name follows a queue while it is the type's label.
    EXPECT_EQ(editor->draft().printerName, QStringLiteral("Kasa"));
    EXPECT_EQ(editor->draft().name, QStringLiteral("Fiş yazıcısı"));
    EXPECT_EQ(candidates(editor), (QStringList { "Mutfak", "Kasa" }));
    click(editor->findChild<QAbstractButton *>(QStringLiteral("candidate:Mutfak")));
    EXPECT_EQ(editor->draft().printerName, QStringLiteral("Mutfak"));
    EXPECT_EQ(editor->draft().name, QStringLiteral("Mutfak"));
    editor->setFieldText(QStringLiteral("name"), QStringLiteral("Bar"));
    click(editor->findChild<QAbstractButton *>(QStringLiteral("candidate:Kasa")));
    EXPECT_EQ(editor->draft().name, QStringLiteral("Bar"));
    // A second read replaces the queues and keeps the network candidate first.
    awaitTask(editor->discoverWindowsPrinters());
    EXPECT_EQ(editor->discoveredPrinters().size(), 3);
    EXPECT_EQ(editor->discoveredPrinters().first().kind, DiscoveredPrinterKind::network);
    grabToPng(&host, QSize(760, 860), QStringLiteral("hardware_editor_windows_queues"));

    // No queue from the spooler nor from the shell's query.
    DeviceDiscovery::Options none;
    none.service.bridge = std::make_shared<NativePrinterBridge>(std::make_shared<FakePrintSpooler>(FakePrintSpooler::Script {}));
    auto shell = std::make_shared<RecordingSystemShell>();
    shell->answer(SystemShellQuery::printers, SystemShellResult { 0, QStringLiteral("[]"), QString() });
    none.service.shell = shell;
    discover(none);
    awaitTask(editor->discoverWindowsPrinters());
    EXPECT_EQ(errorText(editor),
              QStringLiteral("Windows yazıcısı bulunamadı. Yazıcı sürücüsünü ve Print Spooler hizmetini kontrol edin."));
}

TEST_F(DeviceEditorTest, AComSearchFillsAnEmptyPortAndLeavesATypedOne)
{
    auto ports = std::make_shared<QStringList>();
    DeviceDiscovery::Options options;
    options.serialPortNames = [ports] { return *ports; };
    options.service.shell = std::make_shared<RecordingSystemShell>();
    discover(options);
    DeviceEditor *editor = addUpToDetails(Type::scale, Conn::serial);
    awaitTask(editor->discoverSerialPorts());
    EXPECT_EQ(errorText(editor), QStringLiteral("USB / COM aygıtı bulunamadı. Sürücünün kurulu olduğunu kontrol edin."));
    EXPECT_EQ(editor->draft().serialPort, QString());

    *ports = QStringList { "/dev/ttyS4", "/dev/ttyS5" };
    awaitTask(editor->discoverSerialPorts());
    EXPECT_EQ(errorText(editor), QString());
    EXPECT_EQ(editor->draft().serialPort, QStringLiteral("/dev/ttyS4"));
    EXPECT_EQ(candidates(editor), (QStringList { "/dev/ttyS4", "/dev/ttyS5" }));
    editor->setFieldText(QStringLiteral("serialPort"), QStringLiteral("COM9"));
    awaitTask(editor->discoverSerialPorts());
    EXPECT_EQ(editor->draft().serialPort, QStringLiteral("COM9"));
}

TEST_F(DeviceEditorTest, ATestOfTheUnchangedDraftCarriesIntoTheSave)
{
    QTcpServer scaleHost;
    ASSERT_TRUE(scaleHost.listen(QHostAddress::LocalHost));
    const auto fill = [&](DeviceEditor *editor) {
        editor->setFieldText(QStringLiteral("host"), QStringLiteral("127.0.0.1"));
        editor->setFieldText(QStringLiteral("port"), QString::number(scaleHost.serverPort()));
    };
    for (const bool changeAfterTest : { false, true }) {
        SCOPED_TRACE(changeAfterTest);
        box->read(hardwareDevicesProvider);
        DeviceEditor *editor = addUpToDetails(Type::scale, Conn::tcp);
        fill(editor);
        QSignalSpy finished(editor, &DeviceEditor::finished);
        awaitTask(editor->testDraft());
        ASSERT_TRUE(editor->lastTest().has_value());
        ASSERT_TRUE(editor->lastTest()->success) << errorText(editor).toStdString();
        EXPECT_TRUE(editor->testedFingerprint().has_value());
        if (changeAfterTest)
            editor->setFieldText(QStringLiteral("name"), QStringLiteral("Tartı 2"));
        awaitTask(editor->saveDevice());
        ASSERT_FALSE(finished.isEmpty());
        const HardwareDevice saved = listed().last();
        EXPECT_EQ(saved.status, HardwareDeviceStatus::ready);
        if (changeAfterTest) {
            EXPECT_EQ(saved.lastMessage, QStringLiteral("Ayarlar kaydedildi; aygıt hazır."));
            EXPECT_FALSE(saved.lastTestedAt.has_value());
        } else {
            EXPECT_EQ(saved.lastMessage, editor->lastTest()->message);
            EXPECT_EQ(saved.lastTestedAt, editor->lastTest()->testedAt);
        }
    }
    // A failed test keeps no fingerprint and shows the cause under the message.
    DeviceEditor *editor = addUpToDetails(Type::scale, Conn::tcp);
    editor->setFieldText(QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    editor->setFieldText(QStringLiteral("port"), QStringLiteral("1"));
    awaitTask(editor->testDraft());
    EXPECT_FALSE(editor->testedFingerprint().has_value());
    EXPECT_TRUE(errorText(editor).startsWith(QStringLiteral("Cihaz doğrulanamadı\n"))) << errorText(editor).toStdString();
}

TEST_F(DeviceEditorTest, TheLayoutFollowsItsBreakpoints)
{
    const struct
    {
        int width;
        bool twoCards;
        bool boxes;
    } steps[] = { { 760, true, true }, { 620 + 40, true, true }, { 619 + 40, false, true }, { 560 + 40, false, true },
                  { 559 + 40, false, false } };
    for (const auto &s : steps) {
        DeviceEditor *editor = openEditor(std::nullopt, s.width, 860);
        auto *cards = editor->findChild<ReflowBox *>(QStringLiteral("type-cards"));
        auto *progress = editor->findChild<EditorProgress *>();
        ASSERT_NE(cards, nullptr);
        EXPECT_EQ(cards->isWide(), s.twoCards) << s.width;
        EXPECT_EQ(progress->showsBoxes(), s.boxes) << s.width;
        grabToPng(&host, QSize(s.width, 860), QStringLiteral("hardware_editor_types_%1").arg(s.width));
    }
    using A = EditorActionBar::Arrangement;
    const struct
    {
        int width;
        qreal scale;
        A arrangement;
    } bars[] = { { 520, 1.0, A::row }, { 519, 1.0, A::twoRows }, { 350, 1.0, A::twoRows }, { 349, 1.0, A::column },
                 { 900, 1.2, A::column } };
    for (const auto &b : bars)
        EXPECT_EQ(EditorActionBar::arrangementFor(b.width, b.scale), b.arrangement) << b.width << " " << b.scale;
    // The shown bar and field row, with the window sized so each is exactly as wide as a case says.
    DeviceEditor *details = addUpToDetails(Type::receiptPrinter, Conn::tcp);
    auto *hostField = details->field(QStringLiteral("host"));
    auto *portField = details->field(QStringLiteral("port"));
    ReflowBox *fieldRow = nullptr;
    for (QWidget *up = hostField->parentWidget(); up && !fieldRow; up = up->parentWidget())
        fieldRow = qobject_cast<ReflowBox *>(up);
    ASSERT_NE(fieldRow, nullptr);
    // Sizes `inner` to `width` through the window; the window's extra width around it stays the same.
    auto sizeTo = [&](QWidget *inner, int width) {
        for (int attempt = 0; attempt < 3 && inner->width() != width; ++attempt) {
            host.resize(host.width() + width - inner->width(), 860);
            QCoreApplication::processEvents();
        }
        return inner->width() == width;
    };
    for (const auto &b : bars) {
        if (b.scale != 1.0)
            continue;
        ASSERT_TRUE(sizeTo(details->actionBar(), b.width)) << b.width;
        EXPECT_EQ(details->actionBar()->arrangement(), b.arrangement) << b.width;
        grabToPng(&host, host.size(), QStringLiteral("hardware_editor_actions_%1").arg(b.width));
    }
    for (const int width : { 500, 499 }) {
        ASSERT_TRUE(sizeTo(fieldRow, width)) << width;
        // The address three times as wide as the port from 500 on.
        const bool sideBySide = hostField->mapTo(details, QPoint()).y() == portField->mapTo(details, QPoint()).y();
        EXPECT_EQ(sideBySide, width >= 500) << width;
        EXPECT_EQ(fieldRow->isWide(), width >= 500) << width;
        grabToPng(&host, host.size(), QStringLiteral("hardware_editor_fields_%1").arg(width));
    }
    for (const int width : { 560, 559, 390 }) {
        DeviceEditor *editor = addUpToDetails(Type::receiptPrinter, Conn::tcp);
        host.resize(width, 860);
        QCoreApplication::processEvents();
        grabToPng(&host, QSize(width, 860), QStringLiteral("hardware_editor_details_%1").arg(width));
        const bool sideBySide = editor->field(QStringLiteral("host"))->mapTo(editor, QPoint()).y()
                == editor->field(QStringLiteral("port"))->mapTo(editor, QPoint()).y();
        EXPECT_EQ(sideBySide, width - 40 >= 500) << width;
    }
    DeviceEditor *scaled = addUpToDetails(Type::labelPrinter, Conn::tcp);
    scaled->setTextScale(1.2);
    grabToPng(&host, QSize(760, 860), QStringLiteral("hardware_editor_text_scale_1_2"));
    EXPECT_EQ(scaled->actionBar()->arrangement(), A::column);
}

} // namespace
} // namespace korvane::test
