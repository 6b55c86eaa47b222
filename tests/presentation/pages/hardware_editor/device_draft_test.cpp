#include "presentation/pages/hardware/device_draft.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

using Type = HardwareDeviceType;
using Conn = HardwareConnectionType;

DeviceDraft draftOf(Type type, Conn connection)
{
    DeviceDraft d = DeviceDraft::initial(std::nullopt);
    d.type = type;
    d.connection = connection;
    d.name = QStringLiteral("Aygıt");
    d.host = QStringLiteral("10.0.0.5");
    d.serialPort = QStringLiteral("COM3");
    d.printerName = QStringLiteral("Kasa");
    return d;
}

TEST(DeviceDraftTest, TheFirstBrokenRuleGivesItsMessage)
{
    SharedHardwareDevice shared;
    shared.id = QStringLiteral("act:kasa");
    const struct
    {
        const char *what;
        Type type;
        Conn connection;
        std::function<void(DeviceDraft &)> change;
        const char *message; // "" : accepted
    } cases[] = {
        { "blank name", Type::receiptPrinter, Conn::tcp, [](DeviceDraft &d) { d.name = QStringLiteral("  "); }, "Aygıt adı gereklidir." },
        { "no host", Type::receiptPrinter, Conn::tcp, [](DeviceDraft &d) { d.host = QString(); }, "IP adresi gereklidir." },
        { "port text", Type::receiptPrinter, Conn::tcp, [](DeviceDraft &d) { d.port = QStringLiteral("yüz"); }, "Port 1-65535 arasında olmalıdır." },
        { "port 0", Type::scale, Conn::tcp, [](DeviceDraft &d) { d.port = QStringLiteral("0"); }, "Port 1-65535 arasında olmalıdır." },
        { "port 65536", Type::scale, Conn::tcp, [](DeviceDraft &d) { d.port = QStringLiteral("65536"); }, "Port 1-65535 arasında olmalıdır." },
        { "port decimal", Type::scale, Conn::tcp, [](DeviceDraft &d) { d.port = QStringLiteral("9100.0"); }, "Port 1-65535 arasında olmalıdır." },
        { "port 65535 with blanks", Type::scale, Conn::tcp, [](DeviceDraft &d) { d.port = QStringLiteral(" +65535 "); }, "" },
        { "no COM port", Type::scale, Conn::serial, [](DeviceDraft &d) { d.serialPort = QStringLiteral(" "); }, "COM portu gereklidir." },
        { "baud 0", Type::scale, Conn::serial, [](DeviceDraft &d) { d.baudRate = QStringLiteral("0"); }, "Baud değeri sıfırdan büyük olmalıdır." },
        { "name before baud", Type::scale, Conn::serial,
          [](DeviceDraft &d) { d.baudRate = QStringLiteral("0"); d.name = QString(); }, "Aygıt adı gereklidir." },
        { "no queue", Type::labelPrinter, Conn::windows, [](DeviceDraft &d) { d.printerName = QString(); }, "Windows yazıcı adı gereklidir." },
        { "no paired printer", Type::receiptPrinter, Conn::bluetooth, [](DeviceDraft &d) { d.printerName = QString(); },
          "Bluetooth cihaz kimliği gereklidir." },
        { "shared, none chosen, no name", Type::receiptPrinter, Conn::cloud, [](DeviceDraft &d) { d.name = QString(); },
          "Kullanılacak ortak cihazı seçin." },
        { "shared chosen, copies ignored", Type::receiptPrinter, Conn::cloud,
          [shared](DeviceDraft &d) { d.selectedShared = shared; d.labelCopies = QStringLiteral("0"); }, "" },
        { "copies 0", Type::receiptPrinter, Conn::tcp, [](DeviceDraft &d) { d.labelCopies = QStringLiteral("0"); }, "Kopya sayısı 1-20 arasında olmalıdır." },
        { "copies 21", Type::receiptPrinter, Conn::tcp, [](DeviceDraft &d) { d.labelCopies = QStringLiteral("21"); }, "Kopya sayısı 1-20 arasında olmalıdır." },
        { "width 25", Type::labelPrinter, Conn::tcp, [](DeviceDraft &d) { d.labelWidth = QStringLiteral("25"); }, "Etiket eni 30-100 mm arasında olmalıdır." },
        { "height 101", Type::labelPrinter, Conn::tcp, [](DeviceDraft &d) { d.labelHeight = QStringLiteral("101"); }, "Etiket boyu 20-100 mm arasında olmalıdır." },
        { "gap 0", Type::labelPrinter, Conn::tcp, [](DeviceDraft &d) { d.labelGap = QStringLiteral("0"); }, "" },
        { "gap 11", Type::labelPrinter, Conn::tcp, [](DeviceDraft &d) { d.labelGap = QStringLiteral("11"); }, "Etiket boşluğu 0-10 mm arasında olmalıdır." },
        { "labels 0", Type::labelPrinter, Conn::tcp, [](DeviceDraft &d) { d.labelCopies = QStringLiteral("0"); }, "Etiket adedi 1-20 arasında olmalıdır." },
        // What no rule tests: a scale's copies and a receipt printer's label sizes.
        { "scale copies", Type::scale, Conn::tcp, [](DeviceDraft &d) { d.labelCopies = QStringLiteral("x"); }, "" },
        { "receipt label width", Type::receiptPrinter, Conn::windows, [](DeviceDraft &d) { d.labelWidth = QStringLiteral("5"); }, "" },
    };
    for (const auto &c : cases) {
        DeviceDraft d = draftOf(c.type, c.connection);
        c.change(d);
        EXPECT_EQ(d.validate().value_or(QString()), QString::fromUtf8(c.message)) << c.what;
    }
}

TEST(DeviceDraftTest, ANewDraftAndAStoredOneStartFromTheirValues)
{
    const DeviceDraft fresh = DeviceDraft::initial(std::nullopt);
    EXPECT_EQ(fresh.type, Type::receiptPrinter);
    EXPECT_EQ(fresh.connection, Conn::windows);
    EXPECT_EQ(fresh.name, QStringLiteral("Fiş yazıcısı"));
    EXPECT_EQ(fresh.port, QStringLiteral("9100"));
    EXPECT_EQ(fresh.baudRate, QStringLiteral("9600"));
    EXPECT_EQ((QStringList { fresh.labelWidth, fresh.labelHeight, fresh.labelGap, fresh.labelCopies }),
              (QStringList { "50", "30", "2", "1" }));
    EXPECT_EQ(fresh.vendor, QStringLiteral("generic"));
    EXPECT_EQ(fresh.protocol, QStringLiteral("vendor_sdk"));
    EXPECT_TRUE(fresh.autoCut);
    EXPECT_FALSE(fresh.openDrawer);

    HardwareDevice stored;
    stored.id = QStringLiteral("kasa");
    stored.name = QStringLiteral("Kasa");
    stored.type = Type::receiptPrinter;
    stored.connectionType = Conn::tcp;
    stored.configuration = Json { { "host", "10.0.0.7" }, { "port", 9100 }, { "paperWidth", "geniş" },
                                  { "dpi", "300" }, { "autoCut", "false" }, { "openDrawer", true } };
    const DeviceDraft edited = DeviceDraft::initial(stored);
    EXPECT_EQ(edited.port, QStringLiteral("9100"));
    EXPECT_EQ(edited.paperWidth, 58);
    EXPECT_EQ(edited.dpi, 300);
    // A flag that is no boolean keeps its default.
    EXPECT_TRUE(edited.autoCut);
    EXPECT_TRUE(edited.openDrawer);

    HardwareDevice terminal;
    terminal.type = Type::paymentTerminal;
    terminal.connectionType = Conn::serial;
    const DeviceDraft pos = DeviceDraft::initial(terminal);
    EXPECT_EQ(pos.vendor, QStringLiteral("pax"));
    EXPECT_EQ(pos.protocol, QStringLiteral("pax_d230"));
}

TEST(DeviceDraftTest, TheBuiltDeviceHoldsEveryKeyWithItsFallbacks)
{
    const struct
    {
        int width;
        int dpi;
        int dots;
    } widths[] = { { 50, 203, 384 }, { 50, 300, 567 }, { 40, 203, 320 }, { 54, 203, 384 }, { 55, 203, 440 }, { 100, 203, 799 } };
    for (const auto &w : widths)
        EXPECT_EQ(DeviceDraft::printableWidthDots(w.width, w.dpi), w.dots) << w.width << "@" << w.dpi;

    DeviceDraft d = draftOf(Type::labelPrinter, Conn::embedded);
    d.name = QStringLiteral("  Raf  ");
    d.port = QStringLiteral("abc");
    d.labelWidth = QStringLiteral("x");
    d.dpi = 300;
    d.language = QStringLiteral("zpl");
    d.autoDetectLabelGap = true;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1765000000123);
    const HardwareDevice built = d.build(std::nullopt, now);
    EXPECT_EQ(built.id, QStringLiteral("labelPrinter-1765000000123000"));
    EXPECT_EQ(built.name, QStringLiteral("Raf"));
    QStringList keys;
    for (const auto &[key, value] : built.configuration.items())
        keys << QString::fromStdString(key);
    EXPECT_EQ(keys, (QStringList { "host", "port", "serialPort", "baudRate", "dataBits", "stopBits", "parity",
                                   "defaultUnit", "printerName", "paperWidth", "vendor", "protocol", "language",
                                   "labelWidthMm", "labelHeightMm", "labelGapMm", "autoDetectLabelGap", "dpi",
                                   "printableWidthDots", "printDirection", "copies", "autoCut", "openDrawer",
                                   "turkishMode" }));
    EXPECT_EQ(built.configuration["port"], 9100);
    EXPECT_EQ(built.configuration["printerName"], "sunmi");
    EXPECT_EQ(built.configuration["labelWidthMm"], 50);
    EXPECT_EQ(built.configuration["printableWidthDots"], 567);
    EXPECT_EQ(built.configuration["autoDetectLabelGap"], false);
    EXPECT_TRUE(built.enabled);
    EXPECT_EQ(built.status, HardwareDeviceStatus::unverified);

    // Editing keeps the id and stores the device enabled; the fingerprint leaves the id out.
    HardwareDevice stored = built;
    stored.id = QStringLiteral("raf");
    stored.enabled = false;
    const HardwareDevice again = d.build(stored, now.addSecs(60));
    EXPECT_EQ(again.id, QStringLiteral("raf"));
    EXPECT_TRUE(again.enabled);
    EXPECT_EQ(DeviceDraft::fingerprint(again), DeviceDraft::fingerprint(built));
    d.name = QStringLiteral("Raf 2");
    EXPECT_NE(DeviceDraft::fingerprint(d.build(stored, now)), DeviceDraft::fingerprint(built));
    EXPECT_TRUE(DeviceDraft::fingerprint(built).startsWith(QStringLiteral("{\"name\":\"Raf\",\"type\":\"labelPrinter\","
                                                                          "\"connection\":\"embedded\",\"configuration\":{")));
}

} // namespace
} // namespace korvane::test
