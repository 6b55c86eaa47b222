#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <exception>

namespace korvane {

class HostOverlay;
class OverlayDialog;

// The refusal shown when the signed-in user may not do an action: a shield, "Yetki Hatası",
// the refusal text naming the action and a single "Kapat". It asks for no PIN or password.
class PermissionDeniedDialog : public QWidget
{
    Q_OBJECT
public:
    explicit PermissionDeniedDialog(const QString &actionLabel, QWidget *parent = nullptr);

    QString message() const { return m_message; }

    // Opens the refusal over `host` (the overlay is named "permissionDenialDialog" and deletes
    // itself once closed).
    static HostOverlay *open(QWidget *host, const QString &actionLabel);
    // The same, finishing when it is closed.
    static QCoro::Task<> show(QWidget *host, QString actionLabel);
    // When `failure` is the refusal of a guarded write (PermissionDeniedError), opens the refusal
    // for its action over `host` and answers true; any other failure is left to the caller.
    static bool openFor(QWidget *host, const std::exception_ptr &failure);
    using QWidget::show;

private:
    static OverlayDialog *make(QWidget *host, const QString &actionLabel);

    QString m_message;
};

} // namespace korvane
