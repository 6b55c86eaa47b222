/*
 * Turns a batch of audit events into list rows, with the formatting kept in static functions that
 * work on one event or its type. setEvents replaces the whole batch; data then checks the index,
 * fetches the event by row and answers the role asked for. Nothing formatted is stored, so each
 * request works from m_events afresh.
 */
#include "presentation/pages/admin/audit_event_list_model.h"

#include "config/theme/app_colors.h"

namespace korvane {

AuditEventListModel::AuditEventListModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

void AuditEventListModel::setEvents(std::vector<AuditEvent> events)
{
    // The batch is swapped between these two calls because views drop their indexes and old row
    // count at a reset.
    beginResetModel();
    m_events = std::move(events);
    endResetModel();
}

int AuditEventListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_events.size());
}

QVariant AuditEventListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const AuditEvent &event = eventAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return title(event);
    case TypeRole:
        return event.eventType().toUpper();
    case TimeRole:
        return displayTime(event);
    case UserNameRole:
        return userName(event);
    case DeviceRole:
        return shortDevice(event);
    case ColorRole:
        return eventColor(event.eventType());
    default:
        return {};
    }
}

QColor AuditEventListModel::eventColor(const QString &eventType)
{
    if (eventType.contains(QLatin1String("create")))
        return AppColors::primary;
    if (eventType.contains(QLatin1String("delete")))
        return AppColors::error;
    // Matching is case-sensitive and the first hit wins, so a type holding both "delete" and
    // "change" has already returned red.
    if (eventType.contains(QLatin1String("price")) || eventType.contains(QLatin1String("change")))
        return AppColors::warning;
    if (eventType.contains(QLatin1String("restore")))
        return QColor(0x0E, 0xA5, 0xE9);
    return QColor(0xD9, 0x77, 0x06);
}

QString AuditEventListModel::displayTime(const AuditEvent &event)
{
    const QDateTime &when = event.timestamp().dateTime();
    return when.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString AuditEventListModel::title(const AuditEvent &event)
{
    if (event.notes() && !event.notes()->isEmpty())
        return *event.notes();
    return event.entityType() + QStringLiteral(" mutation");
}

QString AuditEventListModel::userName(const AuditEvent &event)
{
    return event.userName().value_or(QStringLiteral("System"));
}

QString AuditEventListModel::shortDevice(const AuditEvent &event)
{
    if (!event.deviceId())
        return QStringLiteral("unknown");
    // An id shorter than 8 characters comes back whole.
    return event.deviceId()->left(8);
}

} // namespace korvane
