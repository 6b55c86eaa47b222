#include "presentation/my_app.h"

#include "config/theme/app_colors.h"
#include "infrastructure/database/file/database_manager.h"
#include "platform/container/container.h"
#include "platform/lifecycle/app_lifecycle.h"
#include "platform/router/router.h"
#include "presentation/pages/branded_splash_screen.h"
#include "presentation/router_view.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"
#include "presentation/widgets/scanner_stream_publisher.h"
#include "providers/app_bootstrap.h"
#include "providers/core_service_providers.h"
#include "providers/database_providers.h"
#include "providers/repository_providers.h"
#include "providers/router_providers.h"
#include "providers/scanner_providers.h"
#include "providers/sync_providers.h"
#include "platform/logging/log_categories.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace korvane {

MyApp::MyApp(Container &container, Diagnostics diagnostics, QWidget *parent)
    : QWidget(parent)
    , m_container(&container)
    , m_diagnostics(std::move(diagnostics))
{
    if (!m_diagnostics) {
        m_diagnostics = [](Container &c) {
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
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_splash = new BrandedSplashScreen({}, this);
    m_stack->addWidget(m_splash);
    connect(&AppLifecycle::instance(), &AppLifecycle::detached, this, &MyApp::markCleanShutdown);
    build();
    runIntegrityDiagnostics(this);
}

MyApp::~MyApp()
{
    markCleanShutdown();
}

QCoro::Task<> MyApp::runIntegrityDiagnostics(QPointer<MyApp> self)
{
    auto running = self->m_diagnostics(*self->m_container);
    const StartupDiagnosticsResult result = co_await running;
    if (!self)
        co_return; // the view went meanwhile
    self->applyDiagnostics(result);
}

void MyApp::applyDiagnostics(const StartupDiagnosticsResult &result)
{
    m_isRunningDiagnostics = false;
    if (result.passed) {
        m_isCheckingVersion = false;
    } else {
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
