/*
 * Pins the texts, ports, colours and grouping that the hardware screens derive from a
 * HardwareDevice, with no page or stored device involved. Devices built by one helper go first
 * into the label functions, then into single DeviceCard and HardwareHero widgets, and last into a
 * DeviceList. Results are read back through accessors or by looking up child widgets by object
 * name. A DeviceList is refilled with setDevices inside a test, and its children come and go with
 * the content, so they are looked up again after each refill.
 */
#include "presentation/pages/hardware/device_labels.h"
#include "presentation/pages/hardware/device_manager_cards.h"
#include "presentation/pages/hardware/hardware_test_page.h"

#include "support/widget_screenshot.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

using Type = HardwareDeviceType;
using Conn = HardwareConnectionType;
using Status = HardwareDeviceStatus;

// The id doubles as the name, so a device can be recognised by either in a failure. With the
// default configuration the device carries an empty JSON object, so label code meets a missing key
// there, not a null value.
HardwareDevice labelsDevice(const char *id, Type type, Conn connection, Json configuration = Json::object(),
                            Status status = Status::unverified)
{
    HardwareDevice d;
    d.id = QString::fromUtf8(id);
    d.name = QString::fromUtf8(id);
    d.type = type;
    d.connectionType = connection;
    d.configuration = std::move(configuration);
    d.status = status;
    return d;
}

TEST(DeviceLabelsTest, TypesGiveTheirPortsConnectionsAndNetworkNouns)
{
    const struct
    {
        Type type;
        // The scanner's 0 goes with a connection list that has no TCP entry.
        int port;
        // QList equality compares position by position, so the order of the connections is part of
        // the expectation.
        QList<Conn> connections;
        const char *plural;
        const char *candidate;
    } cases[] = {
        { Type::receiptPrinter, 9100, { Conn::windows, Conn::bluetooth, Conn::tcp, Conn::cloud }, "yazıcıları", "Yazıcı adayı" },
        { Type::labelPrinter, 9100, { Conn::windows, Conn::bluetooth, Conn::tcp, Conn::cloud }, "yazıcıları", "Yazıcı adayı" },
        { Type::scale, 4001, { Conn::serial, Conn::tcp }, "terazileri", "Terazi adayı" },
        { Type::paymentTerminal, 4100, { Conn::serial, Conn::tcp }, "POS Bridge\u2019leri", "POS Bridge adayı" },
        { Type::barcodeScanner, 0, { Conn::keyboard, Conn::embedded }, "okuyucuları", "Okuyucu adayı" },
    };
    for (const auto &c : cases) {
        // Names the type in each failure, since the expectations below read the same for every
        // row.
        SCOPED_TRACE(toName(c.type).toStdString());
        EXPECT_EQ(DeviceLabels::defaultPort(c.type), c.port);
        EXPECT_EQ(DeviceLabels::connectionsFor(c.type), c.connections);
        // The expected text is decoded as UTF-8 because QString compares UTF-16 text and the
        // literals hold Turkish letters and a typographic apostrophe.
        EXPECT_EQ(DeviceLabels::networkDeviceLabel(c.type), QString::fromUtf8(c.plural));
        EXPECT_EQ(DeviceLabels::networkCandidateLabel(c.type), QString::fromUtf8(c.candidate));
    }
    // The identity joins the type and the connection label; the device's own name, "t", does not
    // appear in it.
    EXPECT_EQ(DeviceLabels::deviceFriendlyIdentity(labelsDevice("t", Type::scale, Conn::tcp)),
              QStringLiteral("Terazi · TCP / Ağ"));
}

// The subtitle is the type, then the address, then a size for printers only. The address is
// host:port for TCP, the printer name for Windows and Bluetooth, or the serial port. Where none is
// set, the connection's label takes its place, as in rows c, g and h.
TEST(DeviceLabelsTest, SubtitleNamesTypeAddressAndSize)
{
    const struct
    {
        HardwareDevice device;
        const char *subtitle;
    } cases[] = {
        // No port and no paper width: their defaults.
        { labelsDevice("a", Type::receiptPrinter, Conn::tcp, { { "host", "10.0.0.5" } }), "Fiş yazıcısı · 10.0.0.5:9100 · 58 mm" },
        { labelsDevice("b", Type::receiptPrinter, Conn::tcp, { { "host", "10.0.0.5" }, { "port", 9101 }, { "paperWidth", 80 } }),
          "Fiş yazıcısı · 10.0.0.5:9101 · 80 mm" },
        // A null host is no address.
        { labelsDevice("c", Type::receiptPrinter, Conn::tcp, { { "host", nullptr } }), "Fiş yazıcısı · TCP / Ağ · 58 mm" },
        { labelsDevice("d", Type::labelPrinter, Conn::windows, { { "printerName", "Zebra" } }), "Etiket yazıcısı · Zebra · 50×30 mm" },
        { labelsDevice("e", Type::labelPrinter, Conn::bluetooth, { { "printerName", "BT" }, { "labelWidthMm", 40 }, { "labelHeightMm", 25 } }),
          "Etiket yazıcısı · BT · 40×25 mm" },
        { labelsDevice("f", Type::scale, Conn::serial, { { "serialPort", "COM3" } }), "Terazi · COM3" },
        { labelsDevice("g", Type::receiptPrinter, Conn::cloud), "Fiş yazıcısı · Ortak / Uzak · 58 mm" },
        { labelsDevice("h", Type::barcodeScanner, Conn::keyboard), "Barkod okuyucu · USB klavye" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(DeviceLabels::deviceSubtitle(c.device), QString::fromUtf8(c.subtitle)) << c.subtitle;
}

// Printers are active through a non-empty "activeFor" list, the scale through "isActive". "Aktif
// Yap" is offered on inactive cards only, and always stands before "Kaldır".
TEST(DeviceLabelsTest, CardsShowActivityProblemsAndTheirActions)
{
    const struct
    {
        HardwareDevice device;
        const char *kinds; // "" : no badge
        // Compared in order, so this fixes the button sequence as well as the labels. While a test
        // runs, "Test..." stands in the place of "Test Et".
        QStringList actions;
        // The status overrides the type's colour: an offline scale turns red and a testing
        // terminal amber, while ready and unverified devices keep blue, teal or green.
        QColor stripe;
        // Follows the stripe except on the idle printer, which gets a grey border. The "off" scale
        // is inactive too, yet its border is red, so a problem outranks being idle.
        QColor border;
        // False in every row, the offline one included: that status alone brings no error box. The
        // card with an error follows after the loop.
        bool errorBox;
    } cases[] = {
        { labelsDevice("receipt", Type::receiptPrinter, Conn::tcp, { { "activeFor", { "receipt" } } }, Status::ready),
          "Fiş", { "Test Et", "Düzenle", "Kaldır" }, DeviceColors::blue, DeviceColors::blue, false },
        { labelsDevice("label", Type::labelPrinter, Conn::tcp, { { "activeFor", { "productLabel", "orderLabel" } } }),
          "Etiket+Sipariş", { "Test Et", "Düzenle", "Kaldır" }, DeviceColors::teal, DeviceColors::teal, false },
        { labelsDevice("idle", Type::receiptPrinter, Conn::tcp, { { "activeFor", Json::array() } }),
          "", { "Test Et", "Düzenle", "Aktif Yap", "Kaldır" }, DeviceColors::blue, QColor(0xDF, 0xE6, 0xE1), false },
        // A scale without the key counts as active.
        { labelsDevice("scale", Type::scale, Conn::serial), "", { "Test Et", "Düzenle", "Kaldır" }, DeviceColors::green,
          DeviceColors::green, false },
        { labelsDevice("off", Type::scale, Conn::serial, { { "isActive", false } }, Status::offline), "",
          { "Test Et", "Düzenle", "Aktif Yap", "Kaldır" }, DeviceColors::red, DeviceColors::red, false },
        { labelsDevice("busy", Type::paymentTerminal, Conn::tcp, Json::object(), Status::testing), "",
          { "Test...", "Düzenle", "Kaldır" }, DeviceColors::amber, DeviceColors::amber, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.device.id.toStdString());
        DeviceCard card(c.device);
        auto *kinds = card.findChild<QLabel *>(QStringLiteral("active-kinds"));
        // A missing badge reads as a null QString, which compares equal to an empty one, so the ""
        // rows need no separate check.
        EXPECT_EQ(kinds ? kinds->text() : QString(), QString::fromUtf8(c.kinds));
        EXPECT_EQ(card.actionLabels(), c.actions);
        EXPECT_EQ(card.stripeColor(), c.stripe);
        EXPECT_EQ(card.borderColor(), c.border);
        EXPECT_EQ(card.hasErrorBox(), c.errorBox);
    }

    HardwareDevice failing = labelsDevice("failing", Type::receiptPrinter, Conn::tcp, { { "host", "10.0.0.9" } }, Status::error);
    // The error status comes with a message here, as it would after a refused connection.
    failing.lastError = QStringLiteral("Connection refused");
    DeviceCard card(failing);
    EXPECT_TRUE(card.hasErrorBox());
    // An exact comparison is fine because 1.5 has an exact binary representation.
    EXPECT_EQ(card.borderWidth(), 1.5);
    // A busy test button does nothing when tapped.
    DeviceCard testing(labelsDevice("t", Type::scale, Conn::tcp, Json::object(), Status::testing));
    int tests = 0;
    QObject::connect(&testing, &DeviceCard::testRequested, [&] { ++tests; });
    // The button is found by its current label, so this lookup also relies on the testing status
    // having changed "Test Et" to "Test...".
    QTest::mouseClick(testing.actionButton(QStringLiteral("Test...")), Qt::LeftButton);
    EXPECT_EQ(tests, 0);
}

// The cases are ranked: no devices at all comes first, then problems, then readiness. With 3
// devices, 2 ready and 1 in trouble, the text speaks of the 1 problem and drops the "2 / 3".
TEST(DeviceLabelsTest, HeroSumsUpTheDevices)
{
    const struct
    {
        int total, ready, problems;
        const char *text;
        QColor color;
    } cases[] = {
        { 0, 0, 0, "Cihaz eklenmedi", DeviceColors::amber },
        { 3, 2, 0, "2 / 3 hazır · 3 toplam", DeviceColors::amber },
        { 3, 2, 1, "1 cihazda sorun · 3 toplam", DeviceColors::red },
        { 2, 2, 0, "Tüm cihazlar hazır · 2 toplam", DeviceColors::green },
    };
    for (const auto &c : cases) {
        // All three arguments are ints, so a swapped pair would still compile; the order is total,
        // ready, problems.
        HardwareHero hero(c.total, c.ready, c.problems);
        EXPECT_EQ(hero.statusText(), QString::fromUtf8(c.text));
        EXPECT_EQ(hero.statusColor(), c.color) << c.text;
    }
    HardwareHero hero(1, 1, 0);
    // The grab comes before the check because the layout depends on the width, and nothing else
    // here gives the hero one. The two widths sit on either side of the switch: 459 stacks the
    // buttons, 460 puts them side by side.
    grabToPng(&hero, QSize(459, 140), QStringLiteral("hardware_hero_459"));
    EXPECT_TRUE(hero.buttonsStacked());
    grabToPng(&hero, QSize(460, 100), QStringLiteral("hardware_hero_460"));
    EXPECT_FALSE(hero.buttonsStacked());
}

// The filters cut the same devices in two ways: local against cloud (3 + 1) and printers against
// sales hardware (2 + 2). A cloud printer such as "shared" therefore belongs to two groups besides
// "all".
TEST(DeviceLabelsTest, GroupsSortDevicesAndFiltersPickTheirGroup)
{
    const QList<HardwareDevice> devices {
        labelsDevice("receipt", Type::receiptPrinter, Conn::tcp, Json::object(), Status::ready),
        labelsDevice("shared", Type::labelPrinter, Conn::cloud, Json::object(), Status::offline),
        labelsDevice("scale", Type::scale, Conn::serial, Json::object(), Status::error),
        labelsDevice("scanner", Type::barcodeScanner, Conn::keyboard),
    };
    const DeviceGroups groups = DeviceGroups::of(devices);
    // Reduces a group to its ids in order, so one comparison checks both membership and sequence.
    const auto ids = [](const QList<HardwareDevice> &list) {
        QStringList out;
        for (const auto &d : list)
            out << d.id;
        return out;
    };
    EXPECT_EQ(ids(groups.members(DeviceFilter::all)), (QStringList { "receipt", "shared", "scale", "scanner" }));
    EXPECT_EQ(ids(groups.members(DeviceFilter::localDevices)), (QStringList { "receipt", "scale", "scanner" }));
    EXPECT_EQ(ids(groups.members(DeviceFilter::cloudPrinters)), QStringList { "shared" });
    EXPECT_EQ(ids(groups.members(DeviceFilter::printers)), (QStringList { "receipt", "shared" }));
    EXPECT_EQ(ids(groups.members(DeviceFilter::salesHardware)), (QStringList { "scale", "scanner" }));
    EXPECT_EQ(groups.ready, 1);
    // Offline and error both count as problems. The scanner is unverified and counts neither as
    // ready nor as a problem, so 1 + 2 covers only three of the four devices.
    EXPECT_EQ(groups.withProblems, 2);

    DeviceList list;
    list.resize(900, 1200);
    list.setDevices(devices);
    QStringList counts;
    for (DeviceFilterChip *chip : list.filterBar()->chips())
        counts << chip->text() + QLatin1Char('=') + QString::number(chip->count());
    // The chip order matters further down, where the sales chip is picked by its index 2.
    EXPECT_EQ(counts, (QStringList { "Tümü=4", "Yazıcılar=2", "Satış=2", "Yerel=3", "Bulut=1" }));
    // Filter "all": the local section, then the cloud section.
    QStringList order;
    for (DeviceCard *card : list.cards())
        order << card->device().id;
    // "shared" is second in the input but last here, because the cloud section follows the whole
    // local one.
    EXPECT_EQ(order, (QStringList { "receipt", "scale", "scanner", "shared" }));
    EXPECT_NE(list.findChild<QWidget *>(QStringLiteral("section:Bu Cihaza Bağlı Donanımlar")), nullptr);

    QTest::mouseClick(list.filterBar()->chips().at(2), Qt::LeftButton);
    // Lets events posted by the click run before the filter and the cards are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(list.filter(), DeviceFilter::salesHardware);
    order.clear();
    for (DeviceCard *card : list.cards())
        order << card->device().id;
    EXPECT_EQ(order, (QStringList { "scale", "scanner" }));
    // The chip is fetched again instead of kept from before the click, so the check holds even if
    // the bar was rebuilt.
    EXPECT_TRUE(list.filterBar()->chips().at(2)->isSelected());

    // The chosen filter stays through a reload of the list.
    list.setDevices({ devices.at(0) });
    // The one remaining device is a receipt printer, which is outside the sales group. The list
    // must show an empty group rather than fall back to "all".
    EXPECT_EQ(list.filter(), DeviceFilter::salesHardware);
    EXPECT_TRUE(list.cards().isEmpty());
    auto *none = list.findChild<QLabel *>(QStringLiteral("group-empty"));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text(), QStringLiteral("Bu grupta kayıtlı cihaz yok."));
}

TEST(DeviceLabelsTest, SectionsFollowWhereTheDevicesAre)
{
    DeviceList list;
    list.resize(900, 900);
    // Only cloud devices: no local section.
    list.setDevices({ labelsDevice("shared", Type::receiptPrinter, Conn::cloud) });
    // The object name of a section contains its visible heading, so changing the heading text also
    // changes this lookup.
    EXPECT_EQ(list.findChild<QWidget *>(QStringLiteral("section:Bu Cihaza Bağlı Donanımlar")), nullptr);
    EXPECT_NE(list.findChild<QWidget *>(QStringLiteral("section:Bulut ve Ortak Yazıcılar")), nullptr);
    EXPECT_EQ(list.findChild<QWidget *>(QStringLiteral("empty-cloud")), nullptr);
    EXPECT_EQ(list.cards().size(), 1);
    grabToPng(&list, QSize(1366, 700), QStringLiteral("hardware_only_cloud_1366"));

    // Only local devices: the cloud header with 0 and the empty cloud notice.
    list.setDevices({ labelsDevice("scale", Type::scale, Conn::serial) });
    EXPECT_NE(list.findChild<QWidget *>(QStringLiteral("section:Bu Cihaza Bağlı Donanımlar")), nullptr);
    auto *cloud = list.findChild<QWidget *>(QStringLiteral("section:Bulut ve Ortak Yazıcılar"));
    ASSERT_NE(cloud, nullptr);
    QStringList texts;
    for (QLabel *label : cloud->findChildren<QLabel *>())
        texts << label->text();
    // QStringList::contains matches whole strings, so a label such as "10" would not pass for the
    // count 0.
    EXPECT_TRUE(texts.contains(QStringLiteral("0")));
    // The two sections differ when empty: the local one disappears, the cloud one stays and shows
    // this notice.
    EXPECT_NE(list.findChild<QWidget *>(QStringLiteral("empty-cloud")), nullptr);

    // No device: no chips, the empty state with its four tiles.
    list.setDevices({});
    EXPECT_EQ(list.filterBar(), nullptr);
    auto *empty = list.findChild<EmptyDevices *>();
    ASSERT_NE(empty, nullptr);
    int adds = 0;
    // Listening on the list, not on the empty state, checks that the clicks are passed on.
    QObject::connect(&list, &DeviceList::addRequested, [&] { ++adds; });
    for (QAbstractButton *tile : empty->tiles())
        QTest::mouseClick(tile, Qt::LeftButton);
    QTest::mouseClick(empty->addButton(), Qt::LeftButton);
    // Four tiles plus the add button give one request each.
    EXPECT_EQ(adds, 5);
}

} // namespace
} // namespace korvane::test
