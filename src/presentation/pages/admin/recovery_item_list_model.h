#pragma once

#include "platform/json/json.h"

#include <QAbstractListModel>

#include <vector>

namespace korvane {

// The binned rows of one kind as cards: title, second line and deletion time.
class RecoveryItemListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        SubtitleRole,
        DeletedAtRole, // "dd.MM.yy HH:mm", or empty when there is no readable time
        IdRole,
    };

    explicit RecoveryItemListModel(QObject *parent = nullptr);

    // The rows and the kind they were listed for; the cards act on that kind.
    void setItems(const QString &kind, std::vector<Json> items);
    const QString &kind() const { return m_kind; }
    const Json &itemAt(int row) const { return m_items.at(size_t(row)); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    static QString title(const QString &kind, const Json &row);
    static QString subtitle(const QString &kind, const Json &row);
    static QString deletedAt(const Json &row);

private:
    QString m_kind;
    std::vector<Json> m_items;
};

} // namespace korvane
