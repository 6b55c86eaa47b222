#include "presentation/pages/hardware/device_draft.h"

#include "presentation/pages/hardware/device_labels.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace korvane {

namespace {

// A stored value in its text form, or none when it is absent or null.
std::optional<QString> draftText(const Json &configuration, const char *key)
{
    const auto it = configuration.find(key);
    if (it == configuration.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return it->get<QString>();
    if (it->is_boolean())
        return it->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    if (it->is_number_integer())
        return QString::number(it->get<qint64>());
    if (it->is_number_float()) {
        const double value = it->get<double>();
        // A whole real keeps its ".0", as the stored form prints it.
        if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15)
            return QString::number(qint64(value)) + QStringLiteral(".0");
        return QString::number(value, 'g', 17);
    }
    return QString::fromStdString(it->dump());
}

QString draftTextOr(const Json &configuration, const char *key, const QString &fallback)
{
    return draftText(configuration, key).value_or(fallback);
}

int draftIntOr(const Json &configuration, const char *key, int fallback)
{
    const auto text = draftText(configuration, key);
    const auto value = text ? DeviceDraft::parseInteger(*text) : std::nullopt;
    return value ? int(*value) : fallback;
}

bool draftFlagOr(const Json &configuration, const char *key, bool fallback)
{
    const auto it = configuration.find(key);
    return it != configuration.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

bool draftInRange(const QString &text, qint64 low, qint64 high)
{
    const auto value = DeviceDraft::parseInteger(text);
    return value && *value >= low && *value <= high;
}

qint64 draftIntegerOr(const QString &text, qint64 fallback)
{
    return DeviceDraft::parseInteger(text).value_or(fallback);
}

} // namespace

std::optional<qint64> DeviceDraft::parseInteger(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!pattern.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

int DeviceDraft::printableWidthDots(qint64 labelWidthMm, int dpi)
{
    const auto full = qint64(std::round(double(labelWidthMm) * dpi / 25.4));
    const auto head = qint64(std::round(double(dpi) * 48 / 25.4));
    return int(labelWidthMm > 54 ? full : std::min(full, head));
}

QString DeviceDraft::fingerprint(const HardwareDevice &device)
{
    Json object = Json::object();
    object["name"] = device.name;
    object["type"] = toName(device.type);
    object["connection"] = toName(device.connectionType);
    object["configuration"] = device.configuration;
    return QString::fromStdString(object.dump());
}

DeviceDraft DeviceDraft::initial(const std::optional<HardwareDevice> &device)
{
    const Json config = device ? device->configuration : Json::object();
    DeviceDraft d;
    d.type = device ? device->type : HardwareDeviceType::receiptPrinter;
    d.connection = device ? device->connectionType : DeviceLabels::connectionsFor(d.type).first();
    d.name = device ? device->name : DeviceLabels::typeLabel(d.type);
    d.host = draftTextOr(config, "host", QString());
    d.port = draftTextOr(config, "port", QString::number(DeviceLabels::defaultPort(d.type)));
    d.serialPort = draftTextOr(config, "serialPort", QString());
    d.baudRate = draftTextOr(config, "baudRate", QStringLiteral("9600"));
    d.printerName = draftTextOr(config, "printerName", QString());
    d.labelWidth = draftTextOr(config, "labelWidthMm", QStringLiteral("50"));
    d.labelHeight = draftTextOr(config, "labelHeightMm", QStringLiteral("30"));
    d.labelGap = draftTextOr(config, "labelGapMm", QStringLiteral("2"));
    d.labelCopies = draftTextOr(config, "copies", QStringLiteral("1"));
    const bool terminal = d.type == HardwareDeviceType::paymentTerminal;
    d.vendor = draftTextOr(config, "vendor", terminal ? QStringLiteral("pax") : QStringLiteral("generic"));
    d.protocol = draftTextOr(config, "protocol",
                             terminal ? QStringLiteral("pax_d230") : QStringLiteral("vendor_sdk"));
    d.dataBits = draftIntOr(config, "dataBits", 8);
    d.stopBits = draftIntOr(config, "stopBits", 1);
    d.parity = draftTextOr(config, "parity", QStringLiteral("none"));
    d.defaultUnit = draftTextOr(config, "defaultUnit", QStringLiteral("kg"));
    d.paperWidth = draftIntOr(config, "paperWidth", 58);
    d.language = draftTextOr(config, "language", QStringLiteral("tspl"));
    d.dpi = draftIntOr(config, "dpi", 203);
    d.printDirection = draftIntOr(config, "printDirection", 0);
    d.autoDetectLabelGap = draftFlagOr(config, "autoDetectLabelGap", false);
    d.autoCut = draftFlagOr(config, "autoCut", true);
    d.openDrawer = draftFlagOr(config, "openDrawer", false);
    d.turkishMode = draftTextOr(config, "turkishMode", QStringLiteral("universal"));
    return d;
}

std::optional<QString> DeviceDraft::validate() const
{
    using Conn = HardwareConnectionType;
    const bool cloud = connection == Conn::cloud;
    if (!cloud && name.trimmed().isEmpty())
        return QStringLiteral("Aygıt adı gereklidir.");
    if (connection == Conn::tcp) {
        if (host.trimmed().isEmpty())
            return QStringLiteral("IP adresi gereklidir.");
        if (!draftInRange(port, 1, 65535))
            return QStringLiteral("Port 1-65535 arasında olmalıdır.");
    }
    if (connection == Conn::serial) {
        if (serialPort.trimmed().isEmpty())
            return QStringLiteral("COM portu gereklidir.");
        if (!draftInRange(baudRate, 1, std::numeric_limits<qint64>::max()))
            return QStringLiteral("Baud değeri sıfırdan büyük olmalıdır.");
    }
    if (connection == Conn::windows && printerName.trimmed().isEmpty())
        return QStringLiteral("Windows yazıcı adı gereklidir.");
    if (connection == Conn::bluetooth && printerName.trimmed().isEmpty())
        return QStringLiteral("Bluetooth cihaz kimliği gereklidir.");
    if (cloud && !selectedShared)
        return QStringLiteral("Kullanılacak ortak cihazı seçin.");
    if (cloud)
        return std::nullopt;
    if (type == HardwareDeviceType::receiptPrinter && !draftInRange(labelCopies, 1, 20))
        return QStringLiteral("Kopya sayısı 1-20 arasında olmalıdır.");
    if (type == HardwareDeviceType::labelPrinter) {
        if (!draftInRange(labelWidth, 30, 100))
            return QStringLiteral("Etiket eni 30-100 mm arasında olmalıdır.");
        if (!draftInRange(labelHeight, 20, 100))
            return QStringLiteral("Etiket boyu 20-100 mm arasında olmalıdır.");
        if (!draftInRange(labelGap, 0, 10))
            return QStringLiteral("Etiket boşluğu 0-10 mm arasında olmalıdır.");
        if (!draftInRange(labelCopies, 1, 20))
            return QStringLiteral("Etiket adedi 1-20 arasında olmalıdır.");
    }
    return std::nullopt;
}

HardwareDevice DeviceDraft::build(const std::optional<HardwareDevice> &editing, const QDateTime &now) const
{
    HardwareDevice device;
    device.id = editing ? editing->id
                        : toName(type) + QLatin1Char('-') + QString::number(now.toMSecsSinceEpoch() * 1000);
    device.name = name.trimmed();
    device.type = type;
    device.connectionType = connection;
    const qint64 width = draftIntegerOr(labelWidth, 50);
    Json config = Json::object();
    config["host"] = host.trimmed();
    config["port"] = draftIntegerOr(port, DeviceLabels::defaultPort(type));
    config["serialPort"] = serialPort.trimmed();
    config["baudRate"] = draftIntegerOr(baudRate, 9600);
    config["dataBits"] = dataBits;
    config["stopBits"] = stopBits;
    config["parity"] = parity;
    config["defaultUnit"] = defaultUnit;
    config["printerName"] = connection == HardwareConnectionType::embedded ? QStringLiteral("sunmi")
                                                                            : printerName.trimmed();
    config["paperWidth"] = paperWidth;
    config["vendor"] = vendor;
    config["protocol"] = protocol;
    config["language"] = language;
    config["labelWidthMm"] = width;
    config["labelHeightMm"] = draftIntegerOr(labelHeight, 30);
    config["labelGapMm"] = draftIntegerOr(labelGap, 2);
    config["autoDetectLabelGap"] = language == u"tspl" ? autoDetectLabelGap : false;
    config["dpi"] = dpi;
    config["printableWidthDots"] = printableWidthDots(width, dpi);
    config["printDirection"] = printDirection;
    config["copies"] = draftIntegerOr(labelCopies, 1);
    config["autoCut"] = autoCut;
    config["openDrawer"] = openDrawer;
    config["turkishMode"] = turkishMode.isEmpty() ? QStringLiteral("universal") : turkishMode;
    device.configuration = std::move(config);
    device.enabled = true;
    device.status = HardwareDeviceStatus::unverified;
    return device;
}

} // namespace korvane
