#pragma once

#include "domain/models/customer_entity.h"
#include "domain/models/hazelnut_models.h"
#include "platform/container/container.h"
#include "platform/container/state_notifier.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

class QGridLayout;
class QStackedLayout;

namespace korvane {

// The selected segment of a customer's escrow tab: 0 the movements, 1 the batches. Forgotten
// when the customer's page is left.
using EscrowSubTabSetting = StateNotifier<int>;
extern const ProviderFamily<EscrowSubTabSetting, QString> customerEscrowSubTabProvider;

// A list that is exactly as tall as its rows: the page around it scrolls, never the list.
class EscrowContentList : public QListView
{
    Q_OBJECT
public:
    explicit EscrowContentList(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void fitToRows();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
};

// The farmer's batches, one card each (the delegate draws them).
class EscrowBatchModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setBatches(QList<CustomerHazelnutEscrowEntity> batches);
    const QList<CustomerHazelnutEscrowEntity> &batches() const { return m_batches; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<CustomerHazelnutEscrowEntity> m_batches;
};

// Draws a batch card and tells where its buttons are.
class EscrowBatchDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum Action { WhatsApp, Print, Labels, Cut };
    using QStyledItemDelegate::QStyledItemDelegate;
    void setBatches(const QList<CustomerHazelnutEscrowEntity> *batches) { m_batches = batches; }
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The button of `action` on a card drawn in `rect`, or an empty rectangle when the card has
    // none.
    static QRect actionRect(const QRect &rect, const CustomerHazelnutEscrowEntity &batch,
                            Action action);
    // The tooltip of the button at `pos` on a card drawn in `rect`; empty where no button with
    // one is (the price cut's button carries its own text).
    static QString actionToolTip(const QRect &rect, const CustomerHazelnutEscrowEntity &batch,
                                 const QPoint &pos);
    static int cardHeight(const CustomerHazelnutEscrowEntity &batch);
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    const QList<CustomerHazelnutEscrowEntity> *m_batches = nullptr;
};

// The month groups of the escrow history: a title row before each month's movements.
class EscrowMovementModel : public QAbstractListModel
{
    Q_OBJECT
public:
    struct Row
    {
        QString monthTitle; // a title row when not empty
        CustomerEscrowMovementEntity movement;
        bool lastOfMonth = false;
    };
    using QAbstractListModel::QAbstractListModel;
    void setMovements(const QList<CustomerEscrowMovementEntity> &movements);
    const QList<Row> &rows() const { return m_rows; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<Row> m_rows;
};

class EscrowMovementDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setRows(const QList<EscrowMovementModel::Row> *rows) { m_rows = rows; }
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    const QList<EscrowMovementModel::Row> *m_rows = nullptr;
};

// The "Emanet Fındık" tab of a customer's account: the escrow still held, its average rendiment
// and open batches, the actions that change them, and the history or the batches below.
class CustomerEscrowTabView : public QWidget
{
    Q_OBJECT
public:
    CustomerEscrowTabView(Container &container, CustomerEntity customer, QWidget *parent = nullptr);

    struct Summary
    {
        double remainingKg = 0.0;
        int activeCount = 0;
        double averageRendiment = 50.0;
        QList<CustomerHazelnutEscrowEntity> active;
    };
    // A batch with more than 0.01 kg left is open.
    static bool isOpen(const CustomerHazelnutEscrowEntity &batch);
    static Summary summarize(const QList<CustomerHazelnutEscrowEntity> &batches);
    // "KAPANDI", "AKTİF" or "KISMİ KESİLDİ".
    static QString stateLabel(const CustomerHazelnutEscrowEntity &batch);
    // The badge of the batches segment: "2 Aktif", "0 Aktif / 3 Toplam", empty without batches.
    static QString batchesBadge(const QList<CustomerHazelnutEscrowEntity> &batches);
    // Months newest first, each month's movements newest first; titles like "EKIM 2026".
    static QList<std::pair<QString, QList<CustomerEscrowMovementEntity>>>
    groupMovementsByMonth(QList<CustomerEscrowMovementEntity> movements);

    EscrowContentList *batchList() const { return m_batchList; }
    EscrowContentList *movementList() const { return m_movementList; }
    // Whether the figures stand in one row with the buttons (from 620 pixels of width).
    bool isSummaryOneRow() const { return m_oneRow; }

    void openAdvance();
    void openBulkCut(const Summary &summary);
    void openMovement(const CustomerEscrowMovementEntity &movement);
    void sendBatchText(const CustomerHazelnutEscrowEntity &batch);
    void openIntake();
    void openPriceCut(const CustomerHazelnutEscrowEntity &batch);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void applyWidth();
    CustomerEntity currentCustomer() const;
    QWidget *buildSummary(const Summary &summary);
    QWidget *buildSwitcher(int selected, const QList<CustomerHazelnutEscrowEntity> &batches);
    QWidget *buildBatches(const QList<CustomerHazelnutEscrowEntity> &batches);
    QWidget *buildMovements();
    void onBatchClicked(const QPoint &pos);
    void printBatch(const CustomerHazelnutEscrowEntity &batch);
    void printLabels(const CustomerHazelnutEscrowEntity &batch);

    Container &m_container;
    CustomerEntity m_customer;
    QWidget *m_content = nullptr;
    QWidget *m_summaryFigures = nullptr;
    QWidget *m_summaryButtons = nullptr;
    QGridLayout *m_summaryGrid = nullptr;
    EscrowContentList *m_batchList = nullptr;
    EscrowContentList *m_movementList = nullptr;
    EscrowBatchModel *m_batchModel = nullptr;
    EscrowBatchDelegate *m_batchDelegate = nullptr;
    EscrowMovementModel *m_movementModel = nullptr;
    EscrowMovementDelegate *m_movementDelegate = nullptr;
    QList<CustomerHazelnutEscrowEntity> m_batches;
    bool m_oneRow = true;
};

} // namespace korvane
