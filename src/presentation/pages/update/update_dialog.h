#pragma once

#include "infrastructure/update/release_manager_service.h"
#include "infrastructure/update/update_info.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QHBoxLayout;

namespace korvane {

class RollbackManager;
class UpdateProgressBar;

// Where a user takes an offered release: the version, notes and size, then on "Güncelle" the
// whole update in order (system checks, backup, download with progress, digest and signature,
// installer launch), ending in the error state with a Turkish text for every failure. A forced
// release offers no way to put it off.
class UpdateDialog : public QWidget
{
    Q_OBJECT
public:
    enum class State { offer, downloading, verifying, done, error };

    struct Inputs
    {
        UpdateInfo info;
        std::shared_ptr<ReleaseManagerService> service;
        std::shared_ptr<RollbackManager> rollback;
        std::optional<QString> accessToken;
        std::optional<QString> installationId;
    };

    explicit UpdateDialog(Inputs inputs, QWidget *parent = nullptr);
    ~UpdateDialog() override;

    State state() const { return m_state; }
    double progress() const { return m_progress; }
    QString statusText() const { return m_status; }
    std::optional<QString> errorText() const { return m_error; }
    bool isForced() const { return m_inputs.info.isForceUpdate; }

    // "Güncelle" and "Tekrar Dene" as a user presses them.
    void startUpdate();
    void retry();
    // "İptal Et": cancels the running attempt and closes with false.
    void cancel();

    // The size as the offer shows it: bytes / 1024 / 1024 with one decimal.
    static QString megabytes(qint64 bytes);
    // The percentage the download shows: the progress × 100 cut to a whole number.
    static QString percentText(double progress);

Q_SIGNALS:
    // The dialog asks to be closed with this value.
    void closeRequested(bool value);

protected:
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> runAttempt();
    void setState(State state);
    void showError(const QString &text);
    void onProgress(const DownloadProgress &progress);
    void rebuild();
    void cancelToken();
    void fitCard();

    Inputs m_inputs;
    State m_state = State::offer;
    double m_progress = 0.0;
    QString m_status;
    std::optional<QString> m_error;
    bool m_cancelled = false;
    int m_fittedWidth = 0;
    std::shared_ptr<DownloadCancellationToken> m_token;

    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QHBoxLayout *m_buttons = nullptr;
    UpdateProgressBar *m_bar = nullptr;
    QLabel *m_statusLabel = nullptr;
    QLabel *m_percentLabel = nullptr;
};

// Shows the dialog over `host` as a modal card that a tap outside does not close, and gives the
// value it was closed with (false when none).
QCoro::Task<bool> showUpdateDialog(QWidget *host, UpdateDialog::Inputs inputs);

} // namespace korvane
