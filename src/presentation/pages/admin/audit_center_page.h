#pragma once

#include "domain/models/audit_timestamp.h"
#include "platform/container/container.h"

#include <QDate>
#include <QWidget>

#include <optional>
#include <utility>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace korvane {

class AccessGate;
class AuditEventListModel;
class FullScreenSettingsPage;

// The administrators' view of the hash-chained audit trail: whether the chain is intact, the
// events newest first with a search, an event-type filter and a date range, and every field of
// one event. It reads through the audit controller only and never writes. Shown to owners,
// administrators, system administrators and holders of "settings:audit"; it follows the
// signed-in user.
class AuditCenterPage : public QWidget
{
    Q_OBJECT
public:
    using DateRange = std::pair<QDate, QDate>;

    explicit AuditCenterPage(Container &container, QWidget *parent = nullptr);

    // The filter's entries: "Tümü" and the types written by the program's operations.
    static const QStringList &eventTypes();
    // The bounds of a range of days: the first day's local midnight and the midnight after the
    // last day.
    static std::pair<AuditTimestamp, AuditTimestamp> bounds(const DateRange &range);

    // Applies the search text, the type or the range, and reloads.
    void search(const QString &text);
    void setEventType(const QString &type);
    void setDateRange(const std::optional<DateRange> &range);
    void clearFilters();
    void reload();

    // The chain check's last result: nullopt until one succeeded.
    std::optional<bool> integrity() const { return m_integrity; }
    AuditEventListModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    AccessGate *gate() const { return m_gate; }
    FullScreenSettingsPage *frame() const { return m_frame; }

Q_SIGNALS:
    void closeRequested();

private:
    QWidget *buildBody();
    QWidget *buildFilters(QWidget *parent);
    void applyAccess();
    void showBanner();
    void showFilters();
    void openDateRange();
    void openDetail(int row);

    Container &m_container;
    AccessGate *m_gate = nullptr;
    FullScreenSettingsPage *m_frame = nullptr;
    AuditEventListModel *m_model = nullptr;
    QWidget *m_banner = nullptr;
    QLabel *m_bannerIcon = nullptr;
    QLabel *m_bannerText = nullptr;
    QLineEdit *m_searchField = nullptr;
    QComboBox *m_typeFilter = nullptr;
    QPushButton *m_dateButton = nullptr;
    QToolButton *m_clearButton = nullptr;
    QStackedWidget *m_listArea = nullptr;
    QListView *m_list = nullptr;
    QString m_appliedSearch;
    QString m_type;
    std::optional<DateRange> m_range;
    std::optional<bool> m_integrity;
    bool m_loadedOnce = false;
};

} // namespace korvane
