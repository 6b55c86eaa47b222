#pragma once

#include "infrastructure/migration/cutoff_maintenance_state.h"

#include <QColor>
#include <QWidget>

#include <optional>

class QLabel;

namespace korvane {

class CircularProgress;
class CutoffMaintenanceLock;

// What the maintenance banner shows for one lock state.
struct CutoffBannerContent
{
    enum class Kind { none, warning, error };
    Kind kind = Kind::none;
    QColor background;
    std::optional<QColor> accent;
    QString icon;
    QString title;
    QString text;
    bool running = false;
    // The banner's identifier: "cutoff_maintenance_banner" or "cutoff_maintenance_banner_error".
    QString identifier;
};

// Tells the user on every screen that database writes are stopped by the cut-off maintenance
// lock, and why. It follows the lock it is given and takes no space while the lock is idle; it
// has no controls.
class CutoffMaintenanceBanner : public QWidget
{
    Q_OBJECT
public:
    // Follows `lock` from its current state on; without a lock the banner stays hidden.
    explicit CutoffMaintenanceBanner(CutoffMaintenanceLock *lock, QWidget *parent = nullptr);

    void setState(const CutoffMaintenanceState &state);
    // The lock's state could not be read: the banner fails closed with the failure.
    void setStateFailure(const QString &failure);

    const CutoffBannerContent &content() const { return m_content; }
    QString titleText() const;
    QString bodyText() const;

    static CutoffBannerContent contentFor(const CutoffMaintenanceState &state);
    static CutoffBannerContent contentForFailure(const QString &failure);

private:
    void present(CutoffBannerContent content);

    CutoffBannerContent m_content;
    QWidget *m_box = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_text = nullptr;
    CircularProgress *m_progress = nullptr;
};

} // namespace korvane
