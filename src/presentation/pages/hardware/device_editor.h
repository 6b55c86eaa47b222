#pragma once

// The device editor: three steps to add a device (type, connection, details) or the details of
// a stored one, a draft that nothing stores until it is saved, a test of the draft against the
// real device, and the find buttons that fill in candidates. Saving closes the overlay it sits
// in as accepted; anything else closes it without a result.

#include "domain/hardware/hardware_device.h"
#include "infrastructure/hardware/shared_hardware_service.h"
#include "infrastructure/printing/printer_discovery_service.h"
#include "platform/container/container.h"
#include "presentation/pages/hardware/device_draft.h"

#include <QCoro/QCoroTask>

#include <QWidget>

#include <optional>

class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace korvane {

class EditorActionBar;

class DeviceEditor : public QWidget
{
    Q_OBJECT
public:
    DeviceEditor(Container &container, std::optional<HardwareDevice> device, bool asDialog,
                 QWidget *parent = nullptr);

    bool isEditing() const { return m_device.has_value(); }
    bool asDialog() const { return m_asDialog; }
    const DeviceDraft &draft() const { return m_draft; }
    int step() const { return m_step; }
    bool isBusy() const { return m_busy; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<HardwareTestResult> &lastTest() const { return m_lastTest; }
    const std::optional<QString> &testedFingerprint() const { return m_testedFingerprint; }
    const QList<DiscoveredPrinter> &discoveredPrinters() const { return m_discoveredPrinters; }
    const QList<DiscoveredSerialDevice> &serialDevices() const { return m_serialDevices; }
    const QList<SharedHardwareDevice> &sharedDevices() const { return m_sharedDevices; }
    bool isScanningNetwork() const { return m_scanningNetwork; }
    bool isReadingWindowsPrinters() const { return m_readingWindowsPrinters; }
    bool isLoadingShared() const { return m_loadingShared; }

    // The user's text scale; above 1.1 the action bar stands in a column.
    void setTextScale(qreal scale);

    QToolButton *closeButton() const { return m_close; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *testButton() const { return m_test; }
    QPushButton *mainButton() const { return m_main; }
    EditorActionBar *actionBar() const { return m_actionBar; }
    // A text field of the form by its draft name ("name", "host", "port", …), while shown.
    QLineEdit *field(const QString &name) const;

    // The steps and the choices, as the cards and buttons run them.
    void chooseType(HardwareDeviceType type);
    void selectConnection(HardwareConnectionType connection);
    void goBack();
    void continueStep();
    // Puts `text` into the draft field `name`, as typing does.
    void setFieldText(const QString &name, const QString &text);

    void chooseNetworkCandidate(const DiscoveredPrinter &candidate);
    void chooseSerialDevice(const DiscoveredSerialDevice &device);
    void chooseQueue(const DiscoveredPrinter &queue);
    void chooseShared(const SharedHardwareDevice &device);

    // The awaited operations behind the buttons; each applies its outcome only while the editor
    // still exists.
    QCoro::Task<> saveDevice();
    QCoro::Task<> testDraft();
    QCoro::Task<> discoverWindowsPrinters();
    QCoro::Task<> discoverNetworkPrinters();
    QCoro::Task<> discoverSerialPorts();
    QCoro::Task<> discoverSharedDevices();

Q_SIGNALS:
    // The editor is done; `saved` when a device was stored or a shared printer taken into use.
    void finished(bool saved);

private:
    void render();
    void finish(bool saved);
    void setError(std::optional<QString> error);
    QString title() const;
    QString subtitle() const;

    QWidget *typeStep();
    QWidget *connectionStep();
    QWidget *detailsStep();
    QWidget *connectionBlock();
    QWidget *typeBlock();
    QWidget *textField(const QString &name, const QString &label, const QString &hint = {},
                       bool numeric = false, bool readOnly = false);
    QWidget *findButton(const QString &idle, const QString &icon, const QString &running, bool busy,
                        QCoro::Task<> (DeviceEditor::*action)());
    QString *draftField(const QString &name);

    Container &m_container;
    std::optional<HardwareDevice> m_device;
    bool m_asDialog;
    qreal m_textScale = 1.0;
    DeviceDraft m_draft;
    int m_step = 0;
    bool m_busy = false;
    bool m_readingWindowsPrinters = false;
    bool m_scanningNetwork = false;
    bool m_loadingShared = false;
    QList<DiscoveredPrinter> m_discoveredPrinters;
    QList<DiscoveredSerialDevice> m_serialDevices;
    QList<SharedHardwareDevice> m_sharedDevices;
    std::optional<QString> m_error;
    std::optional<HardwareTestResult> m_lastTest;
    std::optional<QString> m_testedFingerprint;
    bool m_finished = false;

    QVBoxLayout *m_root = nullptr;
    QWidget *m_frame = nullptr;
    QToolButton *m_close = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_test = nullptr;
    QPushButton *m_main = nullptr;
    EditorActionBar *m_actionBar = nullptr;
};

} // namespace korvane
