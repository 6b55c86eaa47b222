/*
 * Keeps one device list out of two stores: printers live in the printing repository, other devices
 * in the preference registry, and loadAll() joins both with the printers first. The first load
 * fills empty stores from the device profile or the older settings. save(), remove() and
 * activate() write to the stores first and then end in publish(), which reads the list back, sets
 * it as the state and refreshes the backup and the shared presence. Which printer is in use is
 * decided by a route per document kind; a non-printer carries an "isActive" flag instead, and the
 * active one is mirrored into the older hardware settings. The notifier can be destroyed while a
 * coroutine waits, so members are touched after a wait only once a QPointer shows it is still
 * there.
 */
#include "providers/hardware/hardware_devices_notifier.h"

#include "domain/printing/printing_repository.h"
#include "infrastructure/repositories/shared_preferences_hardware_device_repository.h"
#include "platform/clock/clock.h"
#include "platform/logging/log_categories.h"
#include "providers/hardware/hardware_providers.h"
#include "providers/hardware/shared_hardware_providers.h"
#include "providers/printing/printing_providers.h"
#include "providers/settings/settings_providers.h"

#include <QCoro/QCoroSignal>
#include <QLoggingCategory>
#include <QPointer>

#include <cmath>

namespace korvane {

namespace {

Q_LOGGING_CATEGORY(lcHardwareRegistry, "korvane.hardware.registry")

// A non-printer counts as active unless its configuration says otherwise.
bool hardwareIsActiveNonPrinter(const HardwareDevice &device)
{
    return hardwareConfigBool(device.configuration, "isActive", true);
}

// How an older printer name is reached: the built-in printer, a Bluetooth address, or a print
// queue of the system.
HardwareConnectionType hardwarePrinterConnection(const QString &printerName)
{
    // The exact name is tested first, then a colon anywhere in the text: "00:11:22:33:44:55" gives
    // bluetooth, while "Kitchen" and an empty name both fall through to windows.
    if (printerName == QLatin1String("sunmi"))
        return HardwareConnectionType::embedded;
    if (printerName.contains(QLatin1Char(':')))
        return HardwareConnectionType::bluetooth;
    return HardwareConnectionType::windows;
}

// Converts millimetres to printer dots over 25.4 mm per inch, rounded to the nearest dot: 50 mm at
// 203 dpi is 399.6, so 400.
qint64 hardwareLabelWidthDots(qint64 widthMm, qint64 dpi)
{
    return qint64(std::round(double(widthMm) * double(dpi) / 25.4));
}

// Builds a device from older settings. Fields not set here, such as enabled and status, keep the
// defaults of HardwareDevice.
HardwareDevice hardwareImportedDevice(QString id,
                                      QString name,
                                      HardwareDeviceType type,
                                      HardwareConnectionType connection,
                                      Json configuration)
{
    HardwareDevice device;
    device.id = std::move(id);
    device.name = std::move(name);
    device.type = type;
    device.connectionType = connection;
    device.configuration = std::move(configuration);
    return device;
}

// The fallback is decoded as UTF-8 because the Turkish names passed in contain letters outside
// ASCII.
QString hardwareNonEmpty(const QString &text, const char *fallback)
{
    return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}

} // namespace

HardwareDevicesNotifier::HardwareDevicesNotifier(Ref ref)
    : m_ref(std::move(ref))
{ }

QString HardwareDevicesNotifier::migratedPreferenceKey()
{
    return SharedPreferencesHardwareDeviceRepository::migratedKey();
}

void HardwareDevicesNotifier::build()
{
    // Must be set before loadFirst() is called below: a QCoro task starts running at once, and its
    // first step already reads the registry.
    m_registry = m_ref.watch(hardwareDeviceRepositoryProvider);
    m_ref.onDispose([this] {
        dropRunningLoads();
        // A start-up step still waiting for the first list (the program is being built again)
        // hears on the next turn that none will come, instead of waiting for ever.
        QMetaObject::invokeMethod(
                this,
                [this] {
                    if (state().isLoading())
                        setState(AsyncValue<QList<HardwareDevice>>::error(
                                std::make_exception_ptr(StateError(QStringLiteral(
                                        "The device list was disposed while it loaded")))));
                },
                Qt::QueuedConnection);
    });
    // The task handle is dropped on purpose; the coroutine runs on without it, and its outcome is
    // seen through state() or loaded().
    auto loading = load(loadFirst());
    Q_UNUSED(loading);
}

QCoro::Task<QList<HardwareDevice>> HardwareDevicesNotifier::loaded()
{
    // A change signal does not prove that loading is over, so the state is tested again after each
    // wake-up. The pointer is tested first because state() must not be called on a destroyed
    // notifier.
    const QPointer<HardwareDevicesNotifier> alive(this);
    while (alive && state().isLoading())
        co_await qCoro(static_cast<StateNotifierBase *>(this), &StateNotifierBase::changed);
    if (!alive)
        throw StateError(QStringLiteral("The device list was disposed while it loaded"));
    co_return state().value();
}

// The empty list for other types turns the loops over kinds in savePrinter(), routePrinterKinds()
// and remove() into no-ops.
QList<PrintDocumentKind> HardwareDevicesNotifier::printKinds(HardwareDeviceType type)
{
    switch (type) {
    case HardwareDeviceType::receiptPrinter:
        return { PrintDocumentKind::receipt };
    case HardwareDeviceType::labelPrinter:
        return { PrintDocumentKind::productLabel, PrintDocumentKind::orderLabel };
    default:
        return {};
    }
}

// Splits a device's flat configuration in two: the whole of it, less "activeFor", becomes the
// transport configuration, and the print settings are also translated into capability names.
// fromPrinterProfile() reverses this, so a setting added here needs its counterpart there to
// survive a reload.
PrinterDeviceProfile HardwareDevicesNotifier::toPrinterProfile(const HardwareDevice &device,
                                                               const QDateTime &now)
{
    const Json &c = device.configuration;
    PrinterDeviceProfile printer;
    printer.id = device.id;
    printer.name = device.name;
    // The language follows from the device type alone; a "language" entry in the configuration
    // does not change it.
    const bool label = device.type == HardwareDeviceType::labelPrinter;
    printer.language = label ? PrinterLanguage::tspl : PrinterLanguage::escPos;
    switch (device.connectionType) {
    case HardwareConnectionType::bluetooth:
    case HardwareConnectionType::windows:
        // Bluetooth printers go through the system's print queue as well, so a device saved as
        // bluetooth is read back by fromPrinterProfile() as windows.
        printer.transport = PrinterTransportKind::windowsSpooler;
        break;
    case HardwareConnectionType::embedded:
        printer.transport = PrinterTransportKind::embedded;
        break;
    case HardwareConnectionType::cloud:
        printer.transport = PrinterTransportKind::cloudRelay;
        break;
    default:
        // Connection types not named above, serial among them, end up as tcp.
        printer.transport = PrinterTransportKind::tcp;
    }
    printer.transportConfig = c;
    // The active kinds are derived from the routes on every listing, so a stored copy would go
    // stale as soon as a route moved to another printer.
    printer.transportConfig.erase("activeFor");
    const QString sharedPrefix = QStringLiteral("shared:");
    // The owner's id is the part after the prefix: "shared:42" gives "42". An id already in the
    // configuration wins.
    if (device.id.startsWith(sharedPrefix) && !printer.transportConfig.contains("hardwareId"))
        printer.transportConfig["hardwareId"] = device.id.mid(sharedPrefix.size());

    Json caps = Json::object();
    if (label) {
        const qint64 dpi = hardwareConfigInt(c, "dpi", 203);
        const qint64 width = hardwareConfigInt(c, "labelWidthMm", 50);
        // Zero or a missing value means "not configured", and the width is then computed from the
        // label: 50 mm at 203 dpi gives 400 dots. From 1 upwards the configured value is used
        // unchanged.
        const qint64 configuredDots = hardwareConfigInt(c, "printableWidthDots", 0);
        caps["dpi"] = dpi;
        caps["mediaWidthMm"] = width;
        caps["mediaHeightMm"] = hardwareConfigInt(c, "labelHeightMm", 30);
        caps["gapMm"] = hardwareConfigInt(c, "labelGapMm", 2);
        caps["autoDetectGap"] = hardwareConfigBool(c, "autoDetectLabelGap", false);
        caps["printableWidthDots"]
                = configuredDots >= 1 ? configuredDots : hardwareLabelWidthDots(width, dpi);
        caps["direction"] = hardwareConfigInt(c, "printDirection", 0);
        caps["raster"] = true;
    } else {
        const qint64 paper = hardwareConfigInt(c, "paperWidth", 58);
        caps["paperWidthMm"] = paper;
        // There are just two widths: paper of 58 mm or less gets 384 dots, anything wider, such as
        // 80 mm, gets 576.
        caps["printableWidthDots"] = paper > 58 ? 576 : 384;
        caps["raster"] = true;
        caps["cutter"] = hardwareConfigBool(c, "autoCut", false);
        caps["cashDrawer"] = hardwareConfigBool(c, "openDrawer", false);
        // The code page the editor set, frozen with each job as the drawer switch is.
        if (const QString mode = hardwareConfigText(c, "turkishMode"); !mode.isEmpty())
            caps["turkishMode"] = mode;
    }
    printer.capabilities = std::move(caps);
    printer.enabled = device.enabled;
    printer.createdAt = now;
    printer.updatedAt = now;
    printer.lastTestedAt = device.lastTestedAt;
    // Offline counts as a failed test, so it comes back as error after a reload. A status not
    // listed here leaves the test result unset, which fromPrinterProfile() tells apart from a
    // failure.
    switch (device.status) {
    case HardwareDeviceStatus::ready:
        printer.lastTestSucceeded = true;
        break;
    case HardwareDeviceStatus::error:
    case HardwareDeviceStatus::offline:
        printer.lastTestSucceeded = false;
        break;
    default:
        break;
    }
    // The print queue's device has one message field, so an error takes precedence over an
    // ordinary message. The test result decides on the way back which of the two fields it fills.
    printer.lastTestMessage = device.lastError ? device.lastError : device.lastMessage;
    return printer;
}

// Rebuilds the configuration from the transport configuration, then lays the capability values
// over it, so a capability wins when both hold the same setting. `activeFor` comes from the caller
// because the profile itself knows nothing of routes.
HardwareDevice HardwareDevicesNotifier::fromPrinterProfile(const PrinterDeviceProfile &printer,
                                                           const QStringList &activeFor)
{
    HardwareDevice device;
    device.id = printer.id;
    device.name = printer.name;
    device.enabled = printer.enabled;
    device.lastTestedAt = printer.lastTestedAt;
    const bool label = printer.language == PrinterLanguage::tspl;
    device.type = label ? HardwareDeviceType::labelPrinter : HardwareDeviceType::receiptPrinter;
    // Usb has no counterpart in this mapping and is shown as windows, the same as a spooler
    // printer.
    switch (printer.transport) {
    case PrinterTransportKind::tcp:
        device.connectionType = HardwareConnectionType::tcp;
        break;
    case PrinterTransportKind::windowsSpooler:
    case PrinterTransportKind::usb:
        device.connectionType = HardwareConnectionType::windows;
        break;
    case PrinterTransportKind::bluetooth:
        device.connectionType = HardwareConnectionType::bluetooth;
        break;
    case PrinterTransportKind::embedded:
        device.connectionType = HardwareConnectionType::embedded;
        break;
    case PrinterTransportKind::cloudRelay:
        device.connectionType = HardwareConnectionType::cloud;
        break;
    }
    // Anything but an object is replaced by an empty one, since the writes by key below need an
    // object.
    Json config = printer.transportConfig.is_object() ? printer.transportConfig : Json::object();
    Json kinds = Json::array();
    for (const QString &kind : activeFor)
        kinds.push_back(kind);
    config["activeFor"] = std::move(kinds);
    const Json &caps = printer.capabilities;
    // A missing capability yields a JSON null, so its configuration key is still written, holding
    // null.
    const auto capability = [&caps](const char *key) {
        return caps.is_object() && caps.contains(key) ? caps[key] : Json(nullptr);
    };
    if (label) {
        config["language"] = "tspl";
        config["dpi"] = capability("dpi");
        config["labelWidthMm"] = capability("mediaWidthMm");
        config["labelHeightMm"] = capability("mediaHeightMm");
        config["labelGapMm"] = capability("gapMm");
        config["autoDetectLabelGap"] = capability("autoDetectGap");
        config["printableWidthDots"] = capability("printableWidthDots");
        config["printDirection"] = capability("direction");
    } else {
        config["paperWidth"] = capability("paperWidthMm");
        config["autoCut"] = capability("cutter");
        config["openDrawer"] = capability("cashDrawer");
        // Copied only when it is text, so that a printer without a code page setting gets no null
        // entry here, unlike the keys above.
        if (capability("turkishMode").is_string())
            config["turkishMode"] = capability("turkishMode");
    }
    device.configuration = std::move(config);
    // Three cases: succeeded, failed, or no result on record. In the last one neither comparison
    // holds, the status keeps its default and the message is treated as an ordinary one.
    if (printer.lastTestSucceeded == true) {
        device.status = HardwareDeviceStatus::ready;
        device.lastMessage = printer.lastTestMessage;
    } else if (printer.lastTestSucceeded == false) {
        device.status = HardwareDeviceStatus::error;
        device.lastError = printer.lastTestMessage;
    } else {
        device.lastMessage = printer.lastTestMessage;
    }
    return device;
}

// Reads both stores afresh on each call and keeps nothing, so the result reflects whatever was
// written just before.
QList<HardwareDevice> HardwareDevicesNotifier::loadAll()
{
    QList<HardwareDevice> others;
    // A printer still in the registry is skipped here and stays out of the list until
    // movePrintersOutOfRegistry() has moved it.
    for (const HardwareDevice &device : m_registry->getAll()) {
        if (!device.isPrinter())
            others.append(device);
    }
    const auto printing = m_ref.read(printingRepositoryProvider);
    QList<PrinterRoute> routes;
    for (const PrintDocumentKind kind : { PrintDocumentKind::receipt,
                                          PrintDocumentKind::productLabel,
                                          PrintDocumentKind::orderLabel }) {
        if (auto route = printing->getRoute(kind))
            routes.append(*route);
    }
    QList<HardwareDevice> devices;
    for (const PrinterDeviceProfile &printer : printing->getDevices()) {
        QStringList activeFor;
        // One printer can serve several kinds: a label printer routed for product and order labels
        // gets both names. A printer without a route gets an empty list.
        for (const PrinterRoute &route : routes) {
            if (route.deviceId == printer.id)
                activeFor.append(toName(route.kind));
        }
        devices.append(fromPrinterProfile(printer, activeFor));
    }
    devices.append(others);
    return devices;
}

void HardwareDevicesNotifier::movePrintersOutOfRegistry()
{
    for (const HardwareDevice &device : m_registry->getAll()) {
        if (!device.isPrinter())
            continue;
        // Saved before it is removed, so a failing save leaves the printer in the registry for the
        // next load to move. Routes are created only for kinds that have none, which leaves
        // existing choices alone.
        savePrinter(device, true);
        m_registry->remove(device.id);
    }
}

// Tries the sources in order and stops at the first that gives devices: the stores themselves, the
// saved device profile, then the older settings. The later steps run only on empty stores, so they
// cannot overwrite devices already set up.
QCoro::Task<QList<HardwareDevice>> HardwareDevicesNotifier::loadFirst()
{
    const QPointer<HardwareDevicesNotifier> alive(this);
    movePrintersOutOfRegistry();
    QList<HardwareDevice> devices = loadAll();
    if (!devices.isEmpty())
        co_return devices;

    QList<HardwareDevice> restored;
    // A failed restore is logged and treated like an empty one, so the load still goes on to the
    // older settings.
    try {
        const auto profiles = m_ref.read(deviceHardwareProfileServiceProvider);
        auto restoring = profiles->restore();
        restored = co_await restoring;
    } catch (...) {
        qCWarning(lcHardwareRegistry).noquote()
                << "Device profile restore failed:" << currentErrorText();
    }
    // The notifier may have gone during the restore; m_registry and m_ref must not be used past
    // this point without the check.
    if (!alive)
        co_return QList<HardwareDevice> {};
    if (!restored.isEmpty()) {
        for (const HardwareDevice &device : restored) {
            if (device.isPrinter()) {
                savePrinter(device, true);
            } else {
                m_registry->save(device);
                syncLegacy(device);
            }
        }
        // Read back from the stores instead of returning `restored`, because saving the printers
        // may have created routes that belong in `activeFor`.
        co_return loadAll();
    }
    const auto prefs = m_ref.read(sharedPreferencesProvider);
    // With the import already done, an empty list is a valid result; importing again would bring
    // back devices the user has removed.
    if (prefs->getBool(migratedPreferenceKey()).value_or(false))
        co_return QList<HardwareDevice> {};
    migrate();
    // The import writes its printers to the registry too, so they have to be moved a second time
    // before loadAll() can show them.
    movePrintersOutOfRegistry();
    co_return loadAll();
}

// Turns the older settings into at most four devices, one per kind of hardware. The ids are fixed,
// so an import that runs again after a failure uses the same ids as before.
void HardwareDevicesNotifier::migrate()
{
    const Settings settings = m_ref.read(settingsRepositoryProvider)->getSettings();
    const auto prefs = m_ref.read(sharedPreferencesProvider);
    const HardwareConfig legacy = HardwareConfig::read(*prefs);
    QList<HardwareDevice> imported;

    const QString printerName = settings.printerName.value_or(QString());
    const QString printerIp = settings.printerIp.value_or(QString());
    // Either a name or an address is enough. An address makes it a tcp printer whatever its name
    // is; without one the name decides, so "sunmi" alone gives embedded.
    if (!printerName.isEmpty() || !printerIp.isEmpty()) {
        Json c = Json::object();
        c["printerName"] = printerName;
        c["host"] = printerIp;
        c["port"] = settings.printerPort;
        c["paperWidth"] = settings.paperWidth;
        imported.append(hardwareImportedDevice(QStringLiteral("receipt-printer-primary"),
                                               hardwareNonEmpty(printerName, "Fiş Yazıcısı"),
                                               HardwareDeviceType::receiptPrinter,
                                               printerIp.isEmpty()
                                                       ? hardwarePrinterConnection(printerName)
                                                       : HardwareConnectionType::tcp,
                                               std::move(c)));
    }
    if (settings.labelPrinterEnabled) {
        const QString name = settings.labelPrinterName.value_or(QString());
        const QString ip = settings.labelPrinterIp.value_or(QString());
        Json c = Json::object();
        c["printerName"] = name;
        c["host"] = ip;
        c["port"] = settings.labelPrinterPort;
        c["language"] = settings.labelPrinterLanguage;
        c["labelWidthMm"] = settings.labelWidthMm;
        c["labelHeightMm"] = settings.labelHeightMm;
        c["labelGapMm"] = settings.labelGapMm;
        c["autoDetectLabelGap"] = settings.labelAutoDetectGap;
        c["dpi"] = settings.labelDpi;
        c["copies"] = settings.labelPrinterCopies;
        // Stored as an explicit width, which toPrinterProfile() then takes as it is: 40 mm at 203
        // dpi is 319.7, so 320 dots.
        c["printableWidthDots"] = hardwareLabelWidthDots(settings.labelWidthMm, settings.labelDpi);
        imported.append(hardwareImportedDevice(QStringLiteral("label-printer-primary"),
                                               hardwareNonEmpty(name, "Etiket Yazıcısı"),
                                               HardwareDeviceType::labelPrinter,
                                               ip.isEmpty() ? hardwarePrinterConnection(name)
                                                            : HardwareConnectionType::tcp,
                                               std::move(c)));
    }
    // Network and serial fields are both carried over, whichever is in use. Only the text "serial"
    // selects the serial connection and any other value becomes tcp; the payment terminal below
    // follows the same rule.
    if (legacy.hasScale()) {
        Json c = Json::object();
        c["host"] = legacy.scaleHost;
        c["port"] = legacy.scalePort;
        c["serialPort"] = legacy.scaleSerialPort;
        c["baudRate"] = legacy.scaleBaudRate;
        c["dataBits"] = legacy.scaleDataBits;
        c["stopBits"] = legacy.scaleStopBits;
        c["parity"] = legacy.scaleParity;
        c["defaultUnit"] = legacy.scaleDefaultUnit;
        imported.append(hardwareImportedDevice(QStringLiteral("scale-primary"),
                                               QStringLiteral("Terazi"),
                                               HardwareDeviceType::scale,
                                               legacy.scaleConnection == QLatin1String("serial")
                                                       ? HardwareConnectionType::serial
                                                       : HardwareConnectionType::tcp,
                                               std::move(c)));
    }
    if (legacy.hasPosBridge()) {
        Json c = Json::object();
        c["serialPort"] = legacy.posSerialPort;
        c["baudRate"] = legacy.posBaudRate;
        c["host"] = legacy.posHost;
        c["port"] = legacy.posPort;
        c["vendor"] = legacy.posVendor;
        c["protocol"] = legacy.posProtocol;
        imported.append(hardwareImportedDevice(QStringLiteral("payment-terminal-primary"),
                                               QStringLiteral("Fiziksel POS"),
                                               HardwareDeviceType::paymentTerminal,
                                               legacy.posConnection == QLatin1String("serial")
                                                       ? HardwareConnectionType::serial
                                                       : HardwareConnectionType::tcp,
                                               std::move(c)));
    }
    for (const HardwareDevice &device : imported)
        m_registry->save(device);
    // Only after the last device, so a failed import runs again at the next load.
    prefs->setBool(migratedPreferenceKey(), true);
}

// With `createRouteWhenMissing` the printer takes just the kinds nobody serves yet. The device is
// stored before its routes, so a route is not written for a printer whose save failed.
void HardwareDevicesNotifier::savePrinter(const HardwareDevice &device, bool createRouteWhenMissing)
{
    const auto printing = m_ref.read(printingRepositoryProvider);
    printing->saveDevice(toPrinterProfile(device, Clock::instance().now()));
    if (!createRouteWhenMissing)
        return;
    for (const PrintDocumentKind kind : printKinds(device.type)) {
        if (!printing->getRoute(kind))
            savePrinterRoute(kind, device.id);
    }
}

// Replaces the route of one kind. A route needs a design, so the default one is taken, or the
// first when none is marked; with no design at all it throws before anything is written.
void HardwareDevicesNotifier::savePrinterRoute(PrintDocumentKind kind, const QString &printerId)
{
    const auto printing = m_ref.read(printingRepositoryProvider);
    const QList<PrintDesignProfile> profiles = printing->getDesignProfiles(kind);
    if (profiles.isEmpty())
        throw StateError(toName(kind) + QStringLiteral(" için tasarım profili bulunamadı."));
    const auto chosen = std::find_if(profiles.begin(),
                                     profiles.end(),
                                     [](const PrintDesignProfile &p) { return p.isDefault; });
    const PrintDesignProfile &profile = chosen != profiles.end() ? *chosen : profiles.first();
    printing->saveRoute(PrinterRoute { kind, printerId, profile.id, Clock::instance().now() });
}

// Takes over all kinds of the printer's type even when another printer holds them, unlike the
// route creation in savePrinter().
void HardwareDevicesNotifier::routePrinterKinds(const HardwareDevice &printer)
{
    for (const PrintDocumentKind kind : printKinds(printer.type))
        savePrinterRoute(kind, printer.id);
}

void HardwareDevicesNotifier::syncLegacy(const HardwareDevice &device)
{
    writeLegacy(m_ref.read(hardwareConfigProvider)->withDevice(device));
}

// Clears the older settings for the whole device type, so it fits only when no other device of
// that type is left to take over.
void HardwareDevicesNotifier::disableLegacy(const HardwareDevice &device)
{
    writeLegacy(m_ref.read(hardwareConfigProvider)->withoutDeviceType(device.type));
}

void HardwareDevicesNotifier::writeLegacy(const std::optional<HardwareConfig> &next)
{
    if (!next)
        return;
    saveHardwareConfig(*m_ref.read(sharedPreferencesProvider), *next);
    // Invalidated after the write, so the next reader builds its configuration from the new
    // values.
    m_ref.container().invalidate(hardwareConfigProvider);
}

QCoro::Task<> HardwareDevicesNotifier::save(HardwareDevice device)
{
    if (device.isPrinter()) {
        savePrinter(device, true);
        // An enabled printer takes over its kinds on every save, not only on the first. A disabled
        // one keeps to the kinds that had no route.
        if (device.enabled)
            routePrinterKinds(device);
    } else {
        const QList<HardwareDevice> stored = m_registry->getAll();
        const auto existing = std::find_if(
                stored.begin(), stored.end(), [&](const auto &d) { return d.id == device.id; });
        const bool othersOfType = std::any_of(stored.begin(), stored.end(), [&](const auto &d) {
            return d.type == device.type && d.id != device.id;
        });
        // The flag comes from the stored device, never from the caller's copy. The first scale
        // saved becomes active, a second one inactive, and saving either again keeps its flag;
        // switching is left to activate().
        const bool active
                = existing == stored.end() ? !othersOfType : hardwareIsActiveNonPrinter(*existing);
        const HardwareDevice copy = device.withConfigurationValue("isActive", active);
        m_registry->save(copy);
        // An inactive device must not replace the active one in the older settings, which are
        // written per device type.
        if (active)
            syncLegacy(copy);
    }
    co_await publish();
}

QCoro::Task<> HardwareDevicesNotifier::remove(HardwareDevice device)
{
    if (device.isPrinter()) {
        const auto printing = m_ref.read(printingRepositoryProvider);
        const PrinterLanguage language = device.type == HardwareDeviceType::labelPrinter
                ? PrinterLanguage::tspl
                : PrinterLanguage::escPos;
        // The first other enabled printer with the same language can take over; a receipt printer
        // never inherits label kinds.
        std::optional<QString> alternative;
        for (const PrinterDeviceProfile &printer : printing->getDevices()) {
            if (printer.enabled && printer.id != device.id && printer.language == language) {
                alternative = printer.id;
                break;
            }
        }
        for (const PrintDocumentKind kind : printKinds(device.type)) {
            const auto route = printing->getRoute(kind);
            // Only routes pointing at the removed printer are handed over, and this happens before
            // deleteDevice(). Without an alternative they are not touched here.
            if (route && route->deviceId == device.id && alternative)
                savePrinterRoute(kind, *alternative);
        }
        printing->deleteDevice(device.id);
    } else {
        const QList<HardwareDevice> stored = m_registry->getAll();
        const auto other = std::find_if(stored.begin(), stored.end(), [&](const auto &d) {
            return d.type == device.type && d.id != device.id;
        });
        // Removing an inactive device leaves the others as they are. For an active one, the first
        // other device of its type becomes active, or the older settings lose that type when there
        // is none.
        if (hardwareIsActiveNonPrinter(device)) {
            if (other != stored.end()) {
                const HardwareDevice successor = other->withConfigurationValue("isActive", true);
                m_registry->save(successor);
                syncLegacy(successor);
            } else {
                disableLegacy(device);
            }
        }
        m_registry->remove(device.id);
    }
    co_await publish();
}

QCoro::Task<> HardwareDevicesNotifier::activate(HardwareDevice device)
{
    if (device.isPrinter()) {
        const HardwareDevice enabled = device.copyWith({ .enabled = true });
        // Saved without creating routes, since the next call writes the route of each kind anyway.
        savePrinter(enabled);
        routePrinterKinds(enabled);
    } else {
        // The others of this type are switched off first, which keeps at most one active device
        // per type: with scales A (active) and B, activating B stores A as inactive and then B as
        // active.
        for (const HardwareDevice &stored : m_registry->getAll()) {
            if (stored.type == device.type && stored.id != device.id)
                m_registry->save(stored.withConfigurationValue("isActive", false));
        }
        const HardwareDevice active
                = device.withConfigurationValue("isActive", true).copyWith({ .enabled = true });
        syncLegacy(active);
        m_registry->save(active);
    }
    co_await publish();
}

// Ends each change. The caller's task finishes only after backup and presence have been tried,
// although listeners have the new list well before that.
QCoro::Task<> HardwareDevicesNotifier::publish()
{
    // Read before the state is touched, so a store that throws here leaves the previous list in
    // place.
    QList<HardwareDevice> devices = loadAll();
    // A load still running would otherwise overwrite the newer list when it ends.
    dropRunningLoads();
    setState(Value::data(devices));

    // Devices reached through the cloud are left out of both the backup and the presence, which
    // cover this workstation's own hardware.
    QList<HardwareDevice> local;
    for (const HardwareDevice &device : devices) {
        if (device.connectionType != HardwareConnectionType::cloud)
            local.append(device);
    }
    const QPointer<HardwareDevicesNotifier> alive(this);
    // A copy of the reference lives in the coroutine, so the steps after a wait need not go
    // through the member.
    const Ref ref = m_ref;
    try {
        const auto profiles = ref.read(deviceHardwareProfileServiceProvider);
        auto backingUp = profiles->backup(local);
        co_await backingUp;
    } catch (...) {
        qCWarning(lcHardwareRegistry).noquote()
                << "Device profile backup failed:" << currentErrorText();
    }
    if (!alive)
        co_return;
    // Runs even when the backup failed, since the two are independent. The list is moved in
    // because this is its last use.
    try {
        const auto shared = ref.read(sharedHardwareServiceProvider);
        auto publishing = shared->publishPresence(std::move(local));
        co_await publishing;
    } catch (...) {
        qCWarning(lcHardwareRegistry).noquote()
                << "Shared hardware presence failed:" << currentErrorText();
    }
    // Done after a failed presence update as well, so that the shared devices are read again in
    // either case.
    if (alive)
        ref.container().invalidate(sharedHardwareDevicesProvider);
}

} // namespace korvane
