// Our Dart-compatible writers against what the libraries give for free: dumping a sale row
// against nlohmann's plain dump, and the legacy ISO text against Qt's own ISO formatting.

#include "platform/json/json.h"

#include <benchmark/benchmark.h>

namespace korvane {
namespace {

// A sale row as the register writes it: 30 fields of ids, texts, money reals, counts and times.
Json saleRow()
{
    Json row;
    row["id"] = "5f0c2a1e-8d3b-4c6a-9e7f-1b2d3c4e5f60";
    row["receipt_no"] = "A-2026-000123";
    row["device_id"] = "kasa-01";
    row["user_id"] = 7;
    row["user_name"] = "Ayşe Yılmaz";
    row["customer_id"] = nullptr;
    row["customer_name"] = "Çağrı Öztürk";
    row["subtotal"] = 1249.9;
    row["discount_amount"] = 12.5;
    row["discount_percent"] = 1.0;
    row["vat_amount"] = 208.32;
    row["total"] = 1237.4;
    row["paid_cash"] = 1300.0;
    row["paid_card"] = 0.0;
    row["change"] = 62.6;
    row["item_count"] = 14;
    row["line_count"] = 6;
    row["status"] = "completed";
    row["payment_method"] = "cash";
    row["is_refund"] = false;
    row["is_synced"] = 0;
    row["note"] = "Poşet dahil, \"hızlı\" satış";
    row["created_at"] = "2026-12-15T05:26:48.040";
    row["updated_at"] = "2026-12-15T05:27:02.113";
    row["shift_id"] = 311;
    row["branch_id"] = 2;
    row["currency"] = "TRY";
    row["exchange_rate"] = 1.0;
    row["loyalty_points"] = 12.37;
    row["version"] = 3;
    return row;
}

void BM_DumpSaleRow(benchmark::State &state)
{
    const Json row = saleRow();
    for (auto _ : state)
        benchmark::DoNotOptimize(json::dump(row));
}
BENCHMARK(BM_DumpSaleRow);

void BM_DumpSaleRow_Baseline(benchmark::State &state)
{
    const Json row = saleRow();
    for (auto _ : state)
        benchmark::DoNotOptimize(row.dump());
}
BENCHMARK(BM_DumpSaleRow_Baseline);

void BM_ToIso8601(benchmark::State &state)
{
    QDateTime when(QDate(2026, 12, 15), QTime(5, 26, 48, 40));
    for (auto _ : state) {
        benchmark::DoNotOptimize(json::toIso8601(when));
        when = when.addMSecs(1);
    }
}
BENCHMARK(BM_ToIso8601);

void BM_ToIso8601_Baseline(benchmark::State &state)
{
    QDateTime when(QDate(2026, 12, 15), QTime(5, 26, 48, 40));
    for (auto _ : state) {
        benchmark::DoNotOptimize(when.toString(Qt::ISODateWithMs));
        when = when.addMSecs(1);
    }
}
BENCHMARK(BM_ToIso8601_Baseline);

} // namespace
} // namespace korvane
