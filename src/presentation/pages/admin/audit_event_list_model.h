#pragma once

#include "domain/models/audit_event.h"

#include <QAbstractListModel>
#include <QColor>

#include <vector>

namespace korvane {

// The audit centre's events as list rows, with the texts and the colour an event card shows.
class AuditEventListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        TypeRole = Qt::UserRole + 1, // the event type in capitals
        TimeRole, // as shown: local time, dd.MM.yyyy HH:mm:ss
        TitleRole,
        UserNameRole,
        DeviceRole,
        ColorRole,
    };

    explicit AuditEventListModel(QObject *parent = nullptr);

    void setEvents(std::vector<AuditEvent> events);
    const std::vector<AuditEvent> &events() const { return m_events; }
    const AuditEvent &eventAt(int row) const { return m_events.at(size_t(row)); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // Creation green, deletion red, a change of value orange, a restoration light blue,
    // anything else amber, tested in that order on the type.
    static QColor eventColor(const QString &eventType);
    // Stamps are shown in the workstation's time whatever zone they were stored in, so UTC
    // rows do not read three hours early.
    static QString displayTime(const AuditEvent &event);
    // The notes, or the entity type followed by " mutation".
    static QString title(const AuditEvent &event);
    static QString userName(const AuditEvent &event); // or "System"
    static QString shortDevice(const AuditEvent &event); // first 8 characters, or "unknown"

private:
    std::vector<AuditEvent> m_events;
};

} // namespace korvane
