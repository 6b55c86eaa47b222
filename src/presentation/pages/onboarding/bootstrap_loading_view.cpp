/*
 * Runs the first synchronisation behind a splash and turns its outcome into either the completion
 * action or an error with a retry. The first show queues startSync(), which reports progress
 * through m_progress and m_status; apply() turns these fields and m_error into one splash
 * configuration. A failure goes to the audit log before it is shown. The view may be destroyed
 * while the sync is awaited, so the code after the wait checks a QPointer before it touches a
 * member.
 */
#include "presentation/pages/onboarding/bootstrap_loading_view.h"

#include "infrastructure/network/api_exception.h"
#include "platform/container/container.h"
#include "platform/errors/app_error.h"
#include "platform/logging/log_categories.h"
#include "presentation/pages/branded_splash_screen.h"
#include "providers/auth/audit_providers.h"
#include "providers/onboarding/onboarding_controller.h"

#include <QPointer>
#include <QVBoxLayout>

#include <typeinfo>

namespace korvane {

namespace {

// The specific types are tried first; what() is the fallback for exceptions that are neither of
// them.
QString bootstrapFailureText(const std::exception &error)
{
    if (const auto *api = dynamic_cast<const ApiException *>(&error))
        return api->toString();
    if (const auto *app = dynamic_cast<const AppError *>(&error))
        return app->message();
    return QString::fromUtf8(error.what());
}

// What stands for a trace here: the failure's kind and its full text.
QString bootstrapFailureTrace(const std::exception &error)
{
    return QString::fromLatin1(typeid(error).name()) + QStringLiteral(": ") + QString::fromUtf8(error.what());
}

} // namespace

QString BootstrapLoadingView::cleanErrorText(const QString &text)
{
    QString out = text;
    out.remove(QStringLiteral("Exception:"));
    return out.trimmed();
}

QString BootstrapLoadingView::auditNotes(const QString &text, const QString &trace)
{
    return QStringLiteral("Bootstrap senkronizasyonu başarısız: ") + text + QLatin1Char('\n') + trace.left(500);
}

BootstrapLoadingView::BootstrapLoadingView(Container &container, std::function<void()> completed,
                                           QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_completed(std::move(completed))
{
    setObjectName(QStringLiteral("bootstrapLoading"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splash = new BrandedSplashScreen(BrandedSplashScreen::Config { .title = QStringLiteral("İlk kurulum hazırlanıyor") },
                                       this);
    layout->addWidget(m_splash);
    apply();
}

void BootstrapLoadingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt sends a show event at each return to view, and only the first may start the sync.
    if (m_started)
        return;
    m_started = true;
    // After the first frame has been drawn.
    QPointer<BootstrapLoadingView> self = this;
    QMetaObject::invokeMethod(this, [self] {
        if (self)
            self->startSync();
    }, Qt::QueuedConnection);
}

void BootstrapLoadingView::apply()
{
    BrandedSplashScreen::Config config { .title = QStringLiteral("İlk kurulum hazırlanıyor"),
                                         .subtitle = m_status };
    // An error takes the place of the progress value. A retry clears m_error at once, so the next
    // apply() shows progress again.
    if (m_error) {
        config.errorMessage = *m_error;
        QPointer<BootstrapLoadingView> self = this;
        config.onRetry = [self] {
            if (self)
                self->startSync();
        };
    } else {
        // Reports come in percent and the splash gets a fraction: 45 becomes 0.45.
        config.progress = m_progress / 100.0;
    }
    m_splash->setConfig(std::move(config));
}

QCoro::Task<> BootstrapLoadingView::startSync()
{
    // A call made while a sync is still running returns at once, so a repeated retry cannot start
    // a second one.
    if (m_running)
        co_return;
    QPointer<BootstrapLoadingView> self = this;
    // Taken before the wait, as the audit entry is written even when the view, and m_container
    // with it, is gone.
    Container *container = &m_container;
    m_running = true;
    m_error.reset();
    apply();
    std::optional<QString> failure;
    QString trace;
    try {
        const auto controller = container->read(onboardingControllerProvider);
        auto sync = controller->performBootstrapSync([self](double percent, const QString &text) {
            if (!self)
                return;
            self->m_progress = percent;
            self->m_status = text;
            self->apply();
        });
        co_await sync;
    } catch (const std::exception &error) {
        failure = bootstrapFailureText(error);
        trace = bootstrapFailureTrace(error);
    }
    if (!failure) {
        if (!self)
            co_return;
        m_running = false;
        m_progress = 100;
        apply();
        // Completion comes last, as the action may remove this view; nothing after it touches a
        // member.
        if (m_completed)
            m_completed();
        co_return;
    }
    // An exception from the audit log is only logged, so the sync's own failure still reaches the
    // splash.
    try {
        container->read(auditControllerProvider)
                ->logEvent(QStringLiteral("bootstrap"), QStringLiteral("system"),
                           QStringLiteral("bootstrap_sync_failed"), *failure, auditNotes(*failure, trace));
    } catch (const std::exception &error) {
        qCWarning(lcSync).noquote() << QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    m_running = false;
    m_error = cleanErrorText(*failure);
    apply();
}

} // namespace korvane
