#include "presentation/pages/hardware/device_editor.h"

#include "config/theme/app_colors.h"
#include "config/theme/app_typography.h"
#include "domain/services/detached_task.h"
#include "platform/async/alive_guard.h"
#include "platform/clock/clock.h"
#include "presentation/pages/hardware/device_editor_layouts.h"
#include "presentation/pages/hardware/device_labels.h"
#include "presentation/pages/hardware/device_manager_cards.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/host_overlay.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_scroll_area.h"
#include "presentation/widgets/kit_text.h"
#include "providers/hardware/hardware_providers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

QFrame *editorDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("QFrame { background: #DFE6E1; border: none; }"));
    return line;
}

QPushButton *editorButton(const QString &text, const QString &icon, const QString &kind, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(42);
    if (kind == u"filled") {
        button->setStyleSheet(QStringLiteral(
                "QPushButton { background: #11875D; color: white; border: none; border-radius: 12px;"
                " padding: 8px 18px; font-weight: 600; }"
                "QPushButton:disabled { background: #8CC5AE; }"));
        if (!icon.isEmpty())
            button->setIcon(KitIcon::icon(icon, Qt::white, 18));
    } else if (kind == u"outlined") {
        button->setStyleSheet(QStringLiteral(
                "QPushButton { background: white; color: #11875D; border: 1px solid #11875D;"
                " border-radius: 12px; padding: 8px 16px; font-weight: 600; }"
                "QPushButton:disabled { color: #91A098; border-color: #DFE6E1; }"));
        if (!icon.isEmpty())
            button->setIcon(KitIcon::icon(icon, AppColors::primary, 18));
    } else {
        button->setStyleSheet(QStringLiteral(
                "QPushButton { background: transparent; color: #617069; border: none;"
                " padding: 8px 10px; font-weight: 600; }"
                "QPushButton:disabled { color: #B5C0BA; }"));
        if (!icon.isEmpty())
            button->setIcon(KitIcon::icon(icon, AppColors::muted, 18));
    }
    return button;
}

} // namespace

DeviceEditor::DeviceEditor(Container &container, std::optional<HardwareDevice> device, bool asDialog,
                           QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_device(std::move(device))
    , m_asDialog(asDialog)
    , m_draft(DeviceDraft::initial(m_device))
    , m_step(m_device ? 2 : 0)
{
    setObjectName(QStringLiteral("hardware-device-editor"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#hardware-device-editor { background: white; }"));
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    render();
}

void DeviceEditor::setTextScale(qreal scale)
{
    m_textScale = scale;
    render();
}

QString DeviceEditor::title() const
{
    return m_device ? m_device->name : QStringLiteral("Yeni aygıt ekle");
}

QString DeviceEditor::subtitle() const
{
    if (m_device)
        return QStringLiteral("Aygıt ayarları · ") + DeviceLabels::deviceFriendlyIdentity(*m_device);
    return QString::number(m_step + 1) + QStringLiteral("/3 · İşletmenize yeni bir donanım bağlayın");
}

void DeviceEditor::render()
{
    int scrolled = 0;
    if (m_frame) {
        if (auto *scroll = m_frame->findChild<QScrollArea *>(QStringLiteral("editor-body")))
            scrolled = scroll->verticalScrollBar()->value();
        // Called from the signals of the old frame's own buttons: it goes on the next turn.
        m_frame->hide();
        m_frame->setParent(nullptr);
        m_frame->deleteLater();
    }
    m_frame = new QWidget(this);
    auto *column = new QVBoxLayout(m_frame);
    column->setContentsMargins(0, m_asDialog ? 6 : 0, 0, 0);
    column->setSpacing(0);

    const QColor accent = DeviceLabels::typeColor(m_draft.type);
    auto *header = new QWidget(m_frame);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 14, 12, 14);
    headerRow->setSpacing(12);
    auto *badge = new QLabel(header);
    badge->setFixedSize(44, 44);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(KitIcon::pixmap(DeviceLabels::typeIcon(m_draft.type), accent, 22, devicePixelRatioF()));
    badge->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1,%2,%3,0.12); border-radius: 12px; }")
                                 .arg(accent.red())
                                 .arg(accent.green())
                                 .arg(accent.blue()));
    headerRow->addWidget(badge);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *titleLabel = KitText::label(title(), AppTextStyle::titleMedium, header);
    titleLabel->setObjectName(QStringLiteral("editor-title"));
    titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(titleLabel);
    auto *subtitleLabel = KitText::label(subtitle(), KitText::font(AppTextStyle::bodySmall), AppColors::muted, header);
    subtitleLabel->setObjectName(QStringLiteral("editor-subtitle"));
    subtitleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(subtitleLabel);
    headerRow->addLayout(titles, 1);
    m_close = KitIcon::closeButton(header, AppColors::muted, QStringLiteral("editor-close"), QStringLiteral("Kapat"));
    m_close->setEnabled(!m_busy);
    connect(m_close, &QToolButton::clicked, this, [this] { finish(false); });
    headerRow->addWidget(m_close, 0, Qt::AlignTop);
    column->addWidget(header);
    column->addWidget(editorDivider(m_frame));

    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(20, 16, 20, 20);
    bodyColumn->setSpacing(16);
    if (!m_device)
        bodyColumn->addWidget(new EditorProgress(m_step, body));
    bodyColumn->addWidget(m_step == 0 ? typeStep() : m_step == 1 ? connectionStep() : detailsStep());
    if (m_error)
        bodyColumn->addWidget(new InlineError(*m_error, body));
    bodyColumn->addStretch(1);
    auto *scroll = KitScrollArea::vertical(body, Qt::white, m_frame);
    scroll->setObjectName(QStringLiteral("editor-body"));
    column->addWidget(scroll, 1);
    column->addWidget(editorDivider(m_frame));

    const bool showBack = m_step > (m_device ? 1 : 0);
    m_back = nullptr;
    if (showBack) {
        m_back = m_device ? editorButton(QStringLiteral("Bağlantı seçimi"), QStringLiteral("cable"), QStringLiteral("text"), nullptr)
                          : editorButton(QStringLiteral("Geri"), QStringLiteral("arrow_back"), QStringLiteral("text"), nullptr);
        m_back->setEnabled(!m_busy);
        connect(m_back, &QPushButton::clicked, this, [this] { goBack(); });
    }
    m_test = nullptr;
    if (m_step == 2 && m_draft.connection != HardwareConnectionType::cloud) {
        m_test = editorButton(QStringLiteral("Bağlantıyı test et"), QStringLiteral("cable"), QStringLiteral("outlined"), nullptr);
        m_test->setEnabled(!m_busy);
        connect(m_test, &QPushButton::clicked, this,
                [this] { runDetached(testDraft(), QStringLiteral("DeviceEditor.testDraft")); });
    }
    QString mainText = QStringLiteral("Devam et");
    QString mainIcon = QStringLiteral("arrow_forward");
    if (m_step == 2) {
        if (m_draft.connection == HardwareConnectionType::cloud) {
            mainText = QStringLiteral("Ortak yazıcıyı kullan");
            mainIcon = QStringLiteral("link");
        } else {
            mainText = m_device ? QStringLiteral("Ayarları kaydet") : QStringLiteral("Aygıtı kaydet");
            mainIcon = QStringLiteral("save");
        }
    }
    m_main = editorButton(mainText, m_busy ? QString() : mainIcon, QStringLiteral("filled"), nullptr);
    m_main->setObjectName(QStringLiteral("editor-main"));
    m_main->setEnabled(!m_busy);
    if (m_busy) {
        auto *ring = new CircularProgress(Qt::white, 16, m_main);
        ring->move(14, 13);
    }
    connect(m_main, &QPushButton::clicked, this, [this] { continueStep(); });
    auto *bar = new QWidget(m_frame);
    auto *barBox = new QVBoxLayout(bar);
    barBox->setContentsMargins(20, 12, 20, 14);
    m_actionBar = new EditorActionBar(m_back, m_test, m_main, m_textScale, bar);
    barBox->addWidget(m_actionBar);
    column->addWidget(bar);

    m_root->addWidget(m_frame);
    m_frame->show();
    if (scrolled > 0)
        QMetaObject::invokeMethod(
                scroll, [scroll, scrolled] { scroll->verticalScrollBar()->setValue(scrolled); }, Qt::QueuedConnection);
}

QWidget *DeviceEditor::typeStep()
{
    auto *step = new QWidget;
    auto *column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(KitText::label(QStringLiteral("Ne eklemek istiyorsunuz?"), AppTextStyle::titleMedium, step));
    column->addWidget(KitText::label(QStringLiteral("Aygıt türünü seçin; uygun bağlantıları biz göstereceğiz."),
                                     KitText::font(AppTextStyle::bodyMedium), AppColors::muted, step));
    column->addSpacing(8);
    QList<QWidget *> cards;
    for (const HardwareDeviceType type : { HardwareDeviceType::receiptPrinter, HardwareDeviceType::labelPrinter,
                                           HardwareDeviceType::scale, HardwareDeviceType::paymentTerminal }) {
        auto *card = new SelectionCard(type == m_draft.type, DeviceLabels::typeIcon(type), DeviceLabels::typeColor(type),
                                       DeviceLabels::typeLabel(type), DeviceLabels::typeDescription(type));
        connect(card, &QAbstractButton::clicked, this, [this, type] { chooseType(type); });
        cards << card;
    }
    auto *grid = new ReflowBox(ReflowBox::Kind::cardGrid, 620, cards, {}, step);
    grid->setObjectName(QStringLiteral("type-cards"));
    column->addWidget(grid);
    return step;
}

QWidget *DeviceEditor::connectionStep()
{
    auto *step = new QWidget;
    auto *column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(KitText::label(DeviceLabels::typeLabel(m_draft.type) + QStringLiteral(" nasıl bağlı?"),
                                     AppTextStyle::titleMedium, step));
    column->addWidget(KitText::label(QStringLiteral("Bilmiyorsanız en tanıdık seçeneği seçin."),
                                     KitText::font(AppTextStyle::bodyMedium), AppColors::muted, step));
    column->addSpacing(8);
    for (const HardwareConnectionType connection : DeviceLabels::connectionsFor(m_draft.type)) {
        auto *card = new SelectionCard(connection == m_draft.connection, DeviceLabels::connectionIcon(connection),
                                       DeviceColors::green, DeviceLabels::connectionLabel(connection),
                                       DeviceLabels::connectionDescription(connection), step);
        connect(card, &QAbstractButton::clicked, this, [this, connection] { selectConnection(connection); });
        column->addWidget(card);
        column->addSpacing(4);
    }
    return step;
}

void DeviceEditor::chooseType(HardwareDeviceType type)
{
    m_draft.type = type;
    m_draft.connection = DeviceLabels::connectionsFor(type).first();
    m_draft.selectedShared.reset();
    m_sharedDevices.clear();
    m_discoveredPrinters.clear();
    m_draft.name = DeviceLabels::typeLabel(type);
    m_draft.port = QString::number(DeviceLabels::defaultPort(type));
    render();
}

void DeviceEditor::selectConnection(HardwareConnectionType connection)
{
    if (connection == m_draft.connection)
        return;
    m_draft.connection = connection;
    m_error.reset();
    m_lastTest.reset();
    m_testedFingerprint.reset();
    m_draft.selectedShared.reset();
    m_sharedDevices.clear();
    m_discoveredPrinters.clear();
    m_serialDevices.clear();
    switch (connection) {
    case HardwareConnectionType::tcp:
        m_draft.host.clear();
        m_draft.port = QString::number(DeviceLabels::defaultPort(m_draft.type));
        break;
    case HardwareConnectionType::serial:
        m_draft.serialPort.clear();
        break;
    case HardwareConnectionType::windows:
    case HardwareConnectionType::bluetooth:
        m_draft.printerName.clear();
        break;
    default:
        break;
    }
    render();
}

void DeviceEditor::goBack()
{
    if (m_busy || m_step <= (m_device ? 1 : 0))
        return;
    --m_step;
    render();
}

void DeviceEditor::continueStep()
{
    if (m_busy)
        return;
    m_error.reset();
    if (m_step == 2) {
        render();
        runDetached(saveDevice(), QStringLiteral("DeviceEditor.saveDevice"));
        return;
    }
    ++m_step;
    render();
}

void DeviceEditor::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    render();
}

void DeviceEditor::finish(bool saved)
{
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT finished(saved);
    if (HostOverlay *overlay = HostOverlay::containing(this))
        overlay->done(saved ? HostOverlay::Accepted : HostOverlay::Rejected);
}

QCoro::Task<> DeviceEditor::saveDevice()
{
    if (const auto message = m_draft.validate()) {
        setError(*message);
        co_return;
    }
    m_busy = true;
    render();
    AliveGuard alive(this);
    const auto devices = m_container.read(hardwareDevicesProvider);
    std::exception_ptr failure;
    try {
        if (m_draft.connection == HardwareConnectionType::cloud) {
            auto activating = devices->activateSharedPrinter(*m_draft.selectedShared);
            co_await activating;
        } else {
            HardwareDevice device = m_draft.build(m_device, Clock::instance().now());
            device = device.copyWith({ .status = HardwareDeviceStatus::ready,
                                       .lastMessage = QString::fromUtf8("Ayarlar kaydedildi; aygıt hazır."),
                                       .clearLastError = true });
            // A test carries into the stored device only when it tested exactly what is saved.
            if (m_lastTest && m_lastTest->success && m_testedFingerprint
                && *m_testedFingerprint == DeviceDraft::fingerprint(device))
                device = device.copyWith({ .status = HardwareDeviceStatus::ready,
                                           .lastTestedAt = m_lastTest->testedAt,
                                           .lastMessage = m_lastTest->message,
                                           .clearLastError = true });
            auto saving = devices->save(device);
            co_await saving;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (failure) {
        m_busy = false;
        setError(QString::fromUtf8("Cihaz ayarları kaydedilemedi: ") + exceptionMessage(failure));
        co_return;
    }
    finish(true);
}

QCoro::Task<> DeviceEditor::testDraft()
{
    if (m_busy)
        co_return;
    if (const auto message = m_draft.validate()) {
        setError(*message);
        co_return;
    }
    m_busy = true;
    render();
    AliveGuard alive(this);
    const HardwareDevice device = m_draft.build(m_device, Clock::instance().now());
    const auto devices = m_container.read(hardwareDevicesProvider);
    auto verifying = devices->verify(device);
    const HardwareTestResult result = co_await verifying;
    if (!alive)
        co_return;
    m_busy = false;
    m_lastTest = result;
    if (result.success) {
        m_testedFingerprint = DeviceDraft::fingerprint(device);
        m_error.reset();
    } else {
        m_testedFingerprint.reset();
        m_error = QString(result.message + QLatin1Char('\n') + result.error.value_or(QString())).trimmed();
    }
    render();
    if (result.success)
        AppNotificationHost::show({ .text = result.message, .backgroundColor = DeviceColors::green });
}

} // namespace korvane
