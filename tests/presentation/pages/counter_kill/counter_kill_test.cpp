// A counter killed with SIGKILL at any moment, while it sells, takes goods back and takes later
// payments, never leaves a half-recorded operation, never records a basket twice, never loses
// what it reported as recorded, and never leaves a card charged without its sale.
//
// The driver (support/counter_kill_driver.cpp) is the counter of one shop under its own
// KORVANE_HOME, worked by a cashier through the real cart and SaleCompletion, card payments on
// the terminal simulator. Each round starts it, lets it work for a random while, kills it, then
// reopens the files through the program's own openings and checks them with SQL of this test's
// own against every line any round's driver printed; the next round goes on over the same files,
// and its driver first completes whatever cart the killed one left.
//
// The kill moments come from one seed, printed at the start and in every failure; set
// KORVANE_CRASH_SEED to replay a run (KORVANE_CRASH_ROUNDS changes the number of rounds). A replay
// repeats the choices, not the machine's timing.
#include "hardware/card_terminal/terminal_sim_process.h"
#include "support/killed_process.h"
#include "support/test_support.h"

#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/routing/dual_database_routing_coordinator.h"
#include "domain/models/row_fields.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/sales/cart_persistence_service.h"
#include "platform/json/json.h"
#include "platform/prefs/json_file_preferences.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>

namespace korvane {
namespace {

// Used when KORVANE_CRASH_ROUNDS does not set another number. The closing check of runLoop asks
// for at least half as many sales as rounds, so 12 rounds must have recorded 6.
constexpr int kDefaultRounds = 12;
// How long a driver may take to open the files before the round fails.
constexpr qint64 kOpeningTimeoutMs = 30'000;
// A round's kill comes a random while after the driver has reported a random number of sales
// (none to kLongestSalesBefore), so the loop sells however slowly a busy machine runs it.
constexpr int kLongestSalesBefore = 2;
// Both ends of the range can be drawn, so a kill may follow at once or as late as 1.4 s after the
// awaited sales. That leaves room for several card payments, whose scripted answers take up to 120
// ms.
constexpr qint64 kLongestRunMs = 1'400;
// How long a driver may take to report the sales its kill waits for.
constexpr qint64 kSalesTimeoutMs = 45'000;

// seedShop writes it as the Core Next file's tenant_id and checkFiles asks for the same tenant
// when it routes to that file, so the two must stay one constant.
const QString kTenant = QStringLiteral("tenant-kill-loop");

// The goods both files are seeded with, and the base line of the stock checks later. Because the
// checks count from `stock`, seeding a file from other numbers than these would make each product
// look wrong after the first round.
struct SeedProduct
{
    const char *id;
    const char *name;
    // In hundredths, as the Core Next file holds it. The legacy file takes it divided by 100, so
    // 1225 is stored there as 12.25.
    qint64 priceCents;
    double stock; // pieces, or kilograms
    bool weighed;
};
// The ids are plain ASCII and are read with fromLatin1. The names hold Turkish letters, so they
// must go through fromUtf8 or be handed on as UTF-8 bytes. One weighed product is here so that
// quantities with fractions are tested beside whole pieces.
const SeedProduct kProducts[] = {
    { "p1", "ÇAY", 750, 10'000, false },
    { "p2", "ŞEKER", 1225, 10'000, false },
    { "p3", "PEYNİR", 1990, 10'000, false },
    { "w1", "ZEYTİN", 4550, 500, true },
};
// Each entry is an id and a name. Both files get the same two customers, with no debt, so a
// balance can be recomputed from the ledger rows alone.
const char *const kCustomers[][2] = { { "c1", "AYŞE" }, { "c2", "MEHMET" } };

using Query = std::function<Rows(const QString &sql, const SqlArgs &args)>;

QString num(double value)
{
    // For the problem texts. The checks compare the raw doubles, so a stock that is off by 0.0001
    // is reported although both figures print alike with three decimals.
    return QString::number(value, 'f', 3);
}

// The default tolerance is half a kuruş for amounts held as doubles: 19.90 and 19.904 are the same
// amount, 19.90 and 19.91 are not. Stock is compared with a far smaller one. A NaN is near
// nothing, so it ends up as a problem and not as a match.
bool near(double a, double b, double tolerance = 0.005)
{
    return std::fabs(a - b) <= tolerance;
}

// Every row's columns joined, for a problem's text.
QStringList rowTexts(const Rows &rows)
{
    QStringList texts;
    for (const Json &row : rows)
        texts << QString::fromStdString(json::dump(row));
    return texts;
}

// Each SQL answers the rows that break one rule; `what` names the rule.
void expectNone(const Query &q, QStringList &problems, const QString &what, const QString &sql)
{
    // An SQL error is not caught here, so a rule that no longer fits the tables does not pass as
    // an empty answer if the query throws.
    const Rows rows = q(sql, {});
    // One problem carries all rows that break the rule, and the function returns normally, so the
    // rules after it still run and a failure shows the whole damage of a kill at once.
    if (!rows.empty())
        problems << what + QStringLiteral(": ") + rowTexts(rows).join(QStringLiteral("; "));
}

// A rule as a table row: what it forbids, and the SQL that answers the rows breaking it.
struct SqlRule
{
    const char *what;
    const char *sql;
};

// Fills in the one placeholder a rule may carry. The legacy rules have none and leave
// `refundsOfSale` empty; a rule with the placeholder must get its condition here, or an empty text
// is left in the middle of its WHERE and the SQL is broken.
void expectNone(const Query &q,
                QStringList &problems,
                const SqlRule &rule,
                const QString &refundsOfSale = {})
{
    // The SQL is read as UTF-8 and not Latin-1 because a rule may hold Turkish text: the one on
    // payment_recorded entries searches the notes for "Satış ID: ", which would otherwise match
    // nothing and make each sale with a later payment look wrong.
    expectNone(
            q,
            problems,
            QString::fromUtf8(rule.what),
            QString::fromUtf8(rule.sql).replace(QStringLiteral("{refunds of s}"), refundsOfSale));
}

// Checks the file below the level of the shop's rules. A sound file answers integrity_check with
// the single row "ok" and foreign_key_check with no row at all, which is why the two answers are
// judged in opposite ways.
void expectIntegrity(const Query &q, QStringList &problems, const QString &file)
{
    const Rows integrity = q(QStringLiteral("PRAGMA integrity_check"), {});
    // The size is asked first, so front() is not reached on an empty answer. A damaged file
    // answers with rows that describe the damage, and those go into the problem.
    if (integrity.size() != 1 || row::text(integrity.front(), "integrity_check") != u"ok")
        problems << file + QStringLiteral(" PRAGMA integrity_check: ")
                        + rowTexts(integrity).join(u' ');
    // A separate question, since SQLite's integrity_check does not look for broken foreign keys.
    // It reports rows already in the file, whether or not the connection that wrote them enforced
    // the keys.
    const Rows keys = q(QStringLiteral("PRAGMA foreign_key_check"), {});
    if (!keys.empty())
        problems << file + QStringLiteral(" PRAGMA foreign_key_check: ")
                        + rowTexts(keys).join(u' ');
}

// Sales with their baskets, and the returns and later payments of each sale: what the files
// hold, or what the drivers reported.
struct Operations
{
    // What identifies a sale on both sides of the comparison. Tag and key must both match for a
    // reported sale to count as the recorded one; the sale id alone is not enough.
    struct Sold
    {
        // The basket's number. A driver prints it in its "sold" line, while the files hold it as
        // the sale's discount in kuruş: a legacy discount of 0.37 or a Core Next discount_cents of
        // 37 is basket 37. Two baskets with the same discount would therefore look like one basket
        // recorded twice.
        qint64 tag = 0;
        // The idempotency key the sale was sent under. checkCards uses the same key to match a
        // sale with its card approval.
        QString key;
    };
    std::map<QString, Sold> sales; // by sale id
    std::map<QString, qint64> refunds; // sale id → its returns
    std::map<QString, qint64> payments; // sale id → its later payments

    // Counts a sale, each of its returns and each of its later payments as one operation. Two
    // sales, one with two returns and the other with one later payment, make 5. runLoop subtracts
    // the reported total from the recorded one to see how many operations went unreported.
    qint64 operations() const
    {
        qint64 total = qint64(sales.size());
        for (const auto &[id, n] : refunds)
            total += n;
        for (const auto &[id, n] : payments)
            total += n;
        return total;
    }
};
using Recorded = Operations;

// What every driver of the run reported (returns and payments as many as a sale had when last
// reported), and what the files must therefore hold.
struct Acknowledged : Operations
{
    // Kept beside `sales`, which is ordered by sale id, to notice that a basket reported earlier
    // comes back under another sale id.
    std::map<qint64, QString> saleOfTag;
    // Tallies over the whole run. They judge nothing by themselves, except that runLoop watches
    // `soldLines` to learn when the sales it waits for have been reported.
    int restored = 0, kept = 0, soldLines = 0, unsold = 0, abandoned = 0, asked = 0, returned = 0,
        paid = 0;

    // One line of a driver; a line that reports a fault is added to `problems`.
    void take(const QString &line, QStringList &problems)
    {
        // Splitting gives at least one word even for an empty line, so w[0] exists. An empty line
        // matches no report and ends as a problem in the last branch.
        const QStringList w = line.split(u' ');
        // The words are the tag, the key and the sale id. The word count is part of the match: a
        // "sold" line with a word too few falls through to the last branch and is reported, and is
        // not read with the wrong fields.
        if (w[0] == u"sold" && w.size() == 4) {
            ++soldLines;
            const qint64 tag = w[1].toLongLong();
            // The same basket may be reported twice under one sale id, as when a restored cart is
            // sent again and answered with the sale it already made. A second id for the basket
            // means two sales. The check comes before the assignment below, which overwrites the
            // id it compares with.
            const auto known = saleOfTag.find(tag);
            if (known != saleOfTag.end() && known->second != w[3])
                problems << QStringLiteral("basket %1 was reported sold as %2 and as %3")
                                    .arg(tag)
                                    .arg(known->second, w[3]);
            saleOfTag[tag] = w[3];
            // Ordered by sale id, so a sale reported twice still counts as one operation, although
            // `soldLines` rises with both lines.
            sales[w[3]] = { tag, w[2] };
        } else if (w[0] == u"returned" && w.size() == 5) {
            ++returned;
            // The line carries how many returns the sale has by now, not one more return. Keeping
            // the highest count makes a repeated line harmless: reports of 1, 2 and 2 leave 2. A
            // sale not seen before starts at 0.
            refunds[w[1]] = std::max(refunds[w[1]], w[2].toLongLong());
        } else if (w[0] == u"paid" && w.size() == 4) {
            ++paid;
            // As with returns, the number is the sale's count of later payments so far, so the
            // highest one reported is what the files must hold at least.
            payments[w[1]] = std::max(payments[w[1]], w[2].toLongLong());
        } else if (w[0] == u"restored") {
            ++restored;
        } else if (w[0] == u"kept") {
            ++kept;
        } else if (w[0] == u"unsold") {
            ++unsold;
        } else if (w[0] == u"abandoned") {
            ++abandoned;
        } else if (w[0] == u"asked") {
            ++asked;
        } else if (line != u"opening" && line != u"opened") {
            // Whatever is not a known report is taken as a fault, so a driver tells of an error
            // just by printing it. A new kind of line must get its own branch above, or each round
            // that prints it fails; "settled" is held back by runLoop for that reason.
            problems << QStringLiteral("the driver said: ") + line;
        }
    }
};

// Nothing reported is missing, and no basket became two sales.
void checkAcknowledged(const Acknowledged &ack, const Recorded &files, QStringList &problems)
{
    // Runs over what was reported and looks it up in the files, not the other way round. A sale in
    // the files that no driver reported is no problem here, since a kill can fall between the
    // commit and the line; runLoop limits how many of those there may be.
    for (const auto &[id, sold] : ack.sales) {
        const auto found = files.sales.find(id);
        if (found == files.sales.end()) {
            // A driver prints "sold" for a sale it takes as recorded, so a missing one is a lost
            // sale. `ack` spans all rounds, so a sale of the first round is still looked for after
            // the last.
            problems << QStringLiteral(
                                "sale %1 (basket %2) was reported sold and is not in the file")
                                .arg(id)
                                .arg(sold.tag);
        } else if (found->second.tag != sold.tag || found->second.key != sold.key) {
            problems << QStringLiteral("sale %1 was reported as basket %2 under %3, the file holds "
                                       "basket %4 under %5")
                                .arg(id)
                                .arg(sold.tag)
                                .arg(sold.key)
                                .arg(found->second.tag)
                                .arg(found->second.key);
        }
    }
    // Groups the recorded sales and not the reported ones, so a basket recorded twice is found
    // even when the kill swallowed one or both of its "sold" lines.
    std::map<qint64, QStringList> byTag;
    for (const auto &[id, sold] : files.sales)
        byTag[sold.tag] << id;
    for (const auto &[tag, ids] : byTag)
        if (ids.size() > 1)
            problems << QStringLiteral("basket %1 was recorded %2 times: %3")
                                .arg(tag)
                                .arg(ids.size())
                                .arg(ids.join(u' '));
    // Fewer than reported is a loss, more is allowed. With 2 returns reported, a file that holds 3
    // passes, as the third may have been committed just before the kill; a file that holds 1 is a
    // problem. A sale without an entry in the files counts as 0.
    const auto atLeast = [&](const std::map<QString, qint64> &reported,
                             const std::map<QString, qint64> &held,
                             const char *what) {
        for (const auto &[id, n] : reported) {
            const auto found = held.find(id);
            const qint64 have = found == held.end() ? 0 : found->second;
            if (have < n)
                problems << QStringLiteral("sale %1 was reported with %2 %3, the file holds %4")
                                    .arg(id)
                                    .arg(n)
                                    .arg(QLatin1String(what))
                                    .arg(have);
        }
    };
    atLeast(ack.refunds, files.refunds, "returns");
    atLeast(ack.payments, files.payments, "later payments");
}

// The card charges the terminal simulator recorded, and the journal beside them: every charge
// is one approved intent, committed to a sale that carries that card amount; every approval is a
// charge; a key is charged once. `cardSales` maps each sale with a card part to its key and that
// part in kuruş; `journalOfSale` the journal id its ledger row names (legacy only).
//
// The terminal, the journal and the sale are three writes, so a kill can land between them: a
// charge whose answer was never journaled, an approval whose sale is not recorded, a sale whose
// approval is not marked committed. Each is sound only while the saved cart still holds that
// payment's key, for the next start sends it again and settles it: `resumedKey`. The last check
// of a run comes after a start that completed the saved cart, with none.
void checkCards(const Query &legacy,
                const QString &chargesPath,
                const std::optional<QString> &resumedKey,
                const std::map<QString, std::pair<QString, qint64>> &cardSales,
                const std::map<QString, QString> &journalOfSale,
                QStringList &problems,
                int &charges)
{
    // One row of the journal of card attempts. `contextId` is compared with sale ids below, and
    // `cents` is the amount in whole kuruş so that it can be compared exactly with the terminal's
    // charges.
    struct Intent
    {
        QString id, key, state, contextId;
        qint64 cents = 0;
        // Taken from the authorization code being there and not from `state`, so an approval that
        // was journaled but not yet marked committed still counts as one.
        bool approved = false;
    };
    // The same rows under two names: a charge is matched to its journal row by the transaction id,
    // a sale by the idempotency key.
    std::map<QString, Intent> byTransaction;
    std::map<QString, Intent> byKey;
    for (const Json &row : legacy(QStringLiteral("SELECT * FROM terminal_payment_intents"), {})) {
        // The amount is rounded and not cut: 19.90 times 100 gives 1989.9999999999998 as a double,
        // which must become 1990 kuruş to equal the charge.
        const Intent intent { row::text(row, "id"),
                              row::text(row, "idempotency_key"),
                              row::text(row, "state"),
                              row::text(row, "context_id"),
                              std::llround(row::real(row, "amount") * 100.0),
                              !row::field(row, "authorization_code").is_null() };
        byTransaction[row::text(row, "terminal_transaction_id")] = intent;
        byKey[intent.key] = intent;
    }

    QFile file(chargesPath);
    charges = 0;
    std::set<QString> chargedKeys;
    std::set<QString> chargedTransactions;
    // Without a file the run counts as having no charges. That passes while the journal holds no
    // approval, and the loop over the journal below reports each approval there is.
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n')) {
            // The text after the last line end is an empty piece and not a charge.
            if (line.trimmed().isEmpty())
                continue;
            ++charges;
            // A line that cannot be parsed becomes an empty object and is not skipped: it still
            // counts as a charge, with an empty key, an empty transaction and 0 kuruş.
            const Json charge = json::parse(line).value_or(Json::object());
            const QString key
                    = QString::fromStdString(charge.value("idempotencyKey", std::string()));
            const QString transaction
                    = QString::fromStdString(charge.value("transactionId", std::string()));
            const qint64 cents = charge.value("amountMinor", qint64(0));
            // The key stands for one payment however often it is sent, so a second charge under it
            // means the customer paid twice. This is asked before the exception for a resumed
            // payment, which excuses a missing answer but not a second charge.
            if (!chargedKeys.insert(key).second)
                problems << QStringLiteral("the card of payment %1 was charged twice").arg(key);
            // Noted before any of the early exits below, so the loop over the approvals knows this
            // charge even when it is excused or reported here.
            chargedTransactions.insert(transaction);
            const auto intent = byTransaction.find(transaction);
            // The kill fell between the charge and the journaling of its answer: the row is still
            // "pending", but the saved cart holds the same key and will ask again. All three must
            // agree. Once `resumedKey` is empty, the comparison is false for each key, and such a
            // charge is reported.
            const bool resumed = resumedKey == key && intent != byTransaction.end()
                    && intent->second.key == key && intent->second.state == u"pending";
            if (resumed)
                continue;
            // The end test comes first, as there may be no row to read. A row without an approval
            // is no better than none: the card was charged and the journal does not know it.
            if (intent == byTransaction.end() || !intent->second.approved) {
                problems << QStringLiteral("the terminal charged %1 kuruş for %2 (%3) and the "
                                           "journal holds no approval of it")
                                    .arg(cents)
                                    .arg(key, transaction);
                continue;
            }
            if (intent->second.cents != cents)
                problems << QStringLiteral("the terminal charged %1 kuruş for %2, the journal "
                                           "approved %3")
                                    .arg(cents)
                                    .arg(key)
                                    .arg(intent->second.cents);
        }
    }
    // The opposite direction: from the journal to the terminal, and on to the sales. The loop
    // above could not see an approval that has no charge.
    for (const auto &[transaction, intent] : byTransaction) {
        if (!intent.approved)
            continue;
        if (!chargedTransactions.contains(transaction))
            problems << QStringLiteral("journal approval %1 of %2 was never charged by the "
                                       "terminal")
                                .arg(intent.id, intent.key);
        const auto sale = cardSales.find(intent.contextId);
        // The kill fell between the approval and the sale, or between the sale and the mark
        // "committed". Either is accepted while the saved cart holds the payment's key, since the
        // next start sends it again.
        if ((intent.state != u"committed" || sale == cardSales.end()) && resumedKey == intent.key)
            continue;
        if (intent.state != u"committed" || sale == cardSales.end()) {
            problems << QStringLiteral("card approval %1 (%2 kuruş, key %3) is %4 without its "
                                       "sale (context %5)")
                                .arg(intent.id)
                                .arg(intent.cents)
                                .arg(intent.key, intent.state, intent.contextId);
            continue;
        }
        // Being committed to some sale is not enough. An approval of 1990 kuruş under key K needs
        // a sale whose card part is 1990 under K; a sale paid partly in cash is compared by its
        // card part alone.
        if (sale->second.first != intent.key || sale->second.second != intent.cents)
            problems << QStringLiteral("card approval %1 (%2 kuruş, key %3) is committed to sale "
                                       "%4, whose card part is %5 kuruş under %6")
                                .arg(intent.id)
                                .arg(intent.cents)
                                .arg(intent.key, intent.contextId)
                                .arg(sale->second.second)
                                .arg(sale->second.first);
    }
    // The third direction, from the sales to the journal. It finds a sale recorded as paid by card
    // for which no approval exists, which neither loop above would meet.
    for (const auto &[saleId, card] : cardSales) {
        const auto intent = byKey.find(card.first);
        const bool resumed
                = resumedKey == card.first && intent != byKey.end() && intent->second.approved;
        // For the resumed payment an approval under its key is enough. Otherwise the approval must
        // also name this very sale as its context.
        if (!resumed
            && (intent == byKey.end() || !intent->second.approved
                || intent->second.contextId != saleId)) {
            problems << QStringLiteral("sale %1 took %2 kuruş by card without its approval")
                                .arg(saleId)
                                .arg(card.second);
            continue;
        }
        // `intent` is a real entry from here on, as both ways past the test above need one. The
        // map is empty for Core Next, whose sales are then not asked for a journal id.
        const auto named = journalOfSale.find(saleId);
        if (named != journalOfSale.end() && named->second != intent->second.id)
            problems << QStringLiteral("sale %1's ledger row names journal row %2, its approval is "
                                       "%3")
                                .arg(saleId, named->second, intent->second.id);
    }
}

// The rules of a legacy file, each the SQL that answers the rows breaking it: no partial sale or
// return, stock, ledger, outbox and audit as the operations wrote them.
const SqlRule kLegacyRules[] = {
    { "sale without lines",
      "SELECT id FROM sales s WHERE NOT EXISTS (SELECT 1 FROM sale_items i WHERE "
      "i.sale_id = s.id)" },
    { "sale without exactly one ledger row",
      "SELECT id, (SELECT COUNT(*) FROM financial_transactions f WHERE f.type = "
      "'sale' AND f.reference_id = s.id) AS n FROM sales s WHERE n <> 1" },
    { "sale in a state no commit leaves",
      "SELECT id, status FROM sales WHERE status NOT IN ('pending', 'partial', "
      "'completed') OR COALESCE(is_deleted, 0) <> 0" },
    { "sale line without its sale",
      "SELECT id FROM sale_items i WHERE NOT EXISTS (SELECT 1 FROM sales s WHERE s.id "
      "= i.sale_id)" },
    { "ledger row of a sale that does not exist",
      "SELECT id, type FROM financial_transactions f WHERE type IN ('sale', "
      "'payment') AND NOT EXISTS (SELECT 1 FROM sales s WHERE s.id = f.reference_id)" },
    { "ledger row of a kind this counter never writes",
      "SELECT id, type FROM financial_transactions WHERE type NOT IN ('sale', "
      "'payment', 'refund')" },
    { "return without lines or without its sale",
      "SELECT id FROM refunds r WHERE NOT EXISTS (SELECT 1 FROM refund_items i WHERE "
      "i.refund_id = r.id) OR NOT EXISTS (SELECT 1 FROM sales s WHERE s.id = "
      "r.sale_id)" },
    { "return line without its return",
      "SELECT id FROM refund_items i WHERE NOT EXISTS (SELECT 1 FROM refunds r WHERE "
      "r.id = i.refund_id)" },
    { "return whose amount is not its lines'",
      "SELECT r.id, r.amount, SUM(i.subtotal) AS lines FROM refunds r JOIN "
      "refund_items i ON i.refund_id = r.id GROUP BY r.id HAVING ABS(r.amount - "
      "lines) > 0.011" },
    { "refund ledger row without its return",
      "SELECT id FROM financial_transactions f WHERE type = 'refund' AND NOT EXISTS "
      "(SELECT 1 FROM refunds r WHERE 'refund-' || r.id = f.id AND r.sale_id = "
      "f.reference_id AND ABS(r.amount - f.amount) < 0.005)" },
    { "return of a customer's sale without its ledger row",
      "SELECT r.id FROM refunds r JOIN sales s ON s.id = r.sale_id WHERE "
      "COALESCE(s.customer_id, '') <> '' AND NOT EXISTS (SELECT 1 FROM "
      "financial_transactions f WHERE f.id = 'refund-' || r.id)" },
    { "sale line taken back beyond what was sold",
      "SELECT i.id, i.quantity, SUM(r.quantity) AS back FROM sale_items i JOIN "
      "refund_items r ON r.sale_item_id = i.id GROUP BY i.id HAVING back > i.quantity "
      "+ 0.000001" },
    { "balance that is not the customer's ledger",
      "SELECT c.id, c.balance, (SELECT COALESCE(SUM(CASE f.type WHEN 'sale' THEN "
      "-(CASE WHEN f.debt_amount > 0 THEN f.debt_amount ELSE f.amount - f.paid_amount "
      "END) WHEN 'payment' THEN f.paid_amount WHEN 'refund' THEN (CASE WHEN "
      "f.paid_amount = 0 THEN f.amount ELSE 0 END) END), 0) FROM "
      "financial_transactions f WHERE f.customer_id = c.id AND f.is_deleted = 0) AS "
      "ledger FROM customers c WHERE ABS(c.balance - ledger) > 0.005" },
    { "sale without exactly one outbox row",
      "SELECT id, (SELECT COUNT(*) FROM sync_outbox_v4 o WHERE o.entity_type = 'sale' "
      "AND o.entity_id = s.id) AS n FROM sales s WHERE n <> 1" },
    { "return without exactly one outbox row",
      "SELECT id, (SELECT COUNT(*) FROM sync_outbox_v4 o WHERE o.entity_type = "
      "'refund' AND o.entity_id = r.id) AS n FROM refunds r WHERE n <> 1" },
    { "ledger row without exactly one outbox row",
      "SELECT id, type, (SELECT COUNT(*) FROM sync_outbox_v4 o WHERE o.entity_type = "
      "'financial_transaction' AND o.entity_id = f.id) AS n FROM "
      "financial_transactions f WHERE type IN ('sale', 'payment') AND n <> 1" },
    { "outbox row of nothing in the file",
      "SELECT entity_type, entity_id FROM sync_outbox_v4 o WHERE (entity_type = "
      "'sale' AND NOT EXISTS (SELECT 1 FROM sales WHERE id = o.entity_id)) OR "
      "(entity_type = 'refund' AND NOT EXISTS (SELECT 1 FROM refunds WHERE id = "
      "o.entity_id)) OR (entity_type = 'financial_transaction' AND NOT EXISTS (SELECT "
      "1 FROM financial_transactions WHERE id = o.entity_id))" },
    { "sale without exactly one sale_created audit entry",
      "SELECT id, (SELECT COUNT(*) FROM audit_events a WHERE a.event_type = "
      "'sale_created' AND a.entity_id = s.id) AS n FROM sales s WHERE n <> 1" },
    { "sale whose returns and items_returned entries differ",
      "SELECT id, (SELECT COUNT(*) FROM refunds r WHERE r.sale_id = s.id) AS returns, "
      "(SELECT COUNT(*) FROM audit_events a WHERE a.event_type = 'items_returned' AND "
      "a.entity_id = s.id) AS entries FROM sales s WHERE returns <> entries" },
    { "sale whose later payments and payment_recorded entries differ",
      "SELECT id, (SELECT COUNT(*) FROM financial_transactions f WHERE f.type = "
      "'payment' AND f.reference_id = s.id) AS payments, (SELECT COUNT(*) FROM "
      "audit_events a WHERE a.event_type = 'payment_recorded' AND a.notes LIKE "
      "'%Satış ID: ' || s.id || ')') AS entries FROM sales s WHERE payments <> "
      "entries" },
    { "audit entry of a sale that does not exist",
      "SELECT id, event_type, entity_id FROM audit_events a WHERE event_type IN "
      "('sale_created', 'items_returned') AND NOT EXISTS (SELECT 1 FROM sales s WHERE "
      "s.id = a.entity_id)" },
};

// Every rule of the legacy file, and what it holds of sales, returns and later payments.
Recorded checkLegacySales(const Query &q, QStringList &problems)
{
    // Filled row by row from the checks below, so that the file is read with this test's SQL alone
    // and not with the program's own reports.
    Recorded files;
    // The SQL compares with column aliases in WHERE, which SQLite allows. In the balance rule a
    // debt counts as negative: a sale of 20.00 with 5.00 paid gives -15.00, a later payment of
    // 10.00 brings it to -5.00, and a return of 5.00 whose ledger row has paid_amount 0 brings it
    // to 0.
    for (const SqlRule &rule : kLegacyRules)
        expectNone(q, problems, rule);

    // Paid and open add up to the total, by the sale row and by the ledger alike.
    for (const Json &row :
         q(QStringLiteral(
                   "SELECT s.id, s.total_amount, s.paid_amount, s.discount_amount, s.status, "
                   "s.idempotency_key, f.amount AS ledger_total, f.paid_amount AS paid_at_sale, "
                   "f.debt_amount AS debt_at_sale, (SELECT COALESCE(SUM(p.paid_amount), 0) FROM "
                   "financial_transactions p WHERE p.type = 'payment' AND p.reference_id = s.id) "
                   "AS "
                   "later, (SELECT COUNT(*) FROM financial_transactions p WHERE p.type = 'payment' "
                   "AND p.reference_id = s.id) AS payments, (SELECT SUM(i.subtotal) FROM "
                   "sale_items "
                   "i WHERE i.sale_id = s.id) AS lines, (SELECT COALESCE(SUM(r.amount), 0) FROM "
                   "refunds r WHERE r.sale_id = s.id AND r.refund_method = 'balance') AS "
                   "to_balance "
                   "FROM sales s JOIN financial_transactions f ON f.reference_id = s.id AND f.type "
                   "= "
                   "'sale'"),
           {})) {
        // The join drops a sale that has no ledger row of type 'sale'. The rules above report that
        // sale, and it does not enter `files`, so checkAcknowledged misses it too if a driver
        // reported it.
        const QString id = row::text(row, "id");
        const double total = row::real(row, "total_amount");
        const double paid = row::real(row, "paid_amount");
        const double later = row::real(row, "later");
        // What is still owed after the later payments. For a sale of 19.90 with 5.00 paid at once,
        // the ledger owes 14.90; a later payment of 10.00 leaves 4.90 open, while the sale row
        // must by then say 15.00 paid.
        const double open = row::real(row, "debt_at_sale") - later;
        // Rounded to whole kuruş before the discount comes off, as line amounts can add up to a
        // fraction: 15.1515 counts as 15.15.
        const double lines = std::round(row::real(row, "lines") * 100.0) / 100.0;
        // The ledger row keeps what was paid at the moment of the sale, while the sale row also
        // takes in later payments, so the two are compared with `later` added. Open may not fall
        // below zero, which would be a payment beyond the debt. A discount larger than the goods
        // gives a total of 0, not a negative one.
        if (!near(row::real(row, "ledger_total"), total)
            || !near(row::real(row, "paid_at_sale") + later, paid) || !near(paid + open, total)
            || open < -0.005
            || !near(total, std::max(lines - row::real(row, "discount_amount"), 0.0)))
            problems << QStringLiteral("sale %1: total %2, paid %3, lines %4 less %5, ledger "
                                       "total %6 paid %7 owed %8, later payments %9")
                                .arg(id,
                                     num(total),
                                     num(paid),
                                     num(lines),
                                     num(row::real(row, "discount_amount")),
                                     num(row::real(row, "ledger_total")),
                                     num(row::real(row, "paid_at_sale")),
                                     num(row::real(row, "debt_at_sale")))
                                .arg(num(later));
        // Goods returned to the balance settle that much of what is owed too.
        const QString status = row::text(row, "status");
        // For a sale of 30.00 with 10.00 paid and goods for 20.00 returned to the balance, nothing
        // is owed, so "completed" fits although only 10.00 was ever paid.
        const double owed = total - paid - row::real(row, "to_balance");
        // The limits lie just beside one kuruş. "completed" may leave a single kuruş open,
        // "partial" needs at least one paid and one open, and the last branch is "pending", where
        // nothing may be paid. Any other status has already been reported by the rules.
        const bool statusFits = status == u"completed" ? owed <= 0.0105
                : status == u"partial"                 ? paid > 0.009 && total - paid > 0.009
                                                       : paid <= 0.009;
        if (!statusFits)
            problems << QStringLiteral("sale %1 is %2, paid %3 of %4, %5 returned to the balance")
                                .arg(id,
                                     status,
                                     num(paid),
                                     num(total),
                                     num(row::real(row, "to_balance")));
        // The basket's tag comes back out of the discount: 0.37 times 100, rounded, is 37. The key
        // is kept for the comparison with what the driver said.
        files.sales[id] = { std::llround(row::real(row, "discount_amount") * 100.0),
                            row::text(row, "idempotency_key") };
        // A sale without later payments gets no entry; atLeast reads a missing one as 0.
        if (const qint64 n = row::integer(row, "payments"))
            files.payments[id] = n;
    }

    // Returns never above the sale, nor paid out beyond what it took.
    for (const Json &row :
         q(QStringLiteral(
                   "SELECT s.id, s.total_amount, s.paid_amount, s.refunded_amount, COUNT(r.id) AS "
                   "n, "
                   "COALESCE(SUM(r.amount), 0) AS back, COALESCE(SUM(CASE WHEN r.refund_method = "
                   "'cash' THEN r.amount ELSE 0 END), 0) AS cash FROM sales s JOIN refunds r ON "
                   "r.sale_id = s.id GROUP BY s.id"),
           {})) {
        const QString id = row::text(row, "id");
        // The inner join answers just the sales that have returns, so here too a sale without any
        // is left out of the map.
        files.refunds[id] = row::integer(row, "n");
        const double back = row::real(row, "back");
        // Three separate limits: the sale row's own sum must match its returns, the returns may
        // not exceed the total, and cash handed back may not exceed what was paid. In a sale of
        // 30.00 with 10.00 paid, goods for 30.00 may come back, but at most 10.00 of it in cash.
        if (!near(back, row::real(row, "refunded_amount"))
            || back > row::real(row, "total_amount") + 0.01
            || row::real(row, "cash") > row::real(row, "paid_amount") + 0.005)
            problems << QStringLiteral("sale %1 of %2, paid %3: returns of %4 (%5 in cash), its "
                                       "row says %6 returned")
                                .arg(id,
                                     num(row::real(row, "total_amount")),
                                     num(row::real(row, "paid_amount")),
                                     num(back),
                                     num(row::real(row, "cash")),
                                     num(row::real(row, "refunded_amount")));
    }

    // Stock: the seed less what was sold, plus what came back.
    for (const SeedProduct &product : kProducts) {
        // The sums run over all sales and returns in the file, not over this round's, because the
        // stock was seeded once and all rounds work on the same files.
        const Rows rows = q(
                QStringLiteral(
                        "SELECT quantity, (SELECT COALESCE(SUM(quantity), 0) FROM sale_items WHERE "
                        "product_id = p.id) AS sold, (SELECT COALESCE(SUM(quantity), 0) FROM "
                        "refund_items "
                        "WHERE product_id = p.id) AS back FROM products p WHERE id = ?"),
                { QString::fromLatin1(product.id) });
        if (rows.empty()) {
            problems << QStringLiteral("product %1 is gone").arg(QLatin1String(product.id));
            continue;
        }
        // For w1, seeded with 500 kg, 0.750 sold and 0.250 taken back must leave 499.5.
        const double expected
                = product.stock - row::real(rows.front(), "sold") + row::real(rows.front(), "back");
        // The default tolerance would hide 5 grams of a weighed product; 1e-6 allows no more than
        // the rounding of doubles.
        if (!near(row::real(rows.front(), "quantity"), expected, 1e-6))
            problems << QStringLiteral("product %1 holds %2, seed %3 less %4 sold plus %5 back")
                                .arg(QLatin1String(product.id),
                                     num(row::real(rows.front(), "quantity")),
                                     num(product.stock),
                                     num(row::real(rows.front(), "sold")),
                                     num(row::real(rows.front(), "back")));
    }

    return files;
}

// The legacy sales' card parts and the journal rows their ledger rows name.
void legacyCardSales(const Query &q,
                     std::map<QString, std::pair<QString, qint64>> &cardSales,
                     std::map<QString, QString> &journalOfSale)
{
    for (const Json &row : q(QStringLiteral("SELECT s.id, s.idempotency_key, s.payment_method, "
                                            "s.total_amount, f.metadata FROM sales s JOIN "
                                            "financial_transactions f ON f.reference_id = s.id "
                                            "AND f.type = 'sale'"),
                             {})) {
        const QString method = row::text(row, "payment_method");
        // Metadata that cannot be parsed becomes an empty object. The card part of a split payment
        // then stays 0, and the sale is missing from `cardSales`, so checkCards reports its
        // approval as one without a sale.
        const Json metadata
                = json::parse(row::text(row, "metadata").toUtf8()).value_or(Json::object());
        // With method "card" the whole total is the card part. With "karma" it is the amount the
        // metadata's breakdown gives for the card: 12.50 there becomes 1250 kuruş, whatever the
        // total is.
        qint64 card = 0;
        if (method == u"card")
            card = std::llround(row::real(row, "total_amount") * 100.0);
        else if (method == u"karma" && metadata.contains("payment_breakdown"))
            card = std::llround(row::real(metadata["payment_breakdown"], "card") * 100.0);
        // A sale without a card part must stay out of the map, or checkCards would ask for an
        // approval that was never needed.
        if (card <= 0)
            continue;
        const QString id = row::text(row, "id");
        cardSales[id] = { row::text(row, "idempotency_key"), card };
        // Empty when the metadata names no journal row. The entry is still made, so a card sale
        // whose ledger row lacks the id is compared with its approval and reported.
        journalOfSale[id] = row::text(metadata, "terminal_journal_id");
    }
}

// The rules of a Core Next file, likewise; "{refunds of s}" stands for the condition that a
// "REFUND" row r belongs to the sale s (its receipt number carries the sale's).
const SqlRule kCoreNextRules[] = {
    { "sale or return without lines",
      "SELECT id, status FROM sales s WHERE NOT EXISTS (SELECT 1 FROM sale_items i "
      "WHERE i.sale_id = s.id)" },
    { "sale or return without payments",
      "SELECT id, status FROM sales s WHERE NOT EXISTS (SELECT 1 FROM sale_payments p "
      "WHERE p.sale_id = s.id)" },
    { "sale in a state no commit leaves",
      "SELECT id, status FROM sales WHERE status NOT IN ('COMPLETED', 'REFUND')" },
    { "line or payment without its sale",
      "SELECT 'line', id FROM sale_items i WHERE NOT EXISTS (SELECT 1 FROM sales s "
      "WHERE s.id = i.sale_id) UNION ALL SELECT 'payment', id FROM sale_payments p "
      "WHERE NOT EXISTS (SELECT 1 FROM sales s WHERE s.id = p.sale_id)" },
    { "stock move without its sale or return",
      "SELECT id, reference_type, reference_id FROM stock_movements m WHERE NOT "
      "EXISTS (SELECT 1 FROM sales s WHERE s.id = m.reference_id)" },
    { "sale or return whose lines and stock moves differ",
      "SELECT id, (SELECT COUNT(*) FROM sale_items i WHERE i.sale_id = s.id) AS "
      "lines, (SELECT COUNT(*) FROM stock_movements m WHERE m.reference_id = s.id) AS "
      "moves FROM sales s WHERE lines <> moves" },
    { "ledger entry without its sale or return",
      "SELECT id, entry_type, reference_sale_id FROM ledger_entries e WHERE NOT "
      "EXISTS (SELECT 1 FROM sales s WHERE s.id = e.reference_sale_id)" },
    { "return that belongs to no sale",
      "SELECT r.id, r.receipt_no FROM sales r WHERE r.status = 'REFUND' AND NOT "
      "EXISTS (SELECT 1 FROM sales s WHERE s.status <> 'REFUND' AND {refunds of s})" },
    { "sale whose paid, owed, payments, lines and ledger differ",
      "SELECT id, total_cents, paid_cents, debt_cents, subtotal_cents, "
      "discount_cents, (SELECT SUM(total_cents) FROM sale_items i WHERE i.sale_id = "
      "s.id) AS lines, (SELECT COALESCE(SUM(amount_cents), 0) FROM sale_payments p "
      "WHERE p.sale_id = s.id AND p.payment_type IN ('cash', 'creditCard')) AS paid, "
      "(SELECT COALESCE(SUM(amount_cents), 0) FROM sale_payments p WHERE p.sale_id = "
      "s.id AND p.payment_type = 'onAccount') AS owed, (SELECT "
      "COALESCE(SUM(amount_cents), 0) FROM ledger_entries e WHERE e.reference_sale_id "
      "= s.id AND e.entry_type = 'debitSale') AS debited, (SELECT COUNT(*) FROM "
      "ledger_entries e WHERE e.reference_sale_id = s.id) AS entries FROM sales s "
      "WHERE status <> 'REFUND' AND (paid_cents + debt_cents <> total_cents OR paid "
      "<> paid_cents OR owed <> debt_cents OR subtotal_cents <> lines OR total_cents "
      "<> MAX(subtotal_cents - discount_cents, 0) OR debited <> debt_cents OR entries "
      "<> (debt_cents > 0))" },
    { "return whose money and ledger differ",
      "SELECT id, total_cents, paid_cents, debt_cents, (SELECT SUM(total_cents) FROM "
      "sale_items i WHERE i.sale_id = s.id) AS lines, (SELECT "
      "COALESCE(SUM(amount_cents), 0) FROM sale_payments p WHERE p.sale_id = s.id AND "
      "p.payment_type = 'cash') AS cash, (SELECT COALESCE(SUM(amount_cents), 0) FROM "
      "sale_payments p WHERE p.sale_id = s.id AND p.payment_type = 'on_account') AS "
      "credited, (SELECT COALESCE(SUM(amount_cents), 0) FROM ledger_entries e WHERE "
      "e.reference_sale_id = s.id AND e.entry_type = 'creditRefund') AS ledger FROM "
      "sales s WHERE status = 'REFUND' AND (total_cents <> -lines OR paid_cents + "
      "debt_cents <> total_cents OR cash <> paid_cents OR credited <> debt_cents OR "
      "ledger <> -debt_cents)" },
    { "drawer whose cash is not the payments' cash",
      "SELECT (SELECT COALESCE(SUM(amount_cents), 0) FROM cash_transactions WHERE "
      "type = 'INFLOW') AS inflow, (SELECT COALESCE(SUM(p.amount_cents), 0) FROM "
      "sale_payments p JOIN sales s ON s.id = p.sale_id WHERE s.status <> 'REFUND' "
      "AND p.payment_type = 'cash') AS taken, (SELECT COALESCE(SUM(amount_cents), 0) "
      "FROM cash_transactions WHERE type = 'OUTFLOW') AS outflow, (SELECT "
      "COALESCE(-SUM(p.amount_cents), 0) FROM sale_payments p JOIN sales s ON s.id = "
      "p.sale_id WHERE s.status = 'REFUND' AND p.payment_type = 'cash') AS paid_back "
      "WHERE inflow <> taken OR outflow <> paid_back" },
    { "product taken back beyond what the sale sold",
      "SELECT s.id, i.product_id, i.quantity, (SELECT SUM(b.quantity) FROM sales r "
      "JOIN sale_items b ON b.sale_id = r.id WHERE {refunds of s} AND b.product_id = "
      "i.product_id) AS back FROM sales s JOIN sale_items i ON i.sale_id = s.id WHERE "
      "s.status <> 'REFUND' AND back > i.quantity" },
    { "balance that is not the customer's ledger",
      "SELECT c.id, c.balance_cents, (SELECT COALESCE(SUM(CASE entry_type WHEN "
      "'debitSale' THEN -amount_cents ELSE amount_cents END), 0) FROM ledger_entries "
      "e WHERE e.customer_id = c.id) AS ledger FROM customers c WHERE c.balance_cents "
      "<> ledger" },
    { "sale or return whose sync events are not its own",
      "SELECT id, status, debt_cents, (SELECT COUNT(*) FROM sync_events e WHERE "
      "e.group_id = s.id AND e.entity_type = 'sale') AS sale_events, (SELECT COUNT(*) "
      "FROM sync_events e WHERE e.group_id = s.id AND e.entity_type = "
      "'financial_transaction') AS money_events, (SELECT COUNT(*) FROM sync_events e "
      "WHERE e.group_id = s.id) AS events FROM sales s WHERE (status <> 'REFUND' AND "
      "(sale_events <> 1 OR money_events <> (debt_cents > 0 AND COALESCE(customer_id, "
      "'') <> ''))) OR (status = 'REFUND' AND (money_events <> 1 OR events <> 1))" },
    { "sync event of nothing in the file",
      "SELECT event_id, entity_type, group_id FROM sync_events e WHERE NOT EXISTS "
      "(SELECT 1 FROM sales s WHERE s.id = e.group_id)" },
    { "sale without exactly one sale_created audit entry",
      "SELECT id, (SELECT COUNT(*) FROM audit_events a WHERE a.event_type = "
      "'sale_created' AND a.entity_id = s.id) AS n FROM sales s WHERE status <> "
      "'REFUND' AND n <> 1" },
    { "sale whose returns and items_returned entries differ",
      "SELECT id, (SELECT COUNT(*) FROM sales r WHERE {refunds of s}) AS returns, "
      "(SELECT COUNT(*) FROM audit_events a WHERE a.event_type = 'items_returned' AND "
      "a.entity_id = s.id) AS entries FROM sales s WHERE s.status <> 'REFUND' AND "
      "returns <> entries" },
    { "audit entry of a sale that does not exist",
      "SELECT id, event_type, entity_id FROM audit_events a WHERE NOT EXISTS (SELECT "
      "1 FROM sales s WHERE s.id = a.entity_id AND s.status <> 'REFUND')" },
};

// Every rule of the Core Next file, and what it holds of sales and returns.
Recorded checkCoreNextSales(const Query &q,
                            QStringList &problems,
                            std::map<QString, std::pair<QString, qint64>> &cardSales)
{
    // A return is a row of the sales table too, with status 'REFUND' and negative amounts, which
    // is why the sums over returns are negated. Money is in whole cents, so the rules compare
    // exactly and need no tolerance.
    Recorded files;
    // A refund row belongs to the sale whose receipt number its own carries.
    const QString refundsOf = QStringLiteral(
            "(r.status = 'REFUND' AND (r.receipt_no = 'REF-' || s.receipt_no OR r.receipt_no LIKE "
            "'REF-' || s.receipt_no || '-%'))");
    // The condition ties a return to its sale by text: for receipt 100 both REF-100 and REF-100-2
    // match, but REF-1001 does not, as the pattern asks for a hyphen after the number. In the
    // rules, SQLite gives a comparison the value 0 or 1, so entries <> (debt_cents > 0) demands
    // one ledger entry for a sale with a debt and none for a paid one.
    for (const SqlRule &rule : kCoreNextRules)
        expectNone(q, problems, rule, refundsOf);

    // Returns never above the sale, nor paid out beyond what it took, nor more goods than sold.
    for (const Json &row :
         q(QStringLiteral("SELECT s.id, s.total_cents, s.paid_cents, COUNT(r.id) "
                          "AS n, COALESCE(-SUM(r.total_cents), 0) AS back, "
                          "COALESCE(-SUM(r.paid_cents), 0) AS cash FROM sales s "
                          "JOIN sales r ON ")
                   + refundsOf + QStringLiteral(" WHERE s.status <> 'REFUND' GROUP BY s.id"),
           {})) {
        const QString id = row::text(row, "id");
        // The number of return rows stands beside the driver's count of returns for the same sale,
        // so each return must be a row of its own.
        files.refunds[id] = row::integer(row, "n");
        // A return of 500 cents is stored as -500 and comes out of the query as 500. The cash part
        // is held against what the sale took, so goods sold on account cannot be paid out in cash.
        if (row::integer(row, "back") > row::integer(row, "total_cents")
            || row::integer(row, "cash") > row::integer(row, "paid_cents"))
            problems << QStringLiteral("sale %1 of %2 kuruş, paid %3: returns of %4 (%5 in cash)")
                                .arg(id)
                                .arg(row::integer(row, "total_cents"))
                                .arg(row::integer(row, "paid_cents"))
                                .arg(row::integer(row, "back"))
                                .arg(row::integer(row, "cash"));
    }

    // Stock: the seed less what was sold, plus what came back; the moves say the same.
    for (const SeedProduct &product : kProducts) {
        // Sale lines of weighed goods count grams while the stock is in kilograms: 750 sold
        // becomes 0.75. The divisor is written 1000.0 because SQLite divides two integers without
        // a remainder, which would turn 750 grams into 0.
        const QString scale = product.weighed ? QStringLiteral(" / 1000.0") : QString();
        // The scale is put behind the sold and the back sums but not behind the moves, whose
        // quantity_delta is already in the unit of the stock.
        const Rows rows
                = q(QStringLiteral("SELECT stock_quantity, (SELECT COALESCE(SUM(i.quantity), "
                                   "0) FROM sale_items i JOIN sales s ON s.id = i.sale_id "
                                   "WHERE i.product_id = p.id AND s.status <> 'REFUND')")
                            + scale
                            + QStringLiteral(" AS sold, (SELECT COALESCE(SUM(i.quantity), 0) FROM "
                                             "sale_items i JOIN sales s ON s.id = i.sale_id WHERE "
                                             "i.product_id = p.id AND s.status = 'REFUND')")
                            + scale
                            + QStringLiteral(" AS back, (SELECT COALESCE(SUM(quantity_delta), 0) "
                                             "FROM stock_movements m WHERE m.product_id = p.id) AS "
                                             "moved FROM products p WHERE id = ?"),
                    { QString::fromLatin1(product.id) });
        if (rows.empty()) {
            problems << QStringLiteral("product %1 is gone").arg(QLatin1String(product.id));
            continue;
        }
        const Json &row = rows.front();
        const double stock = row::real(row, "stock_quantity");
        // The stock is checked along two independent ways, by the lines and by the moves. With 750
        // grams of w1 sold and 250 taken back, the lines give 500 - 0.75 + 0.25 and the moves must
        // add up to -0.5; both must meet the 499.5 on the product row.
        if (!near(stock, product.stock - row::real(row, "sold") + row::real(row, "back"), 1e-6)
            || !near(stock, product.stock + row::real(row, "moved"), 1e-6))
            problems << QStringLiteral("product %1 holds %2, seed %3 less %4 sold plus %5 back, "
                                       "moves %6")
                                .arg(QLatin1String(product.id),
                                     num(stock),
                                     num(product.stock),
                                     num(row::real(row, "sold")),
                                     num(row::real(row, "back")),
                                     num(row::real(row, "moved")));
    }

    for (const Json &row : q(QStringLiteral("SELECT s.id, s.discount_cents, s.idempotency_key, "
                                            "(SELECT COALESCE(SUM(amount_cents), 0) FROM "
                                            "sale_payments p WHERE p.sale_id = s.id AND "
                                            "p.payment_type = 'creditCard') AS card FROM sales s "
                                            "WHERE status <> 'REFUND'"),
                             {})) {
        const QString id = row::text(row, "id");
        // The discount is already in cents here and serves as the basket's tag without any
        // conversion.
        files.sales[id]
                = { row::integer(row, "discount_cents"), row::text(row, "idempotency_key") };
        // The card part is the sum of the sale's 'creditCard' payments. A sale without one stays
        // out of the map, so checkCards does not look for its approval.
        if (row::integer(row, "card") > 0)
            cardSales[id] = { row::text(row, "idempotency_key"), row::integer(row, "card") };
    }
    // `payments` stays empty for this file. A "paid" line with a count of 1 or more from a Core
    // Next driver would therefore be reported by checkAcknowledged as a lost payment.
    return files;
}

// Holds the home of one shop for the length of one test. The drivers write into it and are killed,
// and the test reads the same files in between. seedShop must come before the first driver,
// checkFiles after a driver has ended, as both open the databases in this process.
class CounterKillTest : public ::testing::Test
{
protected:
    CounterKillTest()
        : m_support(m_home.filePath(QStringLiteral("support")))
        , m_databases(m_support + QStringLiteral("/databases"))
        , m_legacyPath(m_databases + QStringLiteral("/korvane_pos.db"))
        , m_corePath(m_databases + QStringLiteral("/korvane_core_v2.db"))
        , m_prefsPath(m_support + QStringLiteral("/shared_preferences.json"))
        , m_chargesPath(m_home.filePath(QStringLiteral("charges.jsonl")))
    {
        // The folder must exist before seedShop opens the databases in it. The paths have to be
        // the ones the program uses under its KORVANE_HOME, because a driver is told the home and
        // the charges file but none of the others.
        QDir().mkpath(m_databases);
    }

    // The shop as the program would have it: the legacy file made by its opening with the goods,
    // two customers and no receipt printing; with Core Next, the moved shop's Core Next file.
    void seedShop(bool coreNext)
    {
        // Declared before the database, so it is destroyed after it and the preferences stay in
        // place for as long as the database is open.
        ScopedPreferences prefs(std::make_shared<JsonFilePreferences>(m_prefsPath));
        LegacyDatabase database(m_legacyPath);
        DbGatewayImpl gateway(database);
        // Opens the file and creates its tables, so it comes before the first insert.
        database.getDatabase();
        const QString at = QStringLiteral("2026-01-01T10:00:00.000");
        for (const SeedProduct &product : kProducts) {
            Json row = Json::object();
            row["id"] = product.id;
            row["name"] = product.name;
            // The legacy file keeps prices as decimal numbers: 1990 is written as 19.90.
            row["price"] = double(product.priceCents) / 100.0;
            row["quantity"] = product.stock;
            row["sale_type"] = product.weighed ? "weighed" : "piece";
            row["unit"] = product.weighed ? "kg" : "adet";
            row["minimum_weight_grams"] = 20;
            row["created_at"] = at;
            row["updated_at"] = at;
            gateway.insert(QStringLiteral("products"), row);
        }
        for (const auto &customer : kCustomers) {
            Json row = Json::object();
            row["id"] = customer[0];
            row["name"] = customer[1];
            row["created_at"] = at;
            row["updated_at"] = at;
            gateway.insert(QStringLiteral("customers"), row);
        }
        // An update and not an insert: the opening has to have made the settings row already.
        // Without printing and sounds a driver works through its sales with no device attached.
        gateway.rawUpdate(QStringLiteral("UPDATE settings SET print_receipt = 0, "
                                         "sound_notification_enabled = 0"),
                          {});
        // The legacy file is seeded for both kinds of shop. A shop on Core Next still needs it, as
        // the journal of card attempts is read from there in either mode and the routing starts
        // from its path.
        if (!coreNext)
            return;
        const auto core = core_next::CoreAppDatabase::open(m_corePath);
        // The stock is written straight into the product row, without a stock move, so the moves
        // add up to 0 at the start. checkCoreNextSales relies on this when it compares the stock
        // with the seed plus the moves.
        for (const SeedProduct &product : kProducts)
            core->executor().rawInsert(
                    QStringLiteral(
                            "INSERT INTO products (id, barcode, name, price_cents, vat_rate, "
                            "unit, sale_type, stock_quantity, updated_at) VALUES (?, ?, ?, "
                            "?, 20, ?, ?, ?, 1)"),
                    { QString::fromLatin1(product.id),
                      QString::fromLatin1(product.id),
                      QString::fromUtf8(product.name),
                      product.priceCents,
                      QString::fromLatin1(product.weighed ? "kg" : "piece"),
                      QString::fromLatin1(product.weighed ? "weighed" : "piece"),
                      product.stock });
        // The balance starts at 0 with no ledger entry, so the rule that a balance equals its
        // ledger holds before the first sale.
        for (const auto &customer : kCustomers)
            core->executor().rawInsert(
                    QStringLiteral("INSERT INTO customers (id, name, balance_cents, "
                                   "credit_limit_cents, updated_at) VALUES (?, ?, 0, 0, 1)"),
                    { QString::fromLatin1(customer[0]), QString::fromUtf8(customer[1]) });
        // The tenant that checkFiles later names to the routing when it opens this file.
        core->executor().rawInsert(QStringLiteral("INSERT INTO app_settings (key, value, "
                                                  "updated_at) VALUES ('tenant_id', ?, 1)"),
                                   { kTenant });
    }

    // Reopens the files through the program's openings and checks them all.
    QStringList checkFiles(
            bool coreNext, bool settled, const Acknowledged &ack, Recorded &recorded, int &charges)
    {
        QStringList problems;
        // A new object over the file on disk, so it reads what the killed driver had saved and not
        // something kept from an earlier round.
        const auto store = std::make_shared<JsonFilePreferences>(m_prefsPath);
        ScopedPreferences prefs(store);
        // The payment the next start completes, as its cart restores it.
        std::optional<QString> resumedKey;
        // Read before the databases are opened, so the cart is seen as the kill left it.
        const SavedCart cart = CartPersistenceService(store).loadCart();
        // A cart counts as a payment under way when it has goods and a key and its status is
        // neither idle nor completed. An idle cart has sent nothing yet, and a completed one has
        // nothing left to settle, so neither may excuse a gap between terminal, journal and sale.
        if (!cart.cartQuantities.isEmpty() && !cart.idempotencyKey.isEmpty()
            && cart.fsmStatus != u"idle" && cart.fsmStatus != u"completed")
            resumedKey = cart.idempotencyKey;
        // After the settling start no payment may be under way any more. A cart that still is
        // would mean that the start ended without completing it.
        if (settled && resumedKey)
            problems << QStringLiteral("a cart is still saved after its start completed it: ")
                            + *resumedKey;
        LegacyDatabase database(m_legacyPath);
        DbGatewayImpl gateway(database);
        try {
            // Any exception at the opening becomes a problem text, so the failure is reported with
            // the round, the driver's last lines and the card evidence.
            database.getDatabase();
        } catch (const std::exception &error) {
            // Nothing else can be checked without this file. `recorded` and `charges` keep the
            // values of the round before, and the returned problem ends the run at the caller's
            // assertion.
            return { QStringLiteral("the legacy file did not open: ")
                     + QString::fromUtf8(error.what()) };
        }
        // A recovery counts as a failure even if all rules hold afterwards: a kill must leave a
        // file that opens as it is.
        if (const std::optional<DatabaseRecovery> recovery = database.takeLastRecovery())
            problems << QStringLiteral("the opening recovered the legacy file: ")
                            + recovery->reason;
        // Holds the gateway by reference, so the query may not be used after this function
        // returns.
        const Query legacy = [&](const QString &sql, const SqlArgs &args) {
            return gateway.rawQuery(sql, args);
        };
        expectIntegrity(legacy, problems, QStringLiteral("legacy"));

        std::map<QString, std::pair<QString, qint64>> cardSales;
        std::map<QString, QString> journalOfSale;
        // Either branch fills `cardSales` and `recorded`, which the two checks at the end need.
        if (!coreNext) {
            recorded = checkLegacySales(legacy, problems);
            legacyCardSales(legacy, cardSales, journalOfSale);
        } else {
            // A shop on Core Next must write its sales to that file alone. A sale or its audit
            // entry in the legacy file would mean that a driver worked on the wrong file, for
            // example after a restart.
            expectNone(legacy,
                       problems,
                       QStringLiteral("legacy sale of a shop on Core Next"),
                       QStringLiteral("SELECT id FROM sales UNION ALL SELECT id FROM audit_events "
                                      "WHERE event_type IN ('sale_created', 'items_returned')"));
            // Opened through the program's routing and not by its path, so the check also covers
            // that a start after a kill still finds the tenant's Core Next file.
            const core_next::DualDatabaseRoutingResult routing
                    = core_next::DualDatabaseRoutingCoordinator::resolveAndOpen(
                            m_legacyPath, kTenant, m_corePath);
            if (!routing.isSuccess())
                return problems << QStringLiteral("the Core Next file is not routed: ")
                        + routing.toString();
            const Query core = [&](const QString &sql, const SqlArgs &args) {
                return routing.database->executor().rawQuery(sql, args);
            };
            expectIntegrity(core, problems, QStringLiteral("Core Next"));
            recorded = checkCoreNextSales(core, problems, cardSales);
        }
        // After a settling start no key is handed over, whatever the cart holds, so each gap that
        // checkCards would excuse for a payment under way becomes a problem.
        checkCards(legacy,
                   m_chargesPath,
                   settled ? std::nullopt : resumedKey,
                   cardSales,
                   journalOfSale,
                   problems,
                   charges);
        checkAcknowledged(ack, recorded, problems);
        return problems;
    }

    // The last card attempts of the journal and the terminal's last charges, for a failure.
    QString cardEvidence()
    {
        // Opens the files once more on its own, as checkFiles has closed its handles by the time a
        // failure is put into words.
        ScopedPreferences prefs(std::make_shared<JsonFilePreferences>(m_prefsPath));
        LegacyDatabase database(m_legacyPath);
        DbGatewayImpl gateway(database);
        QStringList lines { QStringLiteral("the journal's last attempts:") };
        try {
            // The inner query takes the six newest rows, the outer one turns them back into the
            // order in which they were written.
            lines << rowTexts(gateway.rawQuery(
                    QStringLiteral("SELECT * FROM (SELECT * FROM terminal_payment_intents ORDER BY "
                                   "rowid DESC LIMIT 6) ORDER BY rowid"),
                    {}));
        } catch (const std::exception &error) {
            // Goes into the text and is not thrown on, so the failure that asked for this evidence
            // is still shown.
            lines << QString::fromUtf8(error.what());
        }
        lines << QStringLiteral("the terminal's last charges:");
        QFile file(m_chargesPath);
        if (file.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> charges = file.readAll().trimmed().split('\n');
            // With four charges the start would be -2, so it is held at 0; with ten it is 4 and
            // the last six are shown.
            for (qsizetype i = std::max<qsizetype>(0, charges.size() - 6); i < charges.size(); ++i)
                lines << QString::fromUtf8(charges[i]);
        }
        return lines.join(u'\n');
    }

    // Runs the rounds and then one start that is not killed. ASSERT leaves the function at the
    // first bad round, so the files are not worked on any further once a rule is broken; it also
    // requires the function to return void.
    void runLoop(bool coreNext)
    {
        const quint64 seed = test::crashSeedFromEnvironment();
        const int rounds = test::crashRoundsFromEnvironment(kDefaultRounds);
        const char *mode = coreNext ? "core-next" : "legacy";
        std::printf("[counter-kill %s] seed %llu, %d rounds (replay: KORVANE_CRASH_SEED=%llu)\n",
                    mode,
                    static_cast<unsigned long long>(seed),
                    rounds,
                    static_cast<unsigned long long>(seed));
        // Flushed at once, so the seed is known even if the test itself crashes or is stopped.
        std::fflush(stdout);
        // One generator serves the whole run. A round draws the driver's seed, the number of sales
        // and the delay in this order; another order, or one draw more, gives a known seed
        // different rounds. The distributions may also draw differently with another standard
        // library.
        std::mt19937_64 random(seed);

        // A quick approval, a refusal and then slow approvals, so kills land in the wait too.
        const Json approve = Json { { "decision", "APPROVED" },
                                    { "authorizationCode", "A1B2C3" },
                                    { "transactionId", nullptr },
                                    { "errorCode", nullptr },
                                    { "errorMessage", nullptr } };
        // The terminal's answers to a sale, in order: approved after 20 ms, declined without a set
        // delay, approved after 120 ms. The refusal makes the drivers meet a payment that must
        // leave neither a charge nor a sale by card.
        Json script = Json::object();
        script["sale"] = Json::array({ Json { { "reply", approve }, { "delayMs", 20 } },
                                       Json { { "reply",
                                                Json { { "decision", "DECLINED" },
                                                       { "authorizationCode", nullptr },
                                                       { "transactionId", nullptr },
                                                       { "errorCode", "51" },
                                                       { "errorMessage", "Yetersiz bakiye" } } } },
                                       Json { { "reply", approve }, { "delayMs", 120 } } });
        // Started once and kept for all rounds, so the terminal outlives each killed counter, as a
        // real one would, and its file of charges covers the whole run.
        test::TerminalSimProcess terminal(
                QStringLiteral("bridge"), script, { QStringLiteral("--charges"), m_chargesPath });
        ASSERT_GT(terminal.port(), 0) << "the terminal simulator did not start";
        // Once, before the first round. The rounds then work on the same files, so damage left by
        // one kill also shows in later checks.
        seedShop(coreNext);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KORVANE_HOME"), m_home.path());
        // Lives outside the loop: what any driver reported must still be there after all later
        // kills.
        Acknowledged ack;
        Recorded recorded;
        // How far the files were ahead of the reports after the previous round.
        qint64 unreported = 0;
        int charges = 0;
        qint64 openingMs = 0;
        qint64 checkingMs = 0;
        QElapsedTimer total;
        total.start();
        for (int round = 0; round < rounds; ++round) {
            const quint64 driverSeed = random();
            // Both bounds can be drawn, so a round waits for 0, 1 or 2 sales. With 0 the kill can
            // fall into the completing of the cart the last one left.
            const int salesBefore = std::uniform_int_distribution<int>(0, kLongestSalesBefore)(random);
            const qint64 delayMs = std::uniform_int_distribution<qint64>(0, kLongestRunMs)(random);
            const QString where = QStringLiteral("%1 round %2 of seed %3: killed %4 ms after its "
                                                 "opening and %5 sales")
                                          .arg(QLatin1String(mode))
                                          .arg(round)
                                          .arg(seed)
                                          .arg(delayMs)
                                          .arg(salesBefore);
            // Adds the round's choices to each failure below, among them those raised after the
            // driver is gone.
            SCOPED_TRACE(where.toStdString());

            QStringList said;
            QStringList problems;
            bool opened = false;
            // The function for the lines writes to `said`, `opened` and `problems`, which are
            // declared first and so outlive the driver that calls it.
            test::KilledProcess driver(QStringLiteral(KORVANE_COUNTER_KILL_DRIVER_PATH),
                                       { QString::fromLatin1(mode),
                                         QString::number(driverSeed),
                                         QString::number(terminal.port()),
                                         m_chargesPath },
                                       environment,
                                       [&](const QString &line, qint64) {
                                           said << line;
                                           // Stays true once seen, as more lines follow the one
                                           // that sets it.
                                           opened = opened || line == u"opened";
                                           ack.take(line, problems);
                                       });
            ASSERT_TRUE(driver.started())
                    << "the driver " KORVANE_COUNTER_KILL_DRIVER_PATH " did not start";
            // Also stops at the first reported fault, so a driver that cannot open its files fails
            // the round without waiting out the 30 seconds.
            driver.readUntil(kOpeningTimeoutMs, [&] { return opened || !problems.isEmpty(); });
            ASSERT_TRUE(opened) << "the driver never opened its files; it said:\n"
                                << said.join(u'\n').toStdString() << "\n"
                                << driver.stderrTail().toStdString();
            openingMs += driver.elapsedMs();
            // `soldLines` runs over all rounds, so this round's sales are the difference: from 17,
            // a round that waits for 2 goes on at 19.
            const int soldBefore = ack.soldLines;
            // The limit is a moment on the driver's own clock, not a length of time, hence the
            // elapsed time added to it.
            driver.readUntil(driver.elapsedMs() + kSalesTimeoutMs, [&] {
                return ack.soldLines - soldBefore >= salesBefore || !problems.isEmpty();
            });
            // A reported fault passes here on purpose; it is shown further down, together with
            // what the files then look like.
            ASSERT_TRUE(ack.soldLines - soldBefore >= salesBefore || !problems.isEmpty())
                    << "the driver did not report " << salesBefore << " sales in time; it said:\n"
                    << said.join(u'\n').toStdString();
            // Reads on until the moment of the kill with no condition to stop it early, so what
            // the driver reports during the delay is taken as well.
            driver.readUntil(driver.elapsedMs() + delayMs);
            // False when the driver had already ended. The loop is meant to work until it is
            // killed, so the assertion below treats an end of its own as a failure.
            const bool killed = driver.kill();
            terminal.takeLines();
            // Built when a message needs it, so it shows the last 25 lines as they stand at the
            // failure.
            const auto tail = [&] {
                const QStringList last = said.mid(std::max<qsizetype>(0, said.size() - 25));
                return QStringLiteral("the driver (%1, killed at %2 ms) said, last:\n%3\nits "
                                      "standard error ends:\n%4")
                        .arg(driver.exitText())
                        .arg(driver.killedAtMs())
                        .arg(last.join(u'\n'), driver.stderrTail(25))
                        .toStdString();
            };
            ASSERT_TRUE(killed) << "the driver ended before it was killed; " << tail();
            // The driver must hand over each line whole. A report cut in the middle could not be
            // told from a sale that was never reported, and the counting below would be off.
            if (!driver.halfLine().isEmpty())
                problems << QStringLiteral("half a line: ") + driver.halfLine();

            QElapsedTimer checking;
            checking.start();
            // Not settled: the saved cart may still hold one payment under way, which the next
            // round's driver completes first.
            problems << checkFiles(coreNext, false, ack, recorded, charges);
            checkingMs += checking.elapsed();
            // A kill between a commit and its line leaves one operation unreported; its cart,
            // sent again by the next driver, reports it then.
            const qint64 nowUnreported = recorded.operations() - ack.operations();
            // A round may add one unreported operation at most. With 10 operations in the files
            // and 9 reported, the kill fell between a commit and its line; with 11 and 9 after a
            // round that began even, an operation was recorded without its report, and no single
            // kill explains that.
            if (nowUnreported > unreported + 1)
                problems << QStringLiteral("%1 operations in the files were never reported, %2 "
                                           "before this round: more than the one a kill can cut "
                                           "off")
                                    .arg(nowUnreported)
                                    .arg(unreported);
            // Held at 0 if the reports are ahead of the files. That is a loss, which
            // checkAcknowledged has put among the problems, and it must not tighten the limit of a
            // later round.
            unreported = std::max<qint64>(nowUnreported, 0);
            // The tail and the card evidence are built just for a failure, as the message after an
            // assertion is not evaluated when it holds.
            ASSERT_TRUE(problems.isEmpty()) << problems.size() << " problem(s) after the kill:\n"
                                            << problems.join(u'\n').toStdString() << "\n"
                                            << tail() << "\n"
                                            << cardEvidence().toStdString();
        }
        {
            // A last start that completes whatever cart the last kill left, and stops: then
            // nothing may be left between the terminal, the journal and the sales.
            SCOPED_TRACE("the start after the last kill");
            QStringList said;
            QStringList problems;
            test::KilledProcess driver(QStringLiteral(KORVANE_COUNTER_KILL_DRIVER_PATH),
                                       { QString::fromLatin1(mode),
                                         QString::number(random()),
                                         QString::number(terminal.port()),
                                         m_chargesPath,
                                         QStringLiteral("--settle") },
                                       environment,
                                       [&](const QString &line, qint64) {
                                           said << line;
                                           // This line exists in the settling start alone. Given
                                           // to take(), it would be reported as a fault.
                                           if (line != u"settled")
                                               ack.take(line, problems);
                                       });
            ASSERT_TRUE(driver.started());
            // No condition here: the start is left to work until it ends by itself or the time is
            // up, with twice the opening time because it also completes a cart.
            driver.readUntil(kOpeningTimeoutMs * 2);
            // The opposite of the rounds: kill() must find the driver already gone. If it still
            // had to be killed, the files would again show a cut-off state and not a settled one.
            ASSERT_FALSE(driver.kill()) << "the settling start did not end";
            // An end alone proves nothing, since a driver that failed early has ended too. The
            // line shows that it got through.
            ASSERT_TRUE(said.contains(QStringLiteral("settled")))
                    << said.join(u'\n').toStdString() << "\n"
                    << driver.stderrTail(25).toStdString();
            terminal.takeLines();
            // Settled: no cart may remain, and no gap between the terminal, the journal and the
            // sales is excused any more.
            problems << checkFiles(coreNext, true, ack, recorded, charges);
            const qint64 nowUnreported = recorded.operations() - ack.operations();
            if (nowUnreported > unreported + 1)
                problems << QStringLiteral("%1 operations in the files were never reported")
                                    .arg(nowUnreported);
            unreported = std::max<qint64>(nowUnreported, 0);
            ASSERT_TRUE(problems.isEmpty()) << problems.size() << " problem(s) after settling:\n"
                                            << problems.join(u'\n').toStdString() << "\n"
                                            << said.join(u'\n').toStdString() << "\n"
                                            << cardEvidence().toStdString();
        }
        // The times for a start and a check are averages over the killed rounds; the settling
        // start adds to neither sum, but it is part of the total.
        std::printf("[counter-kill %s] %d rounds in %lld ms (a start took %lld ms, a check %lld "
                    "ms): %zu sales, %lld returns and later "
                    "payments in the files (%lld unreported); %d carts restored (%d kept as they "
                    "were paid), %d sends refused, %d baskets given up, %d undecided card "
                    "attempts asked about, %d charges at the terminal\n",
                    mode,
                    rounds,
                    static_cast<long long>(total.elapsed()),
                    static_cast<long long>(openingMs / rounds),
                    static_cast<long long>(checkingMs / rounds),
                    recorded.sales.size(),
                    static_cast<long long>(recorded.operations() - qint64(recorded.sales.size())),
                    static_cast<long long>(unreported),
                    ack.restored,
                    ack.kept,
                    ack.unsold,
                    ack.abandoned,
                    ack.asked,
                    charges);
        // Guards against a run that passes because hardly anything was sold, in which case the
        // rules would have had nothing to find. It is an EXPECT, as nothing follows that depends
        // on it.
        EXPECT_GE(qint64(recorded.sales.size()), rounds / 2) << "most rounds recorded a sale";
    }

private:
    // Must stay the first member: members are initialised in the order of their declaration, and
    // the paths below are built from this one and from each other.
    test::TempDir m_home;
    const QString m_support;
    const QString m_databases;
    const QString m_legacyPath;
    const QString m_corePath;
    const QString m_prefsPath;
    const QString m_chargesPath;
};

// Sales, returns, later payments and the card journal all lie in one file here, and the ledger row
// of a card sale must also name its journal row.
TEST_F(CounterKillTest, AKilledLegacyCounterLeavesEveryOperationWholeAndEveryBasketOnce)
{
    runLoop(false);
}

// The sales lie in the Core Next file while the card journal stays in the legacy one, so a kill
// can also fall between writes to two databases. The legacy file must stay free of sales
// throughout.
TEST_F(CounterKillTest, AKilledCoreNextCounterLeavesEveryOperationWholeAndEveryBasketOnce)
{
    runLoop(true);
}

} // namespace
} // namespace korvane
