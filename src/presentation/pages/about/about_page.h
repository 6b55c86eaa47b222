#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;

namespace korvane {

class Container;
class FullScreenSettingsPage;

// "Uygulama Hakkında": which version runs, an update check on demand (the update dialog opens
// when a release is offered) and a diagnostic report to the vendor's crash-report service. The
// page holds only its two busy flags and one status line; the work is the about controller's.
class AboutPage : public QWidget
{
    Q_OBJECT
public:
    explicit AboutPage(Container &container, QWidget *parent = nullptr);

    // The two cards as a tap runs them; a tap while the same card is busy does nothing.
    void checkForUpdate();
    void sendDiagnosticReport();

    bool isChecking() const { return m_checking; }
    bool isSending() const { return m_sending; }
    const std::optional<QString> &statusMessage() const { return m_status; }
    QString versionLine() const;
    QAbstractButton *updateCard() const { return m_updateCard; }
    QAbstractButton *reportCard() const { return m_reportCard; }
    FullScreenSettingsPage *frame() const { return m_frame; }

Q_SIGNALS:
    void closeRequested();

private:
    static QCoro::Task<> runUpdateCheck(QPointer<AboutPage> self);
    static QCoro::Task<> runDiagnosticReport(QPointer<AboutPage> self);
    static QCoro::Task<> readVersion(QPointer<AboutPage> self);
    void setStatus(std::optional<QString> status);
    void refreshBusy();

    Container &m_container;
    FullScreenSettingsPage *m_frame = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_statusLabel = nullptr;
    QAbstractButton *m_updateCard = nullptr;
    QAbstractButton *m_reportCard = nullptr;
    QWidget *m_updateRing = nullptr;
    QWidget *m_updateChevron = nullptr;
    QWidget *m_reportRing = nullptr;
    QWidget *m_reportSend = nullptr;
    bool m_checking = false;
    bool m_sending = false;
    std::optional<QString> m_status;
    QString m_versionText;
};

} // namespace korvane
