#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace korvane {

class Container;
class HostOverlay;

// "Admin Kontrol Merkezi": the health of synchronisation at a glance (a pulse dot and, after a
// failed cycle, an alert card), and the way to the recovery centre, the audit centre and the
// installation's device id. Owners, administrators and system administrators see it; anyone
// else, however the page was opened, sees only the lock. It follows the signed-in user and the
// sync state.
class AdminPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDeviceIdShown = 18;

    // The device id as the tile shows it: cut to 18 characters and "..." when longer, a notice
    // when there is none.
    static QString deviceIdSubtitle(const QString &deviceId);
    // The first letter of the name upper-cased, "A" for an empty name.
    static QString avatarLetter(const QString &name);

    explicit AdminPage(Container &container, QWidget *parent = nullptr);

    bool isLocked() const { return m_locked; }
    bool isHealthy() const { return m_healthy; }
    // The shown pieces, null when absent.
    QWidget *alertCard() const { return m_alertCard; }
    QWidget *pulseDot() const { return m_pulseDot; }
    // The alert card's "İncele" and the three tiles, as a tap reaches them.
    void openRecoveryCenter();
    void openAuditCenter();
    HostOverlay *showDeviceUuidDialog();

Q_SIGNALS:
    void closeRequested();

private:
    void rebuild();
    QWidget *buildLocked();
    QWidget *buildCentre(const QString &userName, bool healthy, const QString &lastError);
    QWidget *buildWelcomeCard(const QString &userName);
    QWidget *buildAlertCard(const QString &lastError);
    QWidget *buildSectionHeader(const QString &text);
    QWidget *buildAdminCard(const QList<QWidget *> &tiles);
    QWidget *buildTitleBar(const QString &title, bool withDot);
    QString deviceId() const;

    Container &m_container;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_alertCard = nullptr;
    QWidget *m_pulseDot = nullptr;
    bool m_locked = true;
    bool m_healthy = true;
};

} // namespace korvane
