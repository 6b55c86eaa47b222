#pragma once

#include <QByteArray>
#include <QList>
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace korvane {

class Container;
class HostOverlay;

// Runs the catalogue export into a zip file with its progress, hands the file to the share step
// and closes itself; a failure stays on screen with "Kapat". It starts once, shortly after it is
// first shown, however often it is shown again.
class ExportProgressDialog : public QWidget
{
    Q_OBJECT
public:
    // The export itself: writes the catalogue's zip to the path it is given, reporting fractions
    // from 0 to 1.
    using ExportRun = std::function<QCoro::Task<>(QString, std::function<void(double)>)>;

    explicit ExportProgressDialog(Container &container, QWidget *parent = nullptr);

    // Opens the dialog over the window of `context`; a tap outside does not close it.
    static HostOverlay *open(QWidget *context, Container &container,
                             ExportRun run = {});

    // The status line for a reported fraction.
    static QString statusFor(double progress);

    void setExportRun(ExportRun run) { m_run = std::move(run); }

    double progress() const { return m_progress; }
    const QString &status() const { return m_status; }
    bool isDone() const { return m_done; }
    bool hasStarted() const { return m_started; }
    const std::optional<QString> &error() const { return m_error; }
    QString title() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> runExport();
    void setProgress(double progress);
    void render();
    void closeDialog();

    Container &m_container;
    ExportRun m_run;
    double m_progress = 0.0;
    QString m_status = QStringLiteral("Veritabanı okunuyor...");
    bool m_done = false;
    std::optional<QString> m_error;
    bool m_started = false;

    QLabel *m_title = nullptr;
    QList<QWidget *> m_states;
    QLabel *m_runningStatus = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_doneStatus = nullptr;
    QLabel *m_errorText = nullptr;
    QPushButton *m_close = nullptr;
};

} // namespace korvane
