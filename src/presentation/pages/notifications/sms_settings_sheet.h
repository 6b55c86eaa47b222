#pragma once

#include "domain/models/settings.h"
#include "domain/notifications/notification_services.h"
#include "platform/async/timer_source.h"
#include "platform/json/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace korvane {

class Container;
class FullScreenSettingsPage;
class KorvaneSwitch;
class SmsTemplatesSection;

// "Müşteri Bildirimleri": the shop's customer notices on two tabs. SMS goes through the SIM card
// of the device the program runs on: the tab switches it on, shows and asks for the permissions,
// picks the sending SIM, sets the monthly limit with this month's use, and offers to resend or
// drop the SMS whose fate stayed unclear after the program stopped unexpectedly; the balance
// reminder's settings live there too. WhatsApp goes through the cloud once the shop's account is
// linked: the tab shows the link and opens the pairing dialog. Both tabs edit the message
// templates. "Kaydet" stores everything and closes; the frame's close button leaves unsaved.
class SmsSettingsSheet : public QWidget
{
    Q_OBJECT
public:
    // A SIM card as the device reports it.
    struct SimCard
    {
        std::optional<int> subscriptionId;
        std::optional<int> simSlotIndex;
        std::optional<QString> displayName;
    };

    // The monthly use as the page shows it for the typed limit.
    struct Usage
    {
        std::optional<int> limit;
        int sent = 0;
        bool limitReached = false;
        double share = 0.0;
    };

    SmsSettingsSheet(Container &container,
                     Settings record,
                     TimerSource &timers = TimerSource::system(),
                     QWidget *parent = nullptr);
    ~SmsSettingsSheet() override;

    // Opens the sheet full-screen over `host` with the current settings record; true when it was
    // saved. The settings screen's "Bildirim Ayarları" row calls this.
    static QCoro::Task<bool>
    show(QWidget *host, Container &container, TimerSource &timers = TimerSource::system());

    QCoro::Task<> checkPermissionsAndLoadSims();
    QCoro::Task<> requestPermissions();
    QCoro::Task<> loadWhatsAppStatus();
    QCoro::Task<> loadInterruptedLogs();
    QCoro::Task<> resendInterruptedLogs();
    QCoro::Task<> discardInterruptedLogs();
    // "Kaydet"; true when the record was stored and the page closes.
    QCoro::Task<bool> save();
    // The record "Kaydet" stores for the page as it stands.
    Settings editedRecord() const;

    Usage usage() const;
    const Json &listTemplates() const { return m_listTemplates; }
    Json &listTemplates() { return m_listTemplates; }
    const QString &selectedChannel() const { return m_selectedChannel; }
    void setSelectedChannel(const QString &channel);
    bool smsEnabled() const { return m_smsEnabled; }
    bool whatsAppConnected() const { return m_whatsAppConnected; }
    bool whatsAppStatusLoading() const { return m_whatsAppStatusLoading; }
    const std::optional<QString> &whatsAppAccountLabel() const { return m_whatsAppAccountLabel; }
    bool simPermissionsGranted() const { return m_simPermissionsGranted; }
    bool checkingSimPermissions() const { return m_checkingSimPermissions; }
    const QList<SimCard> &simCards() const { return m_simCards; }
    std::optional<int> selectedSubscriptionId() const { return m_selectedSubscriptionId; }
    const QList<SmsLogEntry> &interruptedLogs() const { return m_interruptedLogs; }
    bool isResending() const { return m_isResending; }

    FullScreenSettingsPage *frame() const { return m_frame; }
    SmsTemplatesSection *templatesSection() const { return m_templates; }
    QPushButton *smsTab() const { return m_smsTab; }
    QPushButton *whatsAppTab() const { return m_whatsAppTab; }
    KorvaneSwitch *smsSwitch() const { return m_smsSwitch; }
    KorvaneSwitch *reminderSwitch() const { return m_reminderSwitch; }
    QLineEdit *limitField() const { return m_limitCtrl; }
    QLineEdit *minAmountField() const { return m_minAmountCtrl; }
    QLineEdit *ageDaysField() const { return m_ageDaysCtrl; }
    QLineEdit *repeatDaysField() const { return m_repeatDaysCtrl; }
    QComboBox *simChoice() const { return m_simChoice; }
    QComboBox *modemChoice() const { return m_modemChoice; }
    QLabel *modemNotice() const { return m_modemNotice; }
    QPushButton *reminderOption(const QString &channel) const;
    QWidget *limitBanner() const { return m_limitBanner; }
    QLabel *limitBannerText() const { return m_limitBannerText; }
    QWidget *interruptedBanner() const { return m_interruptedBanner; }
    QLabel *interruptedTitle() const { return m_interruptedTitle; }
    QPushButton *resendButton() const { return m_resend; }
    QPushButton *discardButton() const { return m_discard; }
    QWidget *usageBox() const { return m_usageBox; }
    QLabel *usageFigures() const { return m_usageFigures; }
    QProgressBar *usageBar() const { return m_usageBar; }
    QLabel *permissionText() const { return m_permissionText; }
    QPushButton *permissionButton() const { return m_permissionButton; }
    QWidget *whatsAppCard() const { return m_whatsAppCard; }
    QLabel *whatsAppStatusText() const { return m_whatsAppStatus; }
    QPushButton *whatsAppConnectButton() const { return m_whatsAppConnect; }
    QPushButton *whatsAppRefreshButton() const { return m_whatsAppRefresh; }
    QPushButton *whatsAppDisconnectButton() const { return m_whatsAppDisconnect; }
    QPushButton *saveButton() const { return m_save; }

    // Opens the pairing dialog as the card and the template cards do.
    QCoro::Task<> openPairing(bool fromTemplates);

Q_SIGNALS:
    // The page is done: `saved` after a stored "Kaydet", false when left with the close button.
    void closeRequested(bool saved);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildBanners();
    QWidget *buildChannelSelector();
    QWidget *buildWhatsAppConnectionCard();
    QWidget *buildSmsChannelSettings();
    QWidget *buildProviderCard();
    QWidget *buildModemRow();
    QWidget *buildReminder();
    void refresh();
    void refreshTemplates();
    QCoro::Task<> editTemplate(std::optional<int> index);
    QWidget *overlayHost();
    bool isOpen() const { return !m_closing; }

    Container &m_container;
    const Settings m_record;
    TimerSource &m_timers;

    Json m_listTemplates;
    bool m_smsEnabled = false;
    bool m_autoDebtReminderEnabled = false;
    QString m_reminderChannel;
    std::optional<int> m_selectedSubscriptionId;
    QString m_selectedChannel = QStringLiteral("sms");
    QList<SimCard> m_simCards;
    bool m_simPermissionsGranted = false;
    bool m_checkingSimPermissions = true;
    bool m_whatsAppStatusLoading = true;
    bool m_whatsAppConnected = false;
    std::optional<QString> m_whatsAppAccountLabel;
    QList<SmsLogEntry> m_interruptedLogs;
    bool m_isResending = false;
    bool m_closing = false;

    FullScreenSettingsPage *m_frame = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_limitBanner = nullptr;
    QLabel *m_limitBannerText = nullptr;
    QWidget *m_interruptedBanner = nullptr;
    QLabel *m_interruptedTitle = nullptr;
    QPushButton *m_resend = nullptr;
    QPushButton *m_discard = nullptr;
    QPushButton *m_smsTab = nullptr;
    QPushButton *m_whatsAppTab = nullptr;
    QLabel *m_smsTabStatus = nullptr;
    QLabel *m_whatsAppTabStatus = nullptr;
    QLabel *m_whatsAppTabIcon = nullptr;
    QWidget *m_whatsAppCard = nullptr;
    QWidget *m_whatsAppLoading = nullptr;
    QLabel *m_whatsAppStatus = nullptr;
    QLabel *m_whatsAppStatusIcon = nullptr;
    QPushButton *m_whatsAppConnect = nullptr;
    QPushButton *m_whatsAppRefresh = nullptr;
    QPushButton *m_whatsAppDisconnect = nullptr;
    QWidget *m_smsSettings = nullptr;
    KorvaneSwitch *m_smsSwitch = nullptr;
    QWidget *m_smsDetails = nullptr;
    QFrame *m_providerCard = nullptr;
    QWidget *m_permissionProgress = nullptr;
    QLabel *m_permissionText = nullptr;
    QPushButton *m_permissionButton = nullptr;
    QFrame *m_permissionBox = nullptr;
    QWidget *m_simRow = nullptr;
    QComboBox *m_simChoice = nullptr;
    // Where no SIM of the host sends, the modem chosen for it.
    QWidget *m_modemRow = nullptr;
    QComboBox *m_modemChoice = nullptr;
    QLabel *m_modemNotice = nullptr;
    // As stored when the page opened; leaving without saving puts it back.
    QString m_modemAtOpen;
    QLineEdit *m_limitCtrl = nullptr;
    QWidget *m_usageBox = nullptr;
    QLabel *m_usageFigures = nullptr;
    QProgressBar *m_usageBar = nullptr;
    KorvaneSwitch *m_reminderSwitch = nullptr;
    QWidget *m_reminderDetails = nullptr;
    QList<QPushButton *> m_reminderOptions;
    QLineEdit *m_minAmountCtrl = nullptr;
    QLineEdit *m_ageDaysCtrl = nullptr;
    QLineEdit *m_repeatDaysCtrl = nullptr;
    SmsTemplatesSection *m_templates = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace korvane
