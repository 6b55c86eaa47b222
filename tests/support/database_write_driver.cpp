// Writes to one folder's legacy database through the real repositories until it is killed, for
// the crash tests that kill it at a random moment and then check what the file holds.
//
//   korvane_database_write_driver <folder> <seed> [--mode products] [--round N] [--max-ms N]
//
// It starts as the program does: the file preference store under KORVANE_HOME first, then
// <folder>/korvane_pos.db through the program's own opening (LegacyDatabase). Then it loops, one
// gateway transaction per write, each made through SqliteProductRepository together with its
// journal row (support/database_write_journal.h), and after each commit one line naming it. The
// lines are listed in that header; each is one write(2), so a reader sees whole lines only, and
// every "committed" line it reads names a write that has committed.
//
// "products" is the only mode so far; further modes (sales) go beside it. The driver stops by
// itself after --max-ms (default two minutes) and when the process that started it dies, so a
// crashed test never leaves it writing.
#include "database_write_journal.h"
#include "driver_lines.h"

#include "domain/models/product_entity.h"
#include "domain/models/row_fields.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/repositories/sqlite_product_repository.h"
#include "platform/prefs/json_file_preferences.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

using namespace korvane;
namespace journal = korvane::test::write_journal;

namespace {

void say(const QString &line)
{
    test::writeWholeLine(line);
}

QString productIdOf(qint64 seq)
{
    return QLatin1String(journal::kProductPrefix)
            + QStringLiteral("%1").arg(seq, 10, 10, QLatin1Char('0'));
}

// The products of earlier runs, as the journal left them.
struct JournalState
{
    qint64 nextSeq = 1;
    std::map<QString, qint64> stock;
    std::vector<QString> ids;
};

JournalState readJournal(DbGateway &gateway)
{
    JournalState state;
    const Rows rows
            = gateway.rawQuery(QStringLiteral("SELECT seq, product_id, stock_after FROM ")
                               + QLatin1String(journal::kTable) + QStringLiteral(" ORDER BY seq"));
    for (const Json &row : rows) {
        const QString id = row::text(row, "product_id");
        if (!state.stock.contains(id))
            state.ids.push_back(id);
        state.stock[id] = row::integer(row, "stock_after");
        state.nextSeq = row::integer(row, "seq") + 1;
    }
    return state;
}

// A shop's description of a few words to a few lines, which the search index takes in too.
QString descriptionOf(qint64 seq)
{
    static const QStringList words
            = { QStringLiteral("yerli"),  QStringLiteral("üretim"), QStringLiteral("şişe"),
                QStringLiteral("çağdaş"), QStringLiteral("ığdır"),  QStringLiteral("organik"),
                QStringLiteral("paket"),  QStringLiteral("günlük"), QStringLiteral("İstanbul"),
                QStringLiteral("kalite") };
    QStringList text;
    for (qint64 i = 0; i < 8 + seq % 60; ++i)
        text << words[(seq * 7 + i * 3) % words.size()];
    return text.join(u' ');
}

// One write of the products mode, as it is committed.
struct Write
{
    const char *kind;
    QString productId;
    qint64 delta;
    qint64 stockAfter;
};

Write chooseProductWrite(std::mt19937_64 &random, const JournalState &state)
{
    std::uniform_int_distribution<int> percent(0, 99);
    const int roll = state.ids.empty() ? 0 : percent(random);
    if (roll < 25) {
        const qint64 initial = std::uniform_int_distribution<qint64>(0, 500)(random);
        return { journal::kCreate, productIdOf(state.nextSeq), initial, initial };
    }
    const QString id
            = state.ids[std::uniform_int_distribution<size_t>(0, state.ids.size() - 1)(random)];
    const qint64 stock = state.stock.at(id);
    // Stock stays at zero or above, as a shop's would: a decrease takes at most what is there.
    qint64 delta = std::uniform_int_distribution<qint64>(-std::min<qint64>(stock, 20), 20)(random);
    if (delta == 0)
        delta = 1;
    return { roll < 65 ? journal::kMove : journal::kEdit, id, delta, stock + delta };
}

// The repository write and its journal row, in one transaction.
void commitProductWrite(DbGateway &gateway,
                        SqliteProductRepository &repository,
                        qint64 seq,
                        int round,
                        const Write &write)
{
    gateway.transaction([&] {
        const QLatin1String kind(write.kind);
        if (kind == QLatin1String(journal::kCreate)) {
            ProductEntity product;
            product.id = write.productId;
            product.name = QStringLiteral("Deneme Ürünü ") + QString::number(seq);
            product.category = QStringLiteral("Çarpışma");
            product.price = 10.0 + static_cast<double>(seq % 50);
            product.description = descriptionOf(seq);
            product.quantity = Number(write.stockAfter);
            repository.create(product);
        } else if (kind == QLatin1String(journal::kEdit)) {
            const std::optional<ProductEntity> loaded = repository.findById(write.productId);
            if (!loaded)
                throw std::runtime_error("edited product not found: "
                                         + write.productId.toStdString());
            ProductEntity edited = *loaded;
            edited.quantity = Number(loaded->quantity.toInt() + write.delta);
            repository.update(edited, write.productId, loaded);
        } else if (write.delta > 0) {
            repository.increaseStock(write.productId, static_cast<double>(write.delta));
        } else {
            repository.decreaseStock(write.productId, static_cast<double>(-write.delta));
        }
        Json row = Json::object();
        row["seq"] = seq;
        row["round"] = round;
        row["kind"] = write.kind;
        row["product_id"] = write.productId;
        row["delta"] = write.delta;
        row["stock_after"] = write.stockAfter;
        gateway.insert(QLatin1String(journal::kTable), row);
    });
}

int runProducts(DbGateway &gateway, quint64 seed, int round, qint64 maxMs)
{
    auto repository = std::make_unique<SqliteProductRepository>(
            std::shared_ptr<DbGateway>(&gateway, [](DbGateway *) {}));
    gateway.execute(QLatin1String(journal::kCreateTable));
    JournalState state = readJournal(gateway);
    say(QStringLiteral("opened ") + QString::number(state.nextSeq));

    std::mt19937_64 random(seed);
    QElapsedTimer running;
    running.start();
    while (running.elapsed() < maxMs) {
        const Write write = chooseProductWrite(random, state);
        const qint64 seq = state.nextSeq;
        commitProductWrite(gateway, *repository, seq, round, write);
        // Committed: only now does the driver's own picture of the file move on.
        ++state.nextSeq;
        if (!state.stock.contains(write.productId))
            state.ids.push_back(write.productId);
        state.stock[write.productId] = write.stockAfter;
        say(QStringLiteral("committed %1 %2 %3 %4")
                    .arg(seq)
                    .arg(QLatin1String(write.kind), write.productId)
                    .arg(write.stockAfter));
        // Events the writes hand to the bus are dispatched on a turn of the loop.
        QCoreApplication::processEvents();
    }
    say(QStringLiteral("done"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (!test::dieWithParent())
        return 3;
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("database folder"));
    parser.addPositionalArgument(QStringLiteral("seed"), QStringLiteral("random seed"));
    parser.addOption({ QStringLiteral("mode"),
                       QStringLiteral("what to write: products"),
                       QStringLiteral("mode"),
                       QStringLiteral("products") });
    parser.addOption({ QStringLiteral("round"),
                       QStringLiteral("the round number stored in the journal"),
                       QStringLiteral("n"),
                       QStringLiteral("0") });
    parser.addOption({ QStringLiteral("max-ms"),
                       QStringLiteral("stop after this long"),
                       QStringLiteral("ms"),
                       QStringLiteral("120000") });
    parser.process(app);
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 2) {
        say(QStringLiteral("failed usage: korvane_database_write_driver <folder> <seed>"));
        return 2;
    }
    const QString mode = parser.value(QStringLiteral("mode"));
    if (mode != QLatin1String("products")) {
        say(QStringLiteral("failed unknown mode ") + mode);
        return 2;
    }

    // The program's own preference store, in the application-support folder under KORVANE_HOME:
    // what the opening remembers of the file there is what the next start finds.
    Preferences::setInstance(std::make_shared<JsonFilePreferences>());

    try {
        LegacyDatabase database(QDir(arguments.at(0)).filePath(QStringLiteral("korvane_pos.db")));
        say(QStringLiteral("opening"));
        database.getDatabase();
        if (const std::optional<DatabaseRecovery> recovery = database.takeLastRecovery()) {
            say(QStringLiteral("recovered damaged '%1' (%2) restored from '%3' foreign log '%4' "
                               "kept copies '%5'")
                        .arg(recovery->damagedFile,
                             recovery->reason,
                             recovery->restoredFrom,
                             recovery->foreignLog,
                             recovery->keptCopies.join(u',')));
        }
        DbGatewayImpl gateway(database);
        return runProducts(gateway,
                           arguments.at(1).toULongLong(),
                           parser.value(QStringLiteral("round")).toInt(),
                           parser.value(QStringLiteral("max-ms")).toLongLong());
    } catch (const std::exception &error) {
        say(QStringLiteral("failed ") + QString::fromUtf8(error.what()));
        return 2;
    }
}
