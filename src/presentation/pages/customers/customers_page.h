#pragma once

#include "domain/models/customer_entity.h"
#include "domain/repositories/customer_query_enums.h"
#include "platform/async/timer_source.h"
#include "presentation/widgets/coalesced_call.h"
#include "presentation/widgets/search_pause.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QAbstractButton;
class QGridLayout;
class QLabel;
class QPushButton;
class QToolButton;

namespace korvane {

class Container;
class ListPageArea;
class PosPageLayout;

// The customers tab: the active customers page by page with their balances, searched by name or
// phone, narrowed by balance state and sorted, with the totals of receivables and credits and a
// pointer to installments overdue or due today. It writes nothing: search text, filter and sort
// are values of the list's providers, and paging is a request to the list's holder. The search
// text is applied 300 ms after the last keystroke, on the timers it is given.
class CustomersPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSearchPauseMs = 300;
    static constexpr int kGridTileMaxWidth = 520;

    explicit CustomersPage(Container &container,
                           TimerSource &timers = TimerSource::system(),
                           QWidget *parent = nullptr);
    ~CustomersPage() override;

    PosPageLayout *frame() const { return m_frame; }
    // True while the list shows tiles in a grid (list area from 720 wide).
    bool isGrid() const;

Q_SIGNALS:
    void customerRequested(const QString &customerId);
    void newCustomerRequested();
    void settingsRequested();

private:
    void buildHeaderActions();
    QWidget *buildSummaryBar();
    void onSearchToggle(bool open);
    void scheduleRefresh();
    void refresh();
    void refreshChrome();
    void refreshChips();
    void refreshList();
    void fillCards(const QList<CustomerEntity> &customers, bool loadingMore);
    bool canLoadMore() const;
    void loadNextPage();
    void setFilter(CustomerBalanceFilter filter);
    void setSort(CustomerSortOption option);
    QCoro::Task<> showSortSheet();
    QCoro::Task<> showFilterSheet();
    QCoro::Task<> showDueInstallmentsSheet();

    Container &m_container;
    PosPageLayout *m_frame = nullptr;
    QPushButton *m_newButton = nullptr;
    QToolButton *m_sortButton = nullptr;
    QToolButton *m_filterButton = nullptr;
    QPushButton *m_fab = nullptr;
    QWidget *m_summary = nullptr;
    QLabel *m_debtCaption = nullptr;
    QLabel *m_debtValue = nullptr;
    QLabel *m_creditValue = nullptr;
    QAbstractButton *m_banner = nullptr;
    QWidget *m_chipStrip = nullptr;
    ListPageArea *m_listArea = nullptr;
    QLabel *m_errorView = nullptr;
    QWidget *m_cards = nullptr;
    QGridLayout *m_cardGrid = nullptr;
    QPushButton *m_emptyClear = nullptr;
    bool m_searchOpen = false;
    SearchPause m_search;
    CoalescedCall m_redraw { this, [this] { refresh(); } };
};

} // namespace korvane
