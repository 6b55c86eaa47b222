/*
 * Drives the window from the start to a running application and back again. start() launches the
 * coroutine run(), which sets up crash reporting, shows the splash, awaits the bootstrap and then
 * either builds the container and the root view or hands the caught exception to showFailure().
 * Views read the container, so it is made before them and taken down after them, both in restart()
 * and in the destructor. The entry itself may go while the bootstrap is awaited, which is why the
 * coroutine holds it through a QPointer.
 */
#include "presentation/app_entry.h"

#include "config/app_info.h"
#include "config/environment_config.h"
#include "domain/services/error_boundary.h"
#include "domain/services/telemetry_service.h"
#include "infrastructure/support/file_saver_helper.h"
#include "platform/container/container.h"
#include "platform/crash/crash_reporter.h"
#include "platform/errors/diagnostics.h"
#include "presentation/app_pages.h"
#include "presentation/my_app.h"
#include "presentation/pages/branded_splash_screen.h"
#include "presentation/widgets/card_charge_question.h"
#include "presentation/widgets/desktop_file_sharer.h"
#include "presentation/widgets/host_overlay.h"
#include "providers/app/app_restart_providers.h"
#include "providers/reports/report_providers.h"

#include <QMainWindow>

namespace korvane {
namespace {

CrashTags tagsOf(const CrashReport &report)
{
    CrashTags tags;
    for (const auto &[key, value] : report.tags)
        tags.insert(key, value);
    return tags;
}

} // namespace

AppEntry::Steps AppEntry::programSteps()
{
    // The empty last step is filled in by the constructor with MyApp.
    return { &AppEntry::initCrashReporting, &AppBootstrap::initPreApp, {} };
}

AppEntry::AppEntry(QMainWindow &window, Steps steps, QObject *parent)
    : QObject(parent)
    , m_window(&window)
    , m_steps(std::move(steps))
{
    // run() calls the root step without a check, so it is filled in here; an empty bootstrap step
    // gets no such default and must be given by the caller.
    if (!m_steps.root)
        m_steps.root = [](Container &container) -> QWidget * {
            return new MyApp(container);
        };
}

AppEntry::~AppEntry()
{
    // takeCentralWidget() ends the window's ownership, so the view has to be deleted by hand. If
    // the window went first, its central widget went with it.
    if (m_window)
        delete m_window->takeCentralWidget();
    m_container.reset();
}

void AppEntry::initCrashReporting()
{
    const EnvironmentConfig config = EnvironmentConfig::current();
    CrashReporter::setInstance(CrashReporter::create(
            { config.crashReportDsn, QStringLiteral("production"), AppInfo::version() }));
    // Captures nothing and looks the reporter up for each report, so a reporter set later is used
    // too.
    TelemetryService::instance().setCrashForwarder([](const CrashReport &report) {
        CrashReporter &reporter = CrashReporter::instance();
        if (report.kind == CrashReport::Kind::exception) {
            reporter.captureException(
                    report.errorType, report.message, tagsOf(report), report.stackTrace);
            return;
        }
        // "fatal" alone maps to Fatal; a level of "warning", say, is sent as Error.
        const CrashLevel level
                = report.level == QLatin1String("fatal") ? CrashLevel::Fatal : CrashLevel::Error;
        CrashTags extra;
        if (!report.stackTrace.isEmpty())
            extra.insert(QStringLiteral("trace"), report.stackTrace);
        reporter.captureMessage(report.message, level, tagsOf(report), extra);
    });
}

void AppEntry::start()
{
    run(this);
}

QCoro::Task<> AppEntry::run(QPointer<AppEntry> self)
{
    // Up to the await this runs inside start(), so `self` needs no check yet.
    if (self->m_steps.initCrashReporting)
        self->m_steps.initCrashReporting();
    BrandedSplashScreen::Config checking;
    checking.title = QStringLiteral("Sistem kontrol ediliyor");
    self->showRoot(new BrandedSplashScreen(checking));

    std::optional<BootstrapResult> result;
    std::exception_ptr failure;
    try {
        auto bootstrap = self->m_steps.bootstrap();
        result.emplace(co_await bootstrap);
    } catch (...) {
        // Stored rather than handled here, so that success and failure alike pass the check of
        // `self` below before anything of the entry is touched.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        self->showFailure(failure);
        co_return;
    }
    self->showRoot(nullptr);
    const auto sharer = std::make_shared<DesktopFileSharer>();
    // Exports that are not reached through a container share through the same step.
    FileSaverHelper::setImpl(std::make_shared<FileSaverImpl>(sharer));
    // The screens first, so an override of the bootstrap's may still replace them.
    std::vector<ProviderOverride> overrides {
        AppPages::routePages(),
        fileSharerProvider.overrideWithValue(sharer),
        CardChargeQuestion::provide(),
        // Asked for from inside the old screens: it runs once their event is over.
        appRestartProvider.overrideWithValue(std::make_shared<AppRestart>([self] {
            QMetaObject::invokeMethod(
                    self, [self] { if (self) self->restart(); }, Qt::QueuedConnection);
        })),
    };
    std::move(result->overrides.begin(), result->overrides.end(), std::back_inserter(overrides));
    self->m_container = std::make_unique<Container>(std::move(overrides),
                                                    std::move(result->observers));
    self->showRoot(self->m_steps.root(*self->m_container));
}

void AppEntry::restart()
{
    // The views first, while the container they read is still there; the root view's going
    // lets the session lock go, which the start-up takes again.
    if (m_window) {
        // Overlays are children of the window, not of the central widget, so they would outlive
        // it. The views are deleted at once, not later as in showRoot(), because the container
        // goes right after them; restart() must therefore not run inside an event of a view it
        // deletes.
        const QList<HostOverlay *> overlays
                = m_window->findChildren<HostOverlay *>(Qt::FindDirectChildrenOnly);
        for (HostOverlay *overlay : overlays)
            delete overlay;
        delete m_window->takeCentralWidget();
    }
    m_container.reset();
    start();
}

void AppEntry::showRoot(QWidget *root)
{
    if (!m_window)
        return;
    // The old view may be the one whose button started this: it goes once its event is over.
    if (QWidget *old = m_window->takeCentralWidget())
        old->deleteLater();
    // Null leaves the window without a central widget, as run() does between the splash and the
    // root view.
    if (root)
        m_window->setCentralWidget(root);
}

void AppEntry::showFailure(const std::exception_ptr &error)
{
    const ErrorInfo info = ErrorInfo::from(error);
    const QString text = info.describe();
    const QString reference = ErrorBoundary::generateErrorReference(text);
    BrandedSplashScreen::Config config;
    config.title = BrandedSplashScreen::failureTitle();
    config.errorReference = reference;
    config.technicalDetails = text;
    // A retry needs start() alone: the container is made after a successful bootstrap, so there is
    // none to take down here.
    config.onRetry = [self = QPointer<AppEntry>(this)] {
        if (self)
            self->start();
    };
    bool anotherInstance = false;
    std::optional<QString> cutOverReference;
    try {
        // An exception_ptr cannot be looked into directly; throwing it again lets the catch
        // clauses tell its type.
        std::rethrow_exception(error);
    } catch (const AnotherInstanceRunningError &) {
        anotherInstance = true;
    } catch (const CoreNextCutOverStopped &stopped) {
        cutOverReference = stopped.reference();
    } catch (...) {
        // Only the kind is asked here; every other failure is reported as a fault below.
    }
    if (cutOverReference) {
        // The gate's own reason and reference: its checks are retried as they stand.
        config.errorMessage = info.text;
        config.errorReference = *cutOverReference;
    } else if (anotherInstance) {
        // Not a fault to report: the program is already open on this workstation.
        config.errorMessage = QStringLiteral("Korvane OS bu bilgisayarda zaten açık.\nAçık olan "
                                             "pencereyi kullanın ya da onu kapatıp tekrar "
                                             "deneyin.");
    } else {
        config.errorMessage = QStringLiteral("Sistem bileşenleri başlatılırken bir aksaklık "
                                             "oluştu.\nDurum teknik ekibimize otomatik olarak "
                                             "iletildi.");
        // Carries the same reference as the screen, so what a user reads out can be matched to
        // this report. The other two outcomes send nothing from here.
        CrashReporter::instance().captureException(
                info.type,
                info.text,
                { { QStringLiteral("error_reference"), reference },
                  { QStringLiteral("error_source"), QStringLiteral("pre_app_bootstrap") } },
                currentStackTrace());
    }
    showRoot(new BrandedSplashScreen(std::move(config)));
}

} // namespace korvane
