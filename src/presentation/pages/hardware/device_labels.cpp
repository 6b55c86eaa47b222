/*
 * Turns device types, connections and statuses into the Turkish texts, icon names, colours, ports
 * and connection choices a user interface shows. The first group of functions are plain lookups on
 * an enum value and hold no state. The rest take a whole HardwareDevice and read its JSON
 * configuration, where keys can be absent or hold another kind of value, so small helpers check
 * the value before converting it. Texts about a device are assembled from the lookups, so a
 * changed label also shows up in the identity and the subtitle.
 */
#include "presentation/pages/hardware/device_labels.h"

#include <QStringList>

namespace korvane {

using Type = HardwareDeviceType;
using Conn = HardwareConnectionType;
using Status = HardwareDeviceStatus;

QString DeviceLabels::typeLabel(HardwareDeviceType type)
{
    // The enum switches here mostly go without a default, so a compiler that checks them can point
    // out a newly added enumerator. The return after the switch catches a value outside the enum,
    // which gets a null string.
    switch (type) {
    case Type::receiptPrinter:
        return QStringLiteral("Fiş yazıcısı");
    case Type::labelPrinter:
        return QStringLiteral("Etiket yazıcısı");
    case Type::scale:
        return QStringLiteral("Terazi");
    case Type::paymentTerminal:
        return QStringLiteral("Fiziksel POS");
    case Type::barcodeScanner:
        return QStringLiteral("Barkod okuyucu");
    }
    return {};
}

// Also stands in for the address in deviceSubtitle when a device has none to show.
QString DeviceLabels::connectionLabel(HardwareConnectionType connection)
{
    switch (connection) {
    case Conn::embedded:
        return QStringLiteral("Dahili");
    case Conn::windows:
        return QStringLiteral("Windows");
    case Conn::bluetooth:
        return QStringLiteral("Bluetooth");
    case Conn::serial:
        return QStringLiteral("COM / USB");
    case Conn::tcp:
        return QStringLiteral("TCP / Ağ");
    case Conn::keyboard:
        return QStringLiteral("USB klavye");
    case Conn::cloud:
        return QStringLiteral("Ortak / Uzak");
    }
    return {};
}

QString DeviceLabels::typeDescription(HardwareDeviceType type)
{
    switch (type) {
    case Type::receiptPrinter:
        return QStringLiteral("Fiş, mutfak çıktısı ve kasa çekmecesi");
    case Type::labelPrinter:
        return QStringLiteral("Ürün, raf ve sipariş etiketi");
    case Type::scale:
        return QStringLiteral("Canlı ağırlık bilgisini satışa aktarır");
    case Type::paymentTerminal:
        return QStringLiteral("Banka veya ödeme terminali bağlantısı");
    case Type::barcodeScanner:
        return QStringLiteral("USB, dahili kamera veya el terminali");
    }
    return {};
}

QString DeviceLabels::connectionDescription(HardwareConnectionType connection)
{
    switch (connection) {
    case Conn::embedded:
        return QStringLiteral("Sunmi gibi cihazın kendi üzerindeki donanım");
    case Conn::windows:
        return QStringLiteral("Windows’a kurulmuş veya USB ile bağlı yazıcı");
    case Conn::bluetooth:
        return QStringLiteral("Kablosuz eşleştirilen yakın aygıt");
    case Conn::serial:
        return QStringLiteral("USB dönüştürücü veya COM portu kullanan aygıt");
    case Conn::tcp:
        return QStringLiteral("Aynı ağdaki Ethernet veya Wi-Fi aygıtı");
    case Conn::keyboard:
        return QStringLiteral("Okutunca klavye gibi veri gönderen USB aygıt");
    case Conn::cloud:
        return QStringLiteral("Başka bir açık cihaz tarafından paylaşılan aygıt");
    }
    return {};
}

// Gives only a name, which leaves size and tone to whoever draws the icon.
QString DeviceLabels::typeIcon(HardwareDeviceType type)
{
    switch (type) {
    case Type::receiptPrinter:
        return QStringLiteral("print");
    case Type::labelPrinter:
        return QStringLiteral("label");
    case Type::scale:
        return QStringLiteral("scale");
    case Type::paymentTerminal:
        return QStringLiteral("credit_card");
    case Type::barcodeScanner:
        return QStringLiteral("barcode_scan");
    }
    return {};
}

QString DeviceLabels::connectionIcon(HardwareConnectionType connection)
{
    switch (connection) {
    case Conn::embedded:
        return QStringLiteral("phone");
    case Conn::windows:
        return QStringLiteral("device");
    case Conn::bluetooth:
        return QStringLiteral("bluetooth");
    case Conn::serial:
        return QStringLiteral("usb");
    case Conn::tcp:
        return QStringLiteral("network");
    case Conn::keyboard:
        return QStringLiteral("keyboard");
    case Conn::cloud:
        return QStringLiteral("cloud_queue");
    }
    return {};
}

// Falls back to grey and not to an empty QColor, which would be an invalid colour.
QColor DeviceLabels::typeColor(HardwareDeviceType type)
{
    switch (type) {
    case Type::receiptPrinter:
        return DeviceColors::blue;
    case Type::labelPrinter:
        return DeviceColors::teal;
    case Type::scale:
        return DeviceColors::green;
    case Type::paymentTerminal:
        return DeviceColors::amber;
    case Type::barcodeScanner:
        return DeviceColors::violet;
    }
    return DeviceColors::grey;
}

QString DeviceLabels::statusLabel(HardwareDeviceStatus status)
{
    switch (status) {
    case Status::unverified:
        return QStringLiteral("Doğrulanmadı");
    case Status::testing:
        return QStringLiteral("Test ediliyor");
    case Status::ready:
        return QStringLiteral("Hazır");
    case Status::offline:
        return QStringLiteral("Çevrimdışı");
    case Status::error:
        return QStringLiteral("Hata");
    case Status::disabled:
        return QStringLiteral("Pasif");
    }
    return {};
}

// Unverified and disabled share grey, so the colour alone does not tell them apart; statusLabel
// does. They are listed explicitly to keep the switch complete without a default.
QColor DeviceLabels::statusColor(HardwareDeviceStatus status)
{
    switch (status) {
    case Status::testing:
        return DeviceColors::blue;
    case Status::ready:
        return DeviceColors::green;
    case Status::offline:
        return DeviceColors::amber;
    case Status::error:
        return DeviceColors::red;
    case Status::unverified:
    case Status::disabled:
        break;
    }
    return DeviceColors::grey;
}

// The scanner gets 0, meaning no port: connectionsFor offers it no tcp connection.
int DeviceLabels::defaultPort(HardwareDeviceType type)
{
    switch (type) {
    case Type::receiptPrinter:
    case Type::labelPrinter:
        return 9100;
    case Type::scale:
        return 4001;
    case Type::paymentTerminal:
        return 4100;
    case Type::barcodeScanner:
        return 0;
    }
    return 0;
}

// Lists the connections that go with a type, in a fixed order. Each list is narrower than the
// enum: cloud appears for printers alone, and keyboard and embedded for scanners alone. The label
// functions still cover every connection, so a stored device with another pairing keeps a readable
// text. A value outside the enum yields an empty list.
QList<HardwareConnectionType> DeviceLabels::connectionsFor(HardwareDeviceType type)
{
    switch (type) {
    case Type::receiptPrinter:
    case Type::labelPrinter:
        return { Conn::windows, Conn::bluetooth, Conn::tcp, Conn::cloud };
    case Type::scale:
    case Type::paymentTerminal:
        return { Conn::serial, Conn::tcp };
    case Type::barcodeScanner:
        return { Conn::keyboard, Conn::embedded };
    }
    return {};
}

// Plural forms with a suffix, in lower case apart from the POS Bridge name, so they suit the
// middle of a sentence and not a heading.
QString DeviceLabels::networkDeviceLabel(HardwareDeviceType type)
{
    switch (type) {
    case Type::receiptPrinter:
    case Type::labelPrinter:
        return QStringLiteral("yazıcıları");
    case Type::scale:
        return QStringLiteral("terazileri");
    case Type::paymentTerminal:
        return QStringLiteral("POS Bridge’leri");
    case Type::barcodeScanner:
        return QStringLiteral("okuyucuları");
    }
    return {};
}

// Singular and capitalised, so unlike networkDeviceLabel the text can stand alone, for one found
// device that is still a candidate ("aday").
QString DeviceLabels::networkCandidateLabel(HardwareDeviceType type)
{
    switch (type) {
    case Type::receiptPrinter:
    case Type::labelPrinter:
        return QStringLiteral("Yazıcı adayı");
    case Type::scale:
        return QStringLiteral("Terazi adayı");
    case Type::paymentTerminal:
        return QStringLiteral("POS Bridge adayı");
    case Type::barcodeScanner:
        return QStringLiteral("Okuyucu adayı");
    }
    return {};
}

// Built from type and connection alone, so it is no unique key: two receipt printers on tcp both
// read "Fiş yazıcısı · TCP / Ağ".
QString DeviceLabels::deviceFriendlyIdentity(const HardwareDevice &device)
{
    return typeLabel(device.type) + QStringLiteral(" · ") + connectionLabel(device.connectionType);
}

namespace {

QStringList deviceLabelsActiveKinds(const HardwareDevice &device)
{
    // Reads the "activeFor" array. A missing key or a value that is no array gives an empty list,
    // which isActive takes as a printer that is switched off.
    QStringList kinds;
    const auto it = device.configuration.find("activeFor");
    if (it == device.configuration.end() || !it->is_array())
        return kinds;
    // Entries that are not strings are skipped; order and duplicates stay as stored.
    for (const Json &kind : *it)
        if (kind.is_string())
            kinds << kind.get<QString>();
    return kinds;
}

} // namespace

// Printers and other devices keep this in different places. A printer is active when "activeFor"
// names at least one kind, so ["receipt"] is active while [] or [5] is not, and its "isActive" key
// is not looked at. Other devices go by "isActive". The device's status plays no part, not even
// disabled.
bool DeviceLabels::isActive(const HardwareDevice &device)
{
    if (device.isPrinter())
        return !deviceLabelsActiveKinds(device).isEmpty();
    return hardwareConfigBool(device.configuration, "isActive", true);
}

// A recorded error is enough by itself, even while the status is ready; only its presence is
// tested, not its content. Unverified, testing and disabled do not count as problems on their own.
bool DeviceLabels::hasProblem(const HardwareDevice &device)
{
    return device.lastError.has_value() || device.status == Status::error
            || device.status == Status::offline;
}

// Joins the kinds in stored order: ["receipt", "orderLabel"] becomes "Fiş+Sipariş". No kinds give
// an empty text. The device type is not checked here.
QString DeviceLabels::activeKindsLabel(const HardwareDevice &device)
{
    QStringList names;
    for (const QString &kind : deviceLabelsActiveKinds(device)) {
        // A kind without a translation is shown under its stored name, so it is not lost from the
        // text.
        if (kind == u"receipt")
            names << QStringLiteral("Fiş");
        else if (kind == u"productLabel")
            names << QStringLiteral("Etiket");
        else if (kind == u"orderLabel")
            names << QStringLiteral("Sipariş");
        else
            names << kind;
    }
    return names.join(QLatin1Char('+'));
}

namespace {

// A configuration value as the card prints it: numbers as they stand, text as it is.
QString deviceLabelsValueText(const Json &configuration, const char *key, qint64 fallback)
{
    // The order of the checks matters. Missing and null take the fallback first, and integers come
    // before the general number check, which is true for them as well: as a double, 1234567 would
    // print as "1.23457e+06".
    const auto it = configuration.find(key);
    if (it == configuration.end() || it->is_null())
        return QString::number(fallback);
    if (it->is_string())
        return it->get<QString>();
    if (it->is_number_integer())
        return QString::number(it->get<qint64>());
    // Prints up to six significant digits without trailing zeros: 57.5 stays "57.5" and 58.0
    // becomes "58".
    if (it->is_number())
        return QString::number(it->get<double>());
    // What remains, such as a boolean, an array or an object, appears as its JSON text.
    return QString::fromStdString(it->dump());
}

// Treats an explicit null as absent, just as deviceLabelsValueText does. A key that passes this
// test therefore never prints the fallback there, which is why deviceSubtitle can pass a 0 that
// does not show.
bool deviceLabelsHas(const Json &configuration, const char *key)
{
    const auto it = configuration.find(key);
    return it != configuration.end() && !it->is_null();
}

} // namespace

// Joins type, address or connection, and for printers the paper size. A receipt printer on windows
// with printerName "Kasa" and paperWidth 80 reads "Fiş yazıcısı · Kasa · 80 mm"; a scale with
// serialPort "COM3" reads "Terazi · COM3".
QString DeviceLabels::deviceSubtitle(const HardwareDevice &device)
{
    const Json &config = device.configuration;
    QStringList parts { typeLabel(device.type) };
    QString address;
    // Which key holds the address depends on the connection. Embedded, keyboard and cloud have
    // none here and take the default branch, so a newly added connection would also land there
    // without a compiler warning.
    switch (device.connectionType) {
    case Conn::tcp:
        // The host decides whether there is an address at all; a port alone is not shown. The port
        // may be stored as a number or as text and prints the same.
        if (deviceLabelsHas(config, "host"))
            address = deviceLabelsValueText(config, "host", 0) + QLatin1Char(':')
                    + deviceLabelsValueText(config, "port", 9100);
        break;
    case Conn::serial:
        if (deviceLabelsHas(config, "serialPort"))
            address = deviceLabelsValueText(config, "serialPort", 0);
        break;
    case Conn::windows:
    case Conn::bluetooth:
        if (deviceLabelsHas(config, "printerName"))
            address = deviceLabelsValueText(config, "printerName", 0);
        break;
    default:
        break;
    }
    // A fresh QString is null, so this tells that no case above assigned an address, and the
    // connection's label takes its place.
    parts << (address.isNull() ? connectionLabel(device.connectionType) : address);
    // Only the two printer types get a third part. Sizes missing from the configuration use the
    // fallbacks: a label printer on bluetooth with neither name nor sizes reads "Etiket yazıcısı ·
    // Bluetooth · 50×30 mm".
    if (device.type == Type::receiptPrinter)
        parts << deviceLabelsValueText(config, "paperWidth", 58) + QStringLiteral(" mm");
    else if (device.type == Type::labelPrinter)
        parts << deviceLabelsValueText(config, "labelWidthMm", 50) + QStringLiteral("×")
                        + deviceLabelsValueText(config, "labelHeightMm", 30) + QStringLiteral(" mm");
    return parts.join(QStringLiteral(" · "));
}

} // namespace korvane
