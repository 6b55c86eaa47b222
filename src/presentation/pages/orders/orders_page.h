#pragma once

#include "domain/models/order_entity.h"
#include "domain/repositories/i_order_repository.h"
#include "platform/async/timer_source.h"
#include "presentation/widgets/coalesced_call.h"
#include "presentation/widgets/search_pause.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace korvane {

class Container;
enum class ProviderEvent;
class KeyboardWedgeScanner;
class OrderCard;
struct OrderDayGroup;
class OrderDateGroupHeader;
class OrdersFilterArea;
class OrdersQuickActionBar;
class ListPageArea;
class PosFilterBar;
class PosPageLayout;
class KorvaneEmptyState;

// The orders tab: the loaded orders grouped by creation day under status chips with their
// counts, a search that waits for a pause in typing, paging as the list nears its end, a
// keyboard-wedge scan that searches for the scanned order, and a selection mode whose bar moves
// the selected orders on, cancels or deletes them through the orders list's holder. A failed bulk
// action keeps the selection so the user can try again.
class OrdersPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSearchPauseMs = 300;
    static constexpr int kGridCellMaxWidth = 520;
    static constexpr int kBarBesideChipsFrom = 960;

    // How the page leaves itself: the order's detail screen and the order wizard. Each completes
    // when that screen closes.
    struct Openers
    {
        std::function<QCoro::Task<>(QWidget *page, QString orderId)> openOrder;
        std::function<QCoro::Task<>(QWidget *page)> createOrder;
    };
    static Openers defaultOpeners(Container &container);

    OrdersPage(Container &container,
               std::optional<QString> initialStatus = std::nullopt,
               TimerSource &timers = TimerSource::system(),
               QWidget *parent = nullptr);
    OrdersPage(Container &container,
               std::optional<QString> initialStatus,
               TimerSource &timers,
               Openers openers,
               QWidget *parent = nullptr);
    ~OrdersPage() override;

    PosPageLayout *frame() const { return m_frame; }
    QString statusFilter() const { return m_statusFilter; }
    bool isSelectionMode() const { return m_selectionMode; }
    QStringList selectedIds() const { return m_selected; }
    bool isGrid() const;
    OrderStatusCounts statusCounts() const { return m_counts; }
    QList<OrderCard *> cards() const;
    OrderCard *card(const QString &orderId) const;
    QList<OrderDateGroupHeader *> dayHeaders() const { return m_dayHeaders; }
    OrdersQuickActionBar *quickActionBar() const { return m_bar; }
    PosFilterBar *chipBar() const { return m_chips; }
    QWidget *filterArea() const;
    QPushButton *newOrderButton() const { return m_newButton; }
    QPushButton *floatingButton() const { return m_fab; }
    QScrollArea *listView() const;
    QWidget *emptyView() const;
    QWidget *errorView() const { return m_errorView; }

    // When a sync cycle has ended, and when the wizard has stored an order: the counts and the
    // list read again.
    void reloadAfterSyncCycle();

    // The actions of the selection bar and the chips, as their buttons run them.
    void chooseStatus(const QString &key);
    QCoro::Task<> bulkDelete();
    QCoro::Task<> bulkCancel();
    QCoro::Task<> bulkChangeStatus(QString status);
    void selectAll();
    void clearSelection();
    void toggleDay(int groupIndex);
    void handleScan(const QString &text);

private:
    void buildFrame();
    void refreshCounts();
    void showChips();
    void onListChanged();
    void onSyncChanged(ProviderEvent event);
    void rebuildList();
    bool extendShownDays(const QList<OrderDayGroup> &groups,
                         const QHash<QString, QString> *lookup,
                         bool lookupLoading,
                         int columns,
                         const QDate &today);
    void addDay(int index,
                const OrderDayGroup &group,
                const QHash<QString, QString> *lookup,
                bool lookupLoading,
                int columns);
    void addCard(int dayIndex,
                 const OrderEntity &order,
                 const QHash<QString, QString> *lookup,
                 bool lookupLoading,
                 int columns);
    void refreshSelection();
    bool canTakeScan() const;
    bool canLoadMore() const;
    void setCardSelected(const QString &id, bool selected);
    void startSelectionWith(const QString &id);
    void openOrder(const QString &id);
    void createOrder();
    QCoro::Task<> runBulk(QString title,
                          QString message,
                          QString confirmLabel,
                          std::function<int(const QStringList &)> action,
                          QString successSuffix,
                          QString failurePrefix,
                          QString logContext);
    void finishBulk(int changed, const QString &successSuffix, std::chrono::milliseconds duration);
    void failBulk(const std::exception_ptr &error, const QString &prefix, const QString &context);
    QList<OrderEntity> loadedOrders() const;

    Container &m_container;
    Openers m_openers;
    QString m_statusFilter;
    bool m_selectionMode = false;
    QStringList m_selected;
    OrderStatusCounts m_counts;
    SearchPause m_search;

    PosPageLayout *m_frame = nullptr;
    OrdersFilterArea *m_filterArea = nullptr;
    PosFilterBar *m_chips = nullptr;
    OrdersQuickActionBar *m_bar = nullptr;
    QPushButton *m_newButton = nullptr;
    QPushButton *m_fab = nullptr;
    ListPageArea *m_listArea = nullptr;
    QWidget *m_errorView = nullptr;
    QLabel *m_errorText = nullptr;
    KorvaneEmptyState *m_emptyState = nullptr;
    QWidget *m_listContent = nullptr;
    QVBoxLayout *m_listColumn = nullptr;
    QProgressBar *m_topProgress = nullptr;
    QHash<QString, OrderCard *> m_cards;
    QList<OrderDateGroupHeader *> m_dayHeaders;
    QList<QStringList> m_daySelectable;
    // Each shown day's grid and its cards in list order, and what the whole list was laid out
    // for: a redraw whose list only adds orders after these adds only their cards.
    struct ShownDay
    {
        QDate date;
        QGridLayout *grid = nullptr;
        QList<OrderCard *> cards;
    };
    QList<ShownDay> m_shownDays;
    int m_shownColumns = 0;
    QDate m_shownToday;
    QProgressBar *m_moreSpinner = nullptr;
    KeyboardWedgeScanner *m_scanner = nullptr;
    bool m_syncing = false;
    CoalescedCall m_redraw { this, [this] {
                                rebuildList();
                            } };
};

} // namespace korvane
