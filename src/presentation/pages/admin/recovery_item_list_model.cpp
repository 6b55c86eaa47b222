#include "presentation/pages/admin/recovery_item_list_model.h"

#include "domain/repositories/i_recovery_repository.h"

namespace korvane {

namespace {

QString textOrDash(const Json &row, const char *key)
{
    const QString text = json::text(row, key);
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// Two decimals and a point; a missing or unreadable number is 0.
QString amount(const Json &row, const char *key)
{
    // Numbers stored as text are read with a decimal point whatever the locale: "12.5" gives
    // 12.50, while "12,5" cannot be read and gives 0.00.
    double value = 0;
    const auto it = row.find(key);
    if (it != row.end() && it->is_number())
        value = it->get<double>();
    else if (it != row.end() && it->is_string())
        value = it->get<QString>().toDouble();
    return QString::number(value, 'f', 2);
}

} // namespace

RecoveryItemListModel::RecoveryItemListModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

// Both members change inside the reset, so a view does not read new rows with the old kind.
// References obtained from itemAt() are invalid afterwards.
void RecoveryItemListModel::setItems(const QString &kind, std::vector<Json> items)
{
    beginResetModel();
    m_kind = kind;
    m_items = std::move(items);
    endResetModel();
}

int RecoveryItemListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a row has no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant RecoveryItemListModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes of another model or out of range before itemAt(), whose at() would throw.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Json &row = itemAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return title(m_kind, row);
    case SubtitleRole:
        return subtitle(m_kind, row);
    case DeletedAtRole:
        return deletedAt(row);
    case IdRole:
        return json::text(row, "id");
    default:
        return {};
    }
}

QString RecoveryItemListModel::title(const QString &kind, const Json &row)
{
    const QString name = json::text(row, "name");
    if (kind == IRecoveryRepository::kProduct)
        return name.isEmpty() ? QStringLiteral("Bilinmeyen Ürün") : name;
    if (kind == IRecoveryRepository::kCustomer)
        return name.isEmpty() ? QStringLiteral("Bilinmeyen Müşteri") : name;
    if (kind == IRecoveryRepository::kSale)
        return QStringLiteral("Satış: ") + json::text(row, "id");
    if (kind == IRecoveryRepository::kOrder)
        return QStringLiteral("Sipariş: ") + json::text(row, "id");
    return QStringLiteral("Varlık");
}

// A product without category and with price 12.5 reads "Kategori: - • Fiyat: ₺12.50". An order's
// note is added only when there is one; an unknown kind has no second line.
QString RecoveryItemListModel::subtitle(const QString &kind, const Json &row)
{
    if (kind == IRecoveryRepository::kProduct)
        return QStringLiteral("Kategori: ") + textOrDash(row, "category")
                + QStringLiteral(" • Fiyat: ₺") + amount(row, "price");
    if (kind == IRecoveryRepository::kCustomer)
        return QStringLiteral("Tel: ") + textOrDash(row, "phone") + QStringLiteral(" • Bakiye: ₺")
                + amount(row, "balance");
    if (kind == IRecoveryRepository::kSale)
        return QStringLiteral("Tutar: ₺") + amount(row, "total_amount")
                + QStringLiteral(" • Yöntem: ") + textOrDash(row, "payment_method");
    if (kind == IRecoveryRepository::kOrder) {
        QString line = QStringLiteral("Durum: ") + textOrDash(row, "status") + QLatin1Char(' ');
        const QString notes = json::text(row, "notes");
        if (!notes.isEmpty())
            line += QStringLiteral("• Not: ") + notes;
        return line;
    }
    return QString();
}

// Five past two in the afternoon on 3 April 2024 reads "03.04.24 14:05". An empty result makes the
// card give the time's room to the title.
QString RecoveryItemListModel::deletedAt(const Json &row)
{
    const auto it = row.find("deleted_at");
    if (it == row.end() || !it->is_string() || it->get<QString>().isEmpty())
        return QString();
    const std::optional<QDateTime> when = json::readDateTime(it->get<QString>());
    return when ? when->toString(QStringLiteral("dd.MM.yy HH:mm")) : QString();
}

} // namespace korvane
