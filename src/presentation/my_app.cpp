#include "presentation/my_app.h"

#include "config/environment_config.h"
#include "config/theme/app_colors.h"
#include "domain/services/detached_task.h"
#include "domain/services/telemetry_service.h"
#include "infrastructure/database/file/database_manager.h"
#include "platform/async/async.h"
#include "platform/container/container.h"
#include "platform/lifecycle/app_lifecycle.h"
#include "platform/logging/log_categories.h"
#include "platform/router/router.h"
#include "presentation/controllers/about_controller.h"
#include "presentation/pages/branded_splash_screen.h"
#include "presentation/pages/update/force_update_page.h"
#include "presentation/router_view.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"
#include "presentation/widgets/scanner_stream_publisher.h"
#include "providers/app/app_bootstrap.h"
#include "providers/app/background_warm_up.h"
#include "providers/app/core_next_migration_providers.h"
#include "providers/app/core_service_providers.h"
#include "providers/app/database_providers.h"
#include "providers/app/repository_providers.h"
#include "providers/app/router_providers.h"
#include "providers/backup/backup_providers.h"
#include "providers/hardware/scanner_providers.h"
#include "providers/notifications/notification_providers.h"
#include "providers/sync/sync_providers.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace korvane {

const QString MyApp::kDefaultForcedVersion = QStringLiteral("1.1.0");
const QString MyApp::kDefaultForcedNotes
        = QStringLiteral("Kritik güvenlik ve performans güncellemeleri içerir.");
const QString MyApp::kDefaultDownloadPath
        = QStringLiteral("/api/v1/updates/download/windows/latest");

namespace {

MyApp::Options withDiagnostics(MyApp::Diagnostics diagnostics)
{
    MyApp::Options options;
    options.diagnostics = std::move(diagnostics);
    return options;
}

// The vendor server's default installer address: the API's origin with the download path.
QString defaultDownloadUrl()
{
    QUrl url(EnvironmentConfig::current().apiBaseUrl);
    url.setPath(MyApp::kDefaultDownloadPath);
    url.setQuery(QString());
    return url.toString();
}

} // namespace

MyApp::MyApp(Container &container, Diagnostics diagnostics, QWidget *parent)
    : MyApp(container, withDiagnostics(std::move(diagnostics)), parent)
{ }

MyApp::MyApp(Container &container, Options options, QWidget *parent)
    : QWidget(parent)
    , m_container(&container)
    , m_options(std::move(options))
{
    if (!m_options.diagnostics) {
        m_options.diagnostics = [](Container &c) {
            return AppBootstrap::runStartupDiagnostics(c);
        };
        // The program's own checks may offer to put a backup in place: the user decides.
        try {
            const QPointer<MyApp> self(this);
            container.read(integrityCheckServiceProvider)
                    ->setRepairConfirmation([self](IntegrityCheckService::RepairProposal proposal) {
                        return confirmRepair(self, std::move(proposal));
                    });
        } catch (const std::exception &error) {
            qCWarning(lcUi).noquote() << "Repair confirmation not installed:" << error.what();
        }
    }
    if (!m_options.updateQuery)
        m_options.updateQuery = [](Container &c) {
            return c.read(aboutControllerProvider)->checkForUpdate();
        };
    if (!m_options.presentUpdate) {
        const QPointer<Container> box = &container;
        m_options.presentUpdate = [box](QWidget *host, UpdateInfo info) -> QCoro::Task<bool> {
            if (!box)
                co_return false;
            auto presenting = box->read(aboutControllerProvider)
                                      ->presentReleaseUpdateDialog(host, std::move(info));
            const bool answer = co_await presenting;
            co_return answer;
        };
    }
    if (!m_options.warmUp)
        m_options.warmUp = [](Container &c) { korvane::warmUpBackgroundServices(c); };
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_splash = new BrandedSplashScreen({}, this);
    m_stack->addWidget(m_splash);
    // The move to Core Next reports its stages while the checks wait for it.
    connect(container.read(coreNextMigrationProgressProvider).get(),
            &StateNotifierBase::changed, this, [this] { build(); });
    connect(&AppLifecycle::instance(), &AppLifecycle::detached, this, &MyApp::markCleanShutdown);
    connect(&AppLifecycle::instance(), &AppLifecycle::resumed, this, &MyApp::checkForLiveUpdateNow);
    build();
    runIntegrityDiagnostics(this);
}

MyApp::~MyApp()
{
    m_releaseCheckTimer.reset();
    m_autoBackupTimer.reset();
    markCleanShutdown();
}

TimerSource &MyApp::timers() const
{
    return m_options.timers ? *m_options.timers : TimerSource::system();
}

QCoro::Task<> MyApp::runIntegrityDiagnostics(QPointer<MyApp> self)
{
    auto running = self->m_options.diagnostics(*self->m_container);
    const StartupDiagnosticsResult result = co_await running;
    if (!self)
        co_return; // the view went meanwhile
    self->applyDiagnostics(result);
    if (!result.passed)
        co_return;
    self->warmUpBackgroundServices();
    checkVersion(self);
    self->scheduleReleaseCheck();
    self->triggerAutoBackup();
    self->scheduleAutoBackup();
}

QCoro::Task<> MyApp::checkVersion(QPointer<MyApp> self)
{
    bool forced = false;
    std::optional<UpdateInfo> answer;
    try {
        auto asking = withTimeout(self->m_options.updateQuery(*self->m_container),
                                  kStartupUpdateLimitMs,
                                  self->timers());
        answer = co_await asking;
        if (!answer)
            throw AppError(QStringLiteral("TimeoutException after 0:00:12.000000"));
        if (self && answer->hasUpdate) {
            forced = answer->isForceUpdate;
            self->keepOffer(*answer);
        }
    } catch (const std::exception &error) {
        qCInfo(lcUpdate).noquote() << "Startup version check skipped: " + QString::fromUtf8(error.what());
        answer.reset();
    }
    if (!self)
        co_return;
    self->m_isForceUpdate = forced;
    self->m_isCheckingVersion = false;
    self->build();
    if (!forced && answer && answer->hasUpdate)
        self->offerOptionalUpdate(*answer);
}

void MyApp::checkForLiveUpdateNow()
{
    if (!m_container)
        return;
    runDetached(checkForLiveUpdate(this), QStringLiteral("MyApp._checkForLiveUpdate"));
}

QCoro::Task<> MyApp::checkForLiveUpdate(QPointer<MyApp> self)
{
    if (!self || self->m_isCheckingLiveUpdate || self->m_isCheckingVersion
        || self->m_isForceUpdate || self->m_isRunningDiagnostics || self->m_startupError)
        co_return;
    self->m_isCheckingLiveUpdate = true;
    std::optional<UpdateInfo> answer;
    try {
        auto asking = self->m_options.updateQuery(*self->m_container);
        answer = co_await asking;
    } catch (...) {
        if (self)
            self->m_isCheckingLiveUpdate = false;
        throw;
    }
    if (!self)
        co_return;
    self->m_isCheckingLiveUpdate = false;
    if (!answer->hasUpdate)
        co_return;
    if (answer->isForceUpdate) {
        self->keepOffer(*answer);
        self->m_isForceUpdate = true;
        self->build();
        co_return;
    }
    self->offerOptionalUpdate(*answer);
}

void MyApp::offerOptionalUpdate(const UpdateInfo &info)
{
    if (!info.hasUpdate || m_isUpdateDialogOpen || m_lastOfferedVersion == info.latestVersion)
        return;
    // Offered from now on, also when the dialog cannot be shown.
    m_lastOfferedVersion = info.latestVersion;
    const QPointer<MyApp> self(this);
    QTimer::singleShot(0, this, [self, info] {
        runDetached(presentOptionalUpdate(self, info), QStringLiteral("MyApp._offerOptionalUpdate"));
    });
}

QCoro::Task<> MyApp::presentOptionalUpdate(QPointer<MyApp> self, UpdateInfo info)
{
    if (!self || self->m_isUpdateDialogOpen || self->m_isForceUpdate)
        co_return;
    QWidget *host = self->window();
    if (!host)
        co_return;
    self->m_isUpdateDialogOpen = true;
    try {
        auto showing = self->m_options.presentUpdate(host, std::move(info));
        co_await showing;
    } catch (...) {
        if (self)
            self->m_isUpdateDialogOpen = false;
        throw;
    }
    if (self)
        self->m_isUpdateDialogOpen = false;
}

void MyApp::keepOffer(const UpdateInfo &info)
{
    m_latestVersion = info.latestVersion;
    m_releaseNotes = info.releaseNotes.value_or(QString());
    m_downloadUrl = info.downloadUrl.value_or(QString());
    m_sha256Hash = info.sha256Hash;
    m_signature = info.signature;
    m_fileSizeBytes = info.fileSizeBytes;
}

void MyApp::scheduleReleaseCheck()
{
    const QPointer<MyApp> self(this);
    m_releaseCheckTimer = timers().startSingleShot(kReleaseCheckPeriodMs, [self] {
        if (!self)
            return;
        self->scheduleReleaseCheck();
        self->checkForLiveUpdateNow();
    });
}

void MyApp::scheduleAutoBackup()
{
    const QPointer<MyApp> self(this);
    m_autoBackupTimer = timers().startSingleShot(kAutoBackupPeriodMs, [self] {
        if (!self)
            return;
        self->scheduleAutoBackup();
        self->triggerAutoBackup();
    });
}

void MyApp::triggerAutoBackup()
{
    runAutoBackup(m_container);
}

QCoro::Task<> MyApp::runAutoBackup(QPointer<Container> container)
{
    if (!container)
        co_return;
    try {
        const std::shared_ptr<IBackupService> backups = container->read(backupServiceProvider);
        auto backingUp = backups->autoBackupIfNeeded();
        co_await backingUp;
    } catch (...) {
        const ErrorInfo error = ErrorInfo::from(std::current_exception());
        qCWarning(lcStartup).noquote() << QStringLiteral("Otomatik yedekleme hatası: ") + error.text;
        try {
            TelemetryService::instance().logError(error, QString(), QStringLiteral("auto_backup_failure"));
        } catch (...) {
            // A failing record of the failure changes nothing.
        }
    }
}

void MyApp::warmUpBackgroundServices()
{
    if (m_backgroundServicesWarmed || !m_container)
        return;
    m_backgroundServicesWarmed = true;
    m_options.warmUp(*m_container);
}

void MyApp::applyDiagnostics(const StartupDiagnosticsResult &result)
{
    m_isRunningDiagnostics = false;
    if (!result.passed) {
        m_startupError = result.message;
        m_startupErrorReference = result.errorReference;
        m_startupErrorDetails = result.technicalDetails;
    }
    build();
}

void MyApp::retryStartupChecks()
{
    DatabaseManager::instance().database().reset();
    m_startupError.reset();
    m_startupErrorReference.reset();
    m_startupErrorDetails.reset();
    m_isRunningDiagnostics = true;
    m_isCheckingVersion = true;
    build();
    runIntegrityDiagnostics(this);
}

void MyApp::build()
{
    if (m_isForceUpdate) {
        showForceUpdatePage();
        return;
    }
    if (m_isRunningDiagnostics || m_isCheckingVersion || m_startupError) {
        BrandedSplashScreen::Config config;
        config.title = QStringLiteral("Sistem kontrol ediliyor");
        if (!m_startupError) {
            if (m_isRunningDiagnostics) {
                config.subtitle = QStringLiteral(
                        "Verileriniz ve yarım kalan işlemler güvenle hazırlanıyor.");
            } else {
                config.title = QStringLiteral("Uygulama hazırlanıyor");
                config.subtitle = QStringLiteral("Sürüm ve güvenlik kontrolleri tamamlanıyor.");
            }
        }
        if (m_isRunningDiagnostics && !m_startupError && m_container) {
            if (const std::optional<core_next::MigrationProgress> &migration
                = m_container->read(coreNextMigrationProgressProvider)->state()) {
                config.title = migration->title;
                config.subtitle = migration->detail;
                config.progress = migration->progress;
            }
        }
        config.errorMessage = m_startupError;
        config.errorReference = m_startupErrorReference;
        config.technicalDetails = m_startupErrorDetails;
        if (m_startupError)
            config.onRetry = [this] {
                retryStartupChecks();
            };
        m_splash->setConfig(std::move(config));
        m_stack->setCurrentWidget(m_splash);
        return;
    }
    showRoutedApplication();
}

void MyApp::showRoutedApplication()
{
    if (m_routed || !m_container) {
        if (m_notifications)
            m_stack->setCurrentWidget(m_notifications);
        return;
    }
    Container &c = *m_container;
    // Long-lived services stay alive while the application is shown.
    c.read(eventPublisherProvider);
    c.listen(eventPublisherProvider, this, [] {});
    try {
        c.read(syncProvider);
        c.listen(syncProvider, this, [] {});
    } catch (const std::exception &error) {
        qCWarning(lcUi).noquote() << "Sync state unavailable:" << error.what();
    }
    try {
        c.read(telemetryBridgeProvider);
        c.listen(telemetryBridgeProvider, this, [] {});
    } catch (const std::exception &error) {
        qCWarning(lcUi).noquote() << "Telemetry bridge unavailable:" << error.what();
    }
    // Customer messages: the event handler and the SIM sender's holder live as long as the
    // program is shown.
    try {
        c.read(smsNotificationHandlerProvider);
        c.listen(smsNotificationHandlerProvider, this, [] {});
        c.read(smsGatewayServiceProvider);
        c.listen(smsGatewayServiceProvider, this, [] {});
    } catch (const std::exception &error) {
        qCWarning(lcUi).noquote() << "Customer messages unavailable:" << error.what();
    }
    // Scans typed into any screen reach the scanner service's listeners.
    new ScannerStreamPublisher(this, c.read(scannerServiceProvider));
    const std::shared_ptr<Router> router = c.read(routerProvider);
    qCInfo(lcUi).noquote() << "Start-up checks passed; the application opens on"
                      << router->current().state.location;
    m_routed = new RouterView(*router, &c);
    m_notifications = new AppNotificationHost(m_routed, this);
    m_stack->addWidget(m_notifications);
    m_stack->setCurrentWidget(m_notifications);
}

void MyApp::showForceUpdatePage()
{
    if (m_forceUpdatePage)
        return;
    ForceUpdatePage::Inputs inputs;
    inputs.latestVersion = m_latestVersion.isEmpty() ? kDefaultForcedVersion : m_latestVersion;
    inputs.releaseNotes = m_releaseNotes.isEmpty() ? kDefaultForcedNotes : m_releaseNotes;
    // Without a hash and signature the dialog refuses to install from this address.
    inputs.downloadUrl = m_downloadUrl.isEmpty() ? defaultDownloadUrl() : m_downloadUrl;
    inputs.sha256Hash = m_sha256Hash;
    inputs.signature = m_signature;
    inputs.fileSizeBytes = m_fileSizeBytes.value_or(0);
    const QPointer<MyApp> self(this);
    m_forceUpdatePage = new ForceUpdatePage(std::move(inputs), [self](const UpdateInfo &info) {
        if (self)
            runDetached(self->m_options.presentUpdate(self->window(), info),
                        QStringLiteral("ForceUpdatePage"));
    });
    m_stack->addWidget(m_forceUpdatePage);
    m_stack->setCurrentWidget(m_forceUpdatePage);
    // Nothing of the application stays reachable behind it.
    if (m_notifications)
        m_notifications->hide();
}

namespace {

QString repairQuestion(const IntegrityCheckService::RepairProposal &proposal)
{
    const QString when = proposal.backupTime.isValid()
            ? QLocale(QLocale::Turkish, QLocale::Turkey)
                      .toString(proposal.backupTime.toLocalTime(),
                                QStringLiteral("dd.MM.yyyy HH:mm"))
            : QStringLiteral("bilinmeyen bir tarihte");
    return QStringLiteral("Veritabanı dosyası hasarlı görünüyor ve bu haliyle kullanılamıyor.\n\n"
                          "Hasar: %1\n\n%2 tarihinde alınmış yedek veritabanının yerine "
                          "konulabilir. Yedekten sonra yapılan kayıtlar geri gelmez. Hasarlı "
                          "dosya silinmez, yanına saklanır.\n\nYedek geri yüklensin mi?")
            .arg(proposal.damage, when);
}

} // namespace

QCoro::Task<bool> MyApp::confirmRepair(QPointer<MyApp> self,
                                       IntegrityCheckService::RepairProposal proposal)
{
    if (!self)
        co_return false;
    auto *content = new QWidget;
    content->setObjectName(QString::fromUtf8("repairConfirmation"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(14);
    layout->addWidget(KitText::label(
            QString::fromUtf8("Veritabanı Onarımı"), AppTextStyle::titleLarge, content));
    auto *text = KitText::label(repairQuestion(proposal), AppTextStyle::bodyMedium, content);
    text->setWordWrap(true);
    KitText::setColor(text, AppColors::ink);
    layout->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *no = new QPushButton(QString::fromUtf8("Vazgeç"), content);
    no->setObjectName(QString::fromUtf8("Vazgeç"));
    no->setProperty("kind", QString::fromUtf8("outlined"));
    auto *yes = new QPushButton(QString::fromUtf8("Yedeği Geri Yükle"), content);
    yes->setObjectName(QString::fromUtf8("Yedeği Geri Yükle"));
    buttons->addWidget(no);
    buttons->addWidget(yes);
    layout->addLayout(buttons);
    OverlayDialogOptions options;
    // As tall as the question needs at the card's width.
    options.maxCardSize = QSize(520, qMin(560, content->heightForWidth(520)));
    // Escape or a tap beside the card closes it without an answer, which is a no.
    auto *dialog = new OverlayDialog(self, content, options);
    QObject::connect(no, &QPushButton::clicked, dialog, [dialog] { dialog->reject(); });
    QObject::connect(yes, &QPushButton::clicked, dialog, [dialog] { dialog->accept(); });
    auto answering = openOverlay(dialog);
    const int answer = co_await answering;
    co_return answer == HostOverlay::Accepted;
}

void MyApp::markCleanShutdown()
{
    if (!m_container)
        return;
    try {
        m_container->read(crashRecoveryManagerProvider)->markAppCleanShutdown();
    } catch (const std::exception &error) {
        qCWarning(lcUi).noquote() << "Session lock not released:" << error.what();
    }
}

} // namespace korvane
