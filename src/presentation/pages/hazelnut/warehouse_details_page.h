#pragma once

#include "domain/models/hazelnut_models.h"
#include "platform/container/async_value.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace korvane {

class Container;

// A warehouse's statement rows: the movements that pass the filter and the search, in the
// order given (newest first).

// A warehouse's statement made ready for searching once, so a keystroke only compares texts:
// each movement's description and label lower-cased and its amount as plain text.
class WarehouseStatementSearch
{
public:
    WarehouseStatementSearch() = default;
    explicit WarehouseStatementSearch(QList<WarehouseHazelnutMovementEntity> movements);
    // As `WarehouseDetailsPage::filterMovements`.
    QList<WarehouseHazelnutMovementEntity> filter(const QString &filter, const QString &query) const;
    // The same, as positions in `movements()`: what a keystroke hands the list.
    QList<int> positions(const QString &filter, const QString &query) const;
    const QList<WarehouseHazelnutMovementEntity> &movements() const { return m_movements; }
    // Whether each movement has a description to show, which decides its row's height.
    const QList<bool> &described() const { return m_described; }

private:
    struct Texts
    {
        QString description;
        QString label;
        QString amount;
    };
    QList<WarehouseHazelnutMovementEntity> m_movements;
    QList<Texts> m_texts;
    QList<bool> m_described;
};

// The statement's rows shown: the statement itself is shared with the search, so a keystroke
// replaces only the list of positions instead of copying every movement it keeps.
class WarehouseMovementModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(const WarehouseStatementSearch &statement, QList<int> positions);
    const WarehouseHazelnutMovementEntity *movementAt(int row) const;
    bool described(int row) const;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<WarehouseHazelnutMovementEntity> m_statement;
    QList<bool> m_described;
    QList<int> m_positions;
};

class WarehouseMovementDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setModel(const WarehouseMovementModel *model) { m_model = model; }
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    const WarehouseMovementModel *m_model = nullptr;
};

class WarehouseEscrowModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setBatches(QList<CustomerHazelnutEscrowEntity> batches);
    const QList<CustomerHazelnutEscrowEntity> &batches() const { return m_rows; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<CustomerHazelnutEscrowEntity> m_rows;
};

// Draws a farmer's batch card and tells where its "Müşteri Kartı" link is.
class WarehouseEscrowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setModel(const WarehouseEscrowModel *model) { m_model = model; }
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    static QRect linkRect(const QRect &row);

private:
    const WarehouseEscrowModel *m_model = nullptr;
};

// "Depodaki Emanetler": the farmers' batches held in one warehouse, searchable, each linking to
// its farmer's account. It reads no provider; the details page hands it what it holds.
class WarehouseEscrowsTabView : public QWidget
{
    Q_OBJECT
public:
    explicit WarehouseEscrowsTabView(QWidget *parent = nullptr);

    // "Müşteri #" and the first eight characters of the id when the batch has no name.
    static QString customerLabel(const CustomerHazelnutEscrowEntity &batch);
    static QList<CustomerHazelnutEscrowEntity> search(const QList<CustomerHazelnutEscrowEntity> &batches,
                                                      const QString &query);

    void setBatches(const AsyncValue<QList<CustomerHazelnutEscrowEntity>> &batches, double totalKg);

    QLineEdit *searchField() const { return m_search; }
    QListView *list() const { return m_list; }
    const WarehouseEscrowModel *model() const { return m_model; }

Q_SIGNALS:
    void customerRequested(const QString &customerId);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();

    QList<CustomerHazelnutEscrowEntity> m_all;
    QStackedWidget *m_states = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_header = nullptr;
    QLabel *m_empty = nullptr;
    QLineEdit *m_search = nullptr;
    QListView *m_list = nullptr;
    WarehouseEscrowModel *m_model = nullptr;
    WarehouseEscrowDelegate *m_delegate = nullptr;
};

// One warehouse in full: its stock split into the farmers' escrow and the trader's own, its
// capacity use, its statement and the batches it holds; the warehouse dialogs act on it.
class WarehouseDetailsPage : public QWidget
{
    Q_OBJECT
public:
    WarehouseDetailsPage(Container &container, QString warehouseId, QWidget *parent = nullptr);

    struct Figures
    {
        double escrowKg = 0.0;
        double ownKg = 0.0;
        double fillRatio = 0.0;
        double freeKg = 0.0;
    };
    static Figures figuresOf(const WarehouseEntity &warehouse,
                             const QList<CustomerHazelnutEscrowEntity> &escrows);
    static QString movementLabel(const QString &code);
    // `filter` is "ALL", "IN", "OUT" or "TRANSFER"; `query` is matched as typed, trimmed and
    // lower-cased, against the description, the label and the amount (1500 kg is "1500.0").
    static QList<WarehouseHazelnutMovementEntity>
    filterMovements(const QList<WarehouseHazelnutMovementEntity> &movements, const QString &filter,
                    const QString &query);

    QString filter() const { return m_filter; }
    void setFilter(const QString &code);
    QLineEdit *searchField() const { return m_search; }
    QListView *movementList() const { return m_movementList; }
    const WarehouseMovementModel *movementModel() const { return m_movementModel; }
    WarehouseEscrowsTabView *escrowsTab() const { return m_escrows; }
    void showTab(int index);
    void refresh();

    void openEdit();
    void openTransfer();
    void openDispatch();
    void openDelete();

Q_SIGNALS:
    void closeRequested();
    void customerRequested(const QString &customerId);

private:
    void render();
    void renderMovements();
    void applyMovementFilter();
    QWidget *buildSummary(const WarehouseEntity &warehouse, const Figures &figures);
    QWidget *buildTabs();

    Container &m_container;
    QString m_id;
    std::optional<WarehouseEntity> m_warehouse;
    QList<WarehouseHazelnutMovementEntity> m_movements;
    WarehouseStatementSearch m_statementSearch;
    QString m_filter = QStringLiteral("ALL");
    QString m_query;
    int m_tab = 0;
    QLabel *m_title = nullptr;
    QToolButton *m_refresh = nullptr;
    QToolButton *m_menu = nullptr;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_content = nullptr;
    QStackedWidget *m_tabs = nullptr;
    QList<QPushButton *> m_tabButtons;
    QList<QPushButton *> m_chips;
    QLineEdit *m_search = nullptr;
    QStackedWidget *m_movementStates = nullptr;
    QLabel *m_movementStatus = nullptr;
    QLabel *m_movementEmpty = nullptr;
    QListView *m_movementList = nullptr;
    WarehouseMovementModel *m_movementModel = nullptr;
    WarehouseEscrowsTabView *m_escrows = nullptr;
};

} // namespace korvane
