#include "domain/services/customer_ledger_model.h"

#include "config/turkish_normalization.h"
#include "domain/utils/line_unit.h"
#include "domain/utils/number_formatting.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace korvane {
namespace {

QString ledgerMetadataText(const FinancialTransactionEntity &entry, const char *key)
{
    return entry.metadata ? json::text(*entry.metadata, key) : QString();
}

bool ledgerIsCollection(const FinancialTransactionEntity &entry)
{
    return entry.type == u"collection" || entry.type == u"payment";
}

// What a collection or a balance refund puts towards the debts; cash refunds and cancellations
// add nothing.
double ledgerCredit(const FinancialTransactionEntity &entry)
{
    const bool balanceRefund
            = entry.type == u"refund" && entry.paidAmount <= CustomerLedgerModel::kBand;
    if (!ledgerIsCollection(entry) && !balanceRefund)
        return 0.0;
    return entry.paidAmount > 0 ? entry.paidAmount : entry.amount;
}

double ledgerDebtSize(const FinancialTransactionEntity &entry)
{
    if (entry.type == u"sale")
        return entry.debtAmount;
    return entry.debtAmount > 0 ? entry.debtAmount : entry.amount;
}

QString ledgerNote(const FinancialTransactionEntity &entry)
{
    const QString notes = ledgerMetadataText(entry, "notes").trimmed();
    return notes.isEmpty() ? ledgerMetadataText(entry, "note").trimmed() : notes;
}

QString ledgerTitle(const FinancialTransactionEntity &entry, const LedgerStyle &style)
{
    if (entry.metadata && entry.metadata->is_object() && entry.metadata->contains("description")
        && !(*entry.metadata)["description"].is_null())
        return ledgerMetadataText(entry, "description");
    if (ledgerMetadataText(entry, "source") == u"hazelnut_price_cut")
        return QStringLiteral("Fındık Fiyat Kesimi");
    return style.label;
}

void ledgerApplyAmount(LedgerRow &row)
{
    const auto &e = row.entry;
    const QString plus = QStringLiteral("+");
    switch (row.kind) {
    case LedgerEntryKind::cancellation:
        row.amountText
                = plus + NumberFormatting::plainLira(e.debtAmount > 0 ? e.debtAmount : e.amount);
        row.amountTone = LedgerTone::green;
        break;
    case LedgerEntryKind::balanceRefund:
    case LedgerEntryKind::credit:
        row.amountText = plus + NumberFormatting::plainLira(e.amount);
        row.amountTone = LedgerTone::green;
        break;
    case LedgerEntryKind::cashRefund:
        row.amountText = NumberFormatting::plainLira(e.amount);
        row.amountTone = LedgerTone::amber;
        break;
    case LedgerEntryKind::cashSale:
        row.amountText = NumberFormatting::plainLira(e.amount);
        row.amountTone = LedgerTone::neutral;
        break;
    case LedgerEntryKind::debit:
        row.amountText = QStringLiteral("-") + NumberFormatting::plainLira(e.amount);
        row.amountTone = LedgerTone::red;
        break;
    }
}

void ledgerApplyStatus(LedgerRow &row)
{
    switch (row.kind) {
    case LedgerEntryKind::cashSale:
        row.statusText = QStringLiteral("Peşin Ödendi");
        return;
    case LedgerEntryKind::cancellation:
        row.statusText = QStringLiteral("Borç İptal Edildi");
        return;
    case LedgerEntryKind::balanceRefund:
        row.statusText = QStringLiteral("Bakiyeye İade");
        return;
    case LedgerEntryKind::cashRefund:
        row.statusText = QStringLiteral("Nakit İade");
        row.statusTone = LedgerTone::amber;
        return;
    case LedgerEntryKind::credit:
    case LedgerEntryKind::debit:
        break;
    }
    if (ledgerIsCollection(row.entry))
        return;
    if (row.remainder <= CustomerLedgerModel::kBand) {
        row.statusText = QStringLiteral("Ödendi");
        return;
    }
    row.statusText = QStringLiteral("Kalan Borç: ") + NumberFormatting::plainLira(row.remainder);
    row.statusTone = LedgerTone::red;
    row.statusFaded = true;
}

// The entries' positions, oldest first; equal times keep the delivered order. Each time is turned
// into a number once, from its wall-clock date and time as the ledger stores them: comparing
// date-times converts both to UTC on every comparison.
qint64 ledgerTimeKey(const QDateTime &when)
{
    if (!when.isValid())
        return std::numeric_limits<qint64>::min();
    // Rows stamped in UTC are placed by their local wall-clock time like the others.
    const QDateTime local = when.timeSpec() == Qt::LocalTime ? when : when.toLocalTime();
    return local.date().toJulianDay() * 86'400'000 + local.time().msecsSinceStartOfDay();
}

std::vector<qsizetype> ledgerOldestFirst(const QList<FinancialTransactionEntity> &entries)
{
    std::vector<std::pair<qint64, qsizetype>> keyed;
    keyed.reserve(static_cast<size_t>(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i)
        keyed.emplace_back(ledgerTimeKey(entries[i].createdAt), i);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        return a.first < b.first;
    });
    std::vector<qsizetype> order;
    order.reserve(keyed.size());
    for (const auto &k : keyed)
        order.push_back(k.second);
    return order;
}

// "dd.MM.yyyy HH:mm", written by hand: the format parser would run again for every row.
QString ledgerTimeText(const QDateTime &when)
{
    if (!when.isValid())
        return QString();
    const QDate d = when.date();
    const QTime t = when.time();
    char text[24];
    std::snprintf(text,
                  sizeof text,
                  "%02d.%02d.%04d %02d:%02d",
                  d.day(),
                  d.month(),
                  d.year(),
                  t.hour(),
                  t.minute());
    return QString::fromLatin1(text);
}

} // namespace

LedgerStyle CustomerLedgerModel::styleOf(const FinancialTransactionEntity &entry)
{
    const QString source = ledgerMetadataText(entry, "source");
    if (entry.type == u"sale") {
        if (entry.debtAmount <= kBand)
            return { QStringLiteral("cart"), QStringLiteral("Peşin Satış"), LedgerTone::neutral };
        return { QStringLiteral("cart"), QStringLiteral("Vadeli Satış"), LedgerTone::red };
    }
    if (entry.type == u"manual_debt") {
        if (source == u"hazelnut_advance")
            return { QStringLiteral("handshake"),
                     QStringLiteral("Fındık Hasat Avansı"),
                     LedgerTone::amber };
        return { QStringLiteral("add_card"), QStringLiteral("Elle Eklenen Borç"), LedgerTone::red };
    }
    if (ledgerIsCollection(entry)) {
        if (source == u"hazelnut_price_cut")
            return { QStringLiteral("scale"),
                     QStringLiteral("Fındık Fiyat Kesimi"),
                     LedgerTone::gold };
        return { QStringLiteral("price_check"), QStringLiteral("Tahsilat"), LedgerTone::green };
    }
    if (entry.type == u"refund")
        return { QStringLiteral("undo"), QStringLiteral("İade"), LedgerTone::amber };
    if (entry.type == u"cancellation")
        return { QStringLiteral("cancel"), QStringLiteral("Satış İptali"), LedgerTone::grey };
    return { QStringLiteral("receipt"), entry.type, LedgerTone::grey };
}

LedgerEntryKind CustomerLedgerModel::kindOf(const FinancialTransactionEntity &entry)
{
    if (entry.type == u"sale" && entry.debtAmount <= kBand)
        return LedgerEntryKind::cashSale;
    if (entry.type == u"cancellation")
        return LedgerEntryKind::cancellation;
    if (entry.type == u"refund")
        return entry.paidAmount <= kBand ? LedgerEntryKind::balanceRefund
                                         : LedgerEntryKind::cashRefund;
    if (ledgerIsCollection(entry))
        return LedgerEntryKind::credit;
    return LedgerEntryKind::debit;
}

bool CustomerLedgerModel::isDebt(const FinancialTransactionEntity &entry)
{
    return entry.type == u"manual_debt" || (entry.type == u"sale" && entry.debtAmount > kBand);
}

QHash<QString, double>
CustomerLedgerModel::openRemainders(const QList<FinancialTransactionEntity> &entries,
                                    double balance)
{
    QHash<QString, double> remainders;
    const double open = balance < -kBand ? -balance : 0.0;
    if (open <= kBand)
        return remainders;
    remainders.reserve(entries.size());
    double pool = 0.0;
    for (const auto &entry : entries)
        pool += ledgerCredit(entry);
    for (const qsizetype i : ledgerOldestFirst(entries)) {
        const auto &entry = entries[i];
        if (!isDebt(entry))
            continue;
        const double size = ledgerDebtSize(entry);
        double remainder = 0.0;
        if (pool >= size - kBand) {
            pool -= size;
        } else {
            remainder = size - pool;
            pool = 0.0;
        }
        // An id seen twice keeps the remainder of its first (older) row.
        if (!remainders.contains(entry.id))
            remainders.insert(entry.id, std::min(remainder, open));
    }
    return remainders;
}

QList<LedgerMonth> CustomerLedgerModel::build(const QList<FinancialTransactionEntity> &entries,
                                              double balance)
{
    const QHash<QString, double> remainders = openRemainders(entries, balance);
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    QList<LedgerMonth> months;
    // Rows go newest first (equal times in reverse of the walk's order), so a month's rows are
    // consecutive and its name is formatted once.
    const std::vector<qsizetype> order = ledgerOldestFirst(entries);
    int shownMonth = -1;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const auto &entry = entries[*it];
        const QDate day = entry.createdAt.date();
        const int month = day.year() * 12 + day.month();
        if (months.isEmpty() || month != shownMonth) {
            shownMonth = month;
            months.append({ TurkishNormalization::toTurkishUpperCase(
                                    turkish.toString(entry.createdAt, QStringLiteral("MMMM yyyy"))),
                            {} });
        }
        LedgerRow row;
        row.entry = entry;
        row.style = styleOf(entry);
        row.kind = kindOf(entry);
        row.title = ledgerTitle(entry, row.style);
        row.timeText = ledgerTimeText(entry.createdAt);
        row.note = ledgerNote(entry);
        if (row.kind != LedgerEntryKind::cashSale)
            row.remainder = remainders.value(entry.id, 0.0);
        ledgerApplyAmount(row);
        ledgerApplyStatus(row);
        months.last().rows.append(std::move(row));
    }
    return months;
}

QString CustomerLedgerModel::formatQuantity(const Json &value)
{
    if (value.is_null())
        return QStringLiteral("0");
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    if (value.is_number()) {
        const double number = value.get<double>();
        if (std::isfinite(number) && number == std::trunc(number))
            return QString::number(number, 'f', 0);
        return QString::number(number, 'f', 2);
    }
    if (value.is_string())
        return value.get<QString>();
    return QString::fromStdString(json::dump(value));
}

QString CustomerLedgerModel::itemName(const Json &item)
{
    QString name = json::text(item, "name");
    if (name.isEmpty())
        name = json::text(item, "product_name");
    return QStringLiteral("• ") + (name.isEmpty() ? QStringLiteral("Ürün") : name);
}

QString CustomerLedgerModel::itemQuantityText(const Json &item)
{
    const Json quantity = item.is_object() && item.contains("quantity") ? item["quantity"] : Json();
    double unitPrice = 0.0;
    if (item.is_object() && item.contains("unit_price") && item["unit_price"].is_number())
        unitPrice = item["unit_price"].get<double>();
    const QString price = QStringLiteral(" x ") + NumberFormatting::plainLira(unitPrice);
    if (quantity.is_number()) {
        const QString unit = LineUnit::ofLine(item);
        if (!LineUnit::isPiece(unit))
            return LineUnit::text(quantity.get<double>(), unit) + price;
    }
    return formatQuantity(quantity) + QStringLiteral(" adet") + price;
}

CustomerBalanceView::State CustomerBalanceView::headerState(double balance)
{
    if (balance < -CustomerLedgerModel::kBand)
        return State::debt;
    return std::abs(balance) < 0.01 ? State::clear : State::credit;
}

QString CustomerBalanceView::reminderLabel(double balance)
{
    return balance < -CustomerLedgerModel::kBand ? QStringLiteral("Borç Hatırlatması Gönder")
                                                 : QStringLiteral("Bakiye Bildirimi Gönder");
}

QString CustomerBalanceView::cardSubtitle(double balance)
{
    if (std::abs(balance) < 0.01)
        return QStringLiteral("Bakiye Yok");
    return balance < -CustomerLedgerModel::kBand ? QStringLiteral("Borçlu")
                                                 : QStringLiteral("Alacaklı");
}

LedgerTone CustomerBalanceView::cardTone(double balance)
{
    if (std::abs(balance) < 0.01)
        return LedgerTone::grey;
    return balance < -CustomerLedgerModel::kBand ? LedgerTone::red : LedgerTone::green;
}

std::optional<QString> CustomerBalanceView::deleteRefusal(double balance)
{
    if (std::abs(balance) <= 0.01)
        return std::nullopt;
    const QString tail = QStringLiteral(" ₺). Bakiyesi sıfırlanmadan müşteri silinemez.");
    if (balance >= 0)
        return QStringLiteral("Bu müşterinin alacağı bulunmaktadır (")
                + QString::number(balance, 'f', 2) + tail;
    return QStringLiteral("Bu müşterinin borcu bulunmaktadır (") + QString::number(-balance, 'f', 2)
            + tail;
}

} // namespace korvane
