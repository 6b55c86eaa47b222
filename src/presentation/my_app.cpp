#include "presentation/my_app.h"

#include "infrastructure/database/database_manager.h"
#include "platform/container/container.h"
#include "platform/lifecycle/app_lifecycle.h"
#include "presentation/pages/branded_splash_screen.h"
#include "presentation/router_view.h"
#include "providers/app_bootstrap.h"
#include "providers/core_service_providers.h"
#include "providers/repository_providers.h"
#include "providers/router_providers.h"

#include <QDebug>
#include <QStackedLayout>

namespace korvane {

MyApp::MyApp(Container &container, Diagnostics diagnostics, QWidget *parent)
    : QWidget(parent)
    , m_container(&container)
    , m_diagnostics(std::move(diagnostics))
{
    if (!m_diagnostics)
        m_diagnostics = [](Container &c) {
            return AppBootstrap::runStartupDiagnostics(c);
        };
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
    DatabaseManager::instance().reset();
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
        if (m_routed)
            m_stack->setCurrentWidget(m_routed);
        return;
    }
    Container &c = *m_container;
    // Long-lived services stay alive while the application is shown.
    c.read(eventPublisherProvider);
    c.listen(eventPublisherProvider, this, [] {});
    try {
        c.read(telemetryBridgeProvider);
        c.listen(telemetryBridgeProvider, this, [] {});
    } catch (const std::exception &error) {
        qWarning().noquote() << "[MyApp] Telemetry bridge unavailable:" << error.what();
    }
    m_routed = new RouterView(*c.read(routerProvider), this);
    m_stack->addWidget(m_routed);
    m_stack->setCurrentWidget(m_routed);
}

void MyApp::markCleanShutdown()
{
    if (!m_container)
        return;
    try {
        m_container->read(crashRecoveryManagerProvider)->markAppCleanShutdown();
    } catch (const std::exception &error) {
        qWarning().noquote() << "[MyApp] Session lock not released:" << error.what();
    }
}

} // namespace korvane
