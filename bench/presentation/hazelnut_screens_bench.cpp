// The hazelnut screens' per-keystroke and per-refresh work, each beside a bare form of it:
//   BM_WarehouseStatementKeystroke: one keystroke in the warehouse page's statement search over
//     20,000 movements ("1", "15", "150", "1500", then the chips) through the page's prepared
//     search, its model and a laid-out list with its delegate (FilterOnly: the search alone); the
//     bare form scans prepared lower-case texts into a list of row numbers, and ShownBaseline
//     also shows them, in a bare model and list with two row heights;
//   BM_EscrowMonthGroups: the farmer tab's 5,000 escrow movements grouped by month into its model
//     and its content-high list; the bare form sorts by time and splits on a month number.
// Goal: each within one frame (16 ms).

#include "presentation/pages/hazelnut/customer_escrow_tab_view.h"
#include "presentation/pages/hazelnut/hazelnut_formats.h"
#include "presentation/pages/hazelnut/warehouse_details_page.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <vector>

namespace korvane {
namespace {

constexpr int kStatementMovements = 20'000;
constexpr int kEscrowMovements = 5'000;

const std::array<const char *, 5> kHazelnutBenchKinds { "ESCROW_IN", "TRANSFER_IN", "TRANSFER_OUT",
                                                        "SALE_OUT", "RETURN_OUT" };

QList<WarehouseHazelnutMovementEntity> hazelnutBenchStatement()
{
    QList<WarehouseHazelnutMovementEntity> movements;
    movements.reserve(kStatementMovements);
    const QDateTime start(QDate(2026, 8, 1), QTime(8, 0));
    for (int i = 0; i < kStatementMovements; ++i) {
        WarehouseHazelnutMovementEntity m;
        m.id = QString::number(i);
        m.warehouseId = QStringLiteral("wh-main");
        m.movementType = QString::fromLatin1(kHazelnutBenchKinds[i % kHazelnutBenchKinds.size()]);
        m.quantityKg = 100 + (i * 37) % 4900 + (i % 4) * 0.25;
        m.rendiment = 48 + i % 9;
        m.balanceKgAfter = 50'000 + i;
        m.averageRendimentAfter = 52.3;
        m.description = i % 3 == 0 ? std::optional<QString>()
                                   : QString(QStringLiteral("ÇİFTÇİ %1 emanet girişi").arg(i % 700));
        m.createdAt = start.addSecs(-60LL * i);
        movements << m;
    }
    return movements;
}

void BM_WarehouseStatementKeystroke(benchmark::State &state)
{
    // Made ready once when the statement loads, as the page does.
    const WarehouseStatementSearch search(hazelnutBenchStatement());
    QListView view;
    view.setUniformItemSizes(false);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.resize(1000, 520);
    WarehouseMovementModel model;
    WarehouseMovementDelegate delegate;
    delegate.setModel(&model);
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    view.show();
    // What the user types, then the chips tried with the full query in place.
    const std::array<std::pair<QString, QString>, 7> keystrokes { {
            { QStringLiteral("ALL"), QStringLiteral("1") },
            { QStringLiteral("ALL"), QStringLiteral("15") },
            { QStringLiteral("ALL"), QStringLiteral("150") },
            { QStringLiteral("ALL"), QStringLiteral("1500") },
            { QStringLiteral("IN"), QStringLiteral("1500") },
            { QStringLiteral("TRANSFER"), QStringLiteral("1500") },
            { QStringLiteral("ALL"), QString() },
    } };
    std::size_t next = 0;
    qint64 shown = 0;
    for (auto _ : state) {
        const auto &[filter, query] = keystrokes[next++ % keystrokes.size()];
        model.setRows(search, search.positions(filter, query));
        view.doItemsLayout();
        shown += model.rowCount();
    }
    state.counters["shown_rows"] = benchmark::Counter(double(shown), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WarehouseStatementKeystroke)->Unit(benchmark::kMillisecond);

// The page's search alone, without the model and the list, to show where a keystroke's time goes.
void BM_WarehouseStatementFilterOnly(benchmark::State &state)
{
    const WarehouseStatementSearch search(hazelnutBenchStatement());
    const std::array<QString, 4> queries { QStringLiteral("1"), QStringLiteral("15"), QStringLiteral("150"),
                                           QStringLiteral("1500") };
    std::size_t next = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
                search.positions(QStringLiteral("ALL"), queries[next++ % queries.size()]));
}
BENCHMARK(BM_WarehouseStatementFilterOnly)->Unit(benchmark::kMillisecond);

// The bare scan: prepared lower-case texts compared, the kept row numbers collected.
class BareStatementScan
{
public:
    BareStatementScan()
    {
        for (const auto &m : hazelnutBenchStatement()) {
            m_rows.push_back({ m.movementType,
                               (m.description.value_or(QString()) + QLatin1Char('\n')
                                + WarehouseDetailsPage::movementLabel(m.movementType))
                                       .toLower(),
                               HazelnutFormats::plainDecimal(m.quantityKg) });
            m_described.push_back(m.description.has_value());
        }
        m_kept.reserve(m_rows.size());
    }

    const std::vector<int> &next()
    {
        static const std::array<std::pair<QString, QString>, 7> keystrokes { {
                { QString(), QStringLiteral("1") },
                { QString(), QStringLiteral("15") },
                { QString(), QStringLiteral("150") },
                { QString(), QStringLiteral("1500") },
                { QStringLiteral("IN"), QStringLiteral("1500") },
                { QStringLiteral("TRANSFER"), QStringLiteral("1500") },
                { QString(), QString() },
        } };
        const auto &[filter, query] = keystrokes[m_next++ % keystrokes.size()];
        m_kept.clear();
        for (int i = 0; i < int(m_rows.size()); ++i) {
            const Row &r = m_rows[std::size_t(i)];
            if (!filter.isEmpty() && !r.type.contains(filter))
                continue;
            if (!query.isEmpty() && !r.searchable.contains(query) && !r.amount.contains(query))
                continue;
            m_kept.push_back(i);
        }
        return m_kept;
    }

    bool described(int row) const { return m_described[std::size_t(row)]; }

private:
    struct Row
    {
        QString type;
        QString searchable; // description and kind label, lower-cased once
        QString amount;
    };
    std::vector<Row> m_rows;
    std::vector<bool> m_described;
    std::vector<int> m_kept;
    std::size_t m_next = 0;
};

void BM_WarehouseStatementKeystroke_Baseline(benchmark::State &state)
{
    BareStatementScan scan;
    for (auto _ : state)
        benchmark::DoNotOptimize(scan.next().data());
}
BENCHMARK(BM_WarehouseStatementKeystroke_Baseline)->Unit(benchmark::kMillisecond);

// A fairer floor: the scan must also reach a list the user sees. The kept row numbers go into a
// bare model, and a bare delegate gives each row one of the two heights from a prepared flag, so
// what is timed is the list's own reset and layout over the rows shown.
void BM_WarehouseStatementKeystroke_ShownBaseline(benchmark::State &state)
{
    class Rows : public QAbstractListModel
    {
    public:
        void set(const std::vector<int> &rows)
        {
            beginResetModel();
            m_rows = rows;
            endResetModel();
        }
        int at(int row) const { return m_rows[std::size_t(row)]; }
        int rowCount(const QModelIndex &) const override { return int(m_rows.size()); }
        QVariant data(const QModelIndex &, int) const override { return {}; }

    private:
        std::vector<int> m_rows;
    };
    class Heights : public QStyledItemDelegate
    {
    public:
        Heights(const Rows &rows, const BareStatementScan &scan)
            : m_rows(rows)
            , m_scan(scan)
        { }
        QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
        {
            return { option.rect.width(), m_scan.described(m_rows.at(index.row())) ? 100 : 82 };
        }

    private:
        const Rows &m_rows;
        const BareStatementScan &m_scan;
    };
    BareStatementScan scan;
    Rows model;
    Heights delegate(model, scan);
    QListView view;
    view.setUniformItemSizes(false);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.resize(1000, 520);
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    view.show();
    for (auto _ : state) {
        model.set(scan.next());
        view.doItemsLayout();
    }
}
BENCHMARK(BM_WarehouseStatementKeystroke_ShownBaseline)->Unit(benchmark::kMillisecond);

QList<CustomerEscrowMovementEntity> hazelnutBenchEscrowHistory()
{
    QList<CustomerEscrowMovementEntity> movements;
    movements.reserve(kEscrowMovements);
    // About three seasons of a busy farmer, written in the order the store returns batches and
    // cuts (two lists), so the grouping has to sort.
    const QDateTime start(QDate(2024, 8, 1), QTime(8, 0));
    for (int i = 0; i < kEscrowMovements; ++i) {
        CustomerEscrowMovementEntity m;
        m.id = QString::number(i);
        m.customerId = QStringLiteral("farmer");
        m.escrowId = QString::number(i / 2);
        m.type = i % 2 == 0 ? CustomerEscrowMovementType::escrowIn : CustomerEscrowMovementType::priceCut;
        m.date = start.addSecs((i % 2 == 0 ? 1 : -1) * 17'000LL * (i / 2) + (i % 2) * 3600);
        m.kg = 100 + i % 900;
        m.rendiment = 48 + i % 9;
        m.runningBalanceKg = 1000 + i;
        m.receiptNo = QStringLiteral("EMN-%1").arg(i, 6, 10, QLatin1Char('0'));
        m.warehouseName = QStringLiteral("Silo 1");
        if (m.type == CustomerEscrowMovementType::priceCut) {
            m.basePrice50 = 130;
            m.effectivePrice = 134.33;
            m.totalAmount = m.kg * 134.33;
            m.settlementType = QStringLiteral("OFFSET_DEBT");
        }
        movements << m;
    }
    return movements;
}

void BM_EscrowMonthGroups(benchmark::State &state)
{
    const auto movements = hazelnutBenchEscrowHistory();
    EscrowContentList list;
    list.resize(1000, 400);
    EscrowMovementModel model;
    EscrowMovementDelegate delegate;
    delegate.setRows(&model.rows());
    list.setItemDelegate(&delegate);
    list.setModel(&model);
    for (auto _ : state) {
        model.setMovements(movements);
        // The tab has no scrolling of its own: every row's height is asked on each refresh.
        list.fitToRows();
    }
    state.counters["rows"] = double(model.rowCount());
}
BENCHMARK(BM_EscrowMonthGroups)->Unit(benchmark::kMillisecond);

void BM_EscrowMonthGroups_Baseline(benchmark::State &state)
{
    const auto movements = hazelnutBenchEscrowHistory();
    static const std::array<const char *, 12> kMonths { "OCAK", "ŞUBAT", "MART", "NISAN", "MAYIS", "HAZIRAN",
                                                        "TEMMUZ", "AĞUSTOS", "EYLÜL", "EKIM", "KASIM", "ARALIK" };
    for (auto _ : state) {
        std::vector<std::pair<qint64, int>> order;
        order.reserve(std::size_t(movements.size()));
        for (int i = 0; i < movements.size(); ++i)
            order.push_back({ movements[i].date.toMSecsSinceEpoch(), i });
        std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        std::vector<std::pair<QString, std::vector<int>>> groups;
        int month = -1;
        for (const auto &[ms, i] : order) {
            // Istanbul keeps +03:00 all year, so the day follows from the epoch alone.
            const QDate d = QDate(1970, 1, 1).addDays((ms + 3 * 3600 * 1000) / 86'400'000);
            const int key = d.year() * 12 + d.month();
            if (key != month) {
                month = key;
                groups.push_back({ QString::fromUtf8(kMonths[std::size_t(d.month() - 1)]) + QLatin1Char(' ')
                                           + QString::number(d.year()),
                                   {} });
            }
            groups.back().second.push_back(i);
        }
        benchmark::DoNotOptimize(groups.data());
    }
}
BENCHMARK(BM_EscrowMonthGroups_Baseline)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korvane
