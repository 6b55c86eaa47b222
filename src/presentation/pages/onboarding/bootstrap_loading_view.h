#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvane {

class BrandedSplashScreen;
class Container;

// The last page of the onboarding: the installation's first full synchronisation on the branded
// splash, with its progress, its failure and a retry; on success the completion action runs.
class BootstrapLoadingView : public QWidget
{
    Q_OBJECT
public:
    BootstrapLoadingView(Container &container, std::function<void()> completed,
                         QWidget *parent = nullptr);

    BrandedSplashScreen *splash() const { return m_splash; }
    bool isRunning() const { return m_running; }
    double progress() const { return m_progress; }
    std::optional<QString> errorText() const { return m_error; }

    // Every "Exception:" taken out, then trimmed.
    static QString cleanErrorText(const QString &text);
    // The audit notes of a failure: its text, a line break and the first 500 characters of the
    // trace.
    static QString auditNotes(const QString &text, const QString &trace);

    QCoro::Task<> startSync();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void apply();

    Container &m_container;
    std::function<void()> m_completed;
    BrandedSplashScreen *m_splash = nullptr;
    double m_progress = 0;
    QString m_status = QStringLiteral("Başlatılıyor...");
    std::optional<QString> m_error;
    bool m_running = false;
    bool m_started = false;
};

} // namespace korvane
