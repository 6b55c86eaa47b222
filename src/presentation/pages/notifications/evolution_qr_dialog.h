#pragma once

#include "platform/async/completer.h"
#include "platform/async/timer_source.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QList>
#include <QWidget>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;

namespace korvane {

class Container;

// Links the shop's own WhatsApp account to the cloud service, which sends the shop's WhatsApp
// notices through it: asks the cloud for a pairing QR code, shows it with the steps on the phone,
// polls the link's status every 4 s until the phone has linked the account and then closes
// itself 2 s later, unless the owner has begun cutting the link. An account already linked gets
// the connected view, from which the link can be cut; that view stays until the owner cuts the
// link or closes it.
// The pauses and the poll run on the given timer source.
class EvolutionQRDialog : public QWidget
{
    Q_OBJECT
public:
    enum class QRState { loading, waitingForScan, connected, error };

    // The result codes of the overlay the dialog sits in; a dismissal any other way is 0.
    static constexpr int kLinked = 1;
    static constexpr int kClosed = 2;

    EvolutionQRDialog(Container &container, TimerSource &timers, QWidget *parent = nullptr);
    ~EvolutionQRDialog() override;

    // Opens the dialog over `host` and finishes with true (linked, or closed with its button
    // over the connected view), false (closed with its button before a link, or the link cut) or
    // nothing (dismissed otherwise).
    static QCoro::Task<std::optional<bool>>
    show(QWidget *host, Container &container, TimerSource &timers = TimerSource::system());

    // The message shown for a failure of the cloud calls.
    static QString friendlyError(std::exception_ptr failure);

    // Fetches the QR code: up to four attempts, 2 s apart while the code is being prepared.
    QCoro::Task<> loadQR();
    // One status request; "open" links the dialog.
    QCoro::Task<> checkStatus();
    // Asks for confirmation over `host`, then cuts the link.
    QCoro::Task<> disconnect();

    QRState qrState() const { return m_qrState; }
    const QString &qrErrorText() const { return m_qrErrorText; }
    const QByteArray &qrImageBytes() const { return m_qrImageBytes; }
    const std::optional<QString> &connectedPhone() const { return m_connectedPhone; }
    const std::optional<QString> &connectedName() const { return m_connectedName; }
    bool isDisconnecting() const { return m_isDisconnecting; }
    bool isPolling() const { return m_pollTimer != nullptr; }
    // Whether a close was asked for (the dialog is then no longer open for late answers).
    bool isClosing() const { return m_closing; }

    QToolButton *closeButton() const { return m_close; }
    QPushButton *refreshButton() const { return m_refresh; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *disconnectButton() const { return m_disconnect; }
    QLabel *qrImageLabel() const { return m_qrImage; }

    // Stops the poll and ignores every later answer; the overlay calls it as it closes.
    void stop();

Q_SIGNALS:
    void closeRequested(int result);

private:
    QWidget *buildLoadingView();
    QWidget *buildWaitingView();
    QWidget *buildConnectedView();
    QWidget *buildErrorView();
    void setQrState(QRState state);
    void refresh();
    void startStatusPolling();
    void scheduleNextPoll();
    // Shows the linked account and reloads the settings; with `closeWhenShown`, closes with true
    // 2 s later.
    QCoro::Task<> becomeConnected(std::optional<QString> phone,
                                  std::optional<QString> name,
                                  bool closeWhenShown);
    QCoro::Task<> pause(int ms);
    void requestClose(int result);
    bool isOpen() const { return !m_closing; }

    Container &m_container;
    TimerSource &m_timers;
    QRState m_qrState = QRState::loading;
    QString m_qrErrorText;
    QByteArray m_qrImageBytes;
    std::optional<QString> m_connectedPhone;
    std::optional<QString> m_connectedName;
    std::unique_ptr<TimerSource::Handle> m_pollTimer;
    std::vector<Completer<>> m_pauses;
    bool m_isDisconnecting = false;
    bool m_cuttingRequested = false;
    bool m_closing = false;

    // The four views in the order of QRState; only the current one is shown, so the card takes
    // its height.
    QList<QWidget *> m_views;
    QToolButton *m_close = nullptr;
    QLabel *m_qrImage = nullptr;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_disconnect = nullptr;
    QLabel *m_accountLine = nullptr;
    QLabel *m_errorText = nullptr;
};

} // namespace korvane
