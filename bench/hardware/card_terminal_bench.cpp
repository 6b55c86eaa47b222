// A card payment as the counter takes it, `authorize` and then `markLocalCommit`, against a
// terminal simulator that answers at once, beside the bare work it consists of: the same two
// bridge exchanges (capabilities and sale) on plain blocking sockets and three single-row writes
// on bare SQLite statements (WAL, synchronous=FULL).

#include "domain/hardware/tcp_payment_terminal_adapter.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/payments/physical_card_payment_service.h"

#include <QCoro/QCoroTask>
#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace korvane {
namespace {

// The bridge simulator with its default answers: a ready terminal and an approval.
class BridgeSim
{
public:
    // Waits up to ten seconds for the simulator's first output and takes the port from the second
    // space-separated word of that line. A timeout or a word that is not a number leaves the port
    // at 0, which both benchmarks test before they go on.
    BridgeSim()
    {
        // Only standard error is passed through to the console; standard output stays readable
        // here, because the port line and `drain` depend on it.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(KORVANE_TERMINAL_SIM_PATH), { QStringLiteral("bridge") });
        if (m_process.waitForReadyRead(10000))
            m_port = m_process.readLine().trimmed().split(' ').value(1).toInt();
    }
    ~BridgeSim()
    {
        // The wait after the kill lets the process end before the QProcess member is destroyed.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    int port() const { return m_port; }
    // The simulator prints every request; drained so its pipe never fills, also where no event
    // loop turns.
    void drain()
    {
        // A zero timeout polls without blocking, and the call is true only when new data has come
        // in. Output that was already buffered is not announced again, so the last read below
        // picks it up.
        while (m_process.waitForReadyRead(0))
            m_process.readAllStandardOutput();
        m_process.readAllStandardOutput();
    }

private:
    QProcess m_process;
    int m_port = 0;
};

void BM_CardAuthorizeAndCommit(benchmark::State &state)
{
    BridgeSim sim;
    if (sim.port() == 0) {
        state.SkipWithError("the terminal simulator did not start");
        return;
    }
    // Declared before the database so that it is destroyed after it: the directory is removed only
    // once the database object is gone.
    QTemporaryDir dir;
    LegacyDatabase database(dir.filePath(QStringLiteral("korvane_pos.db")));
    auto service = std::make_shared<PhysicalCardPaymentService>(
            std::make_shared<TcpPaymentTerminalAdapter>(QStringLiteral("127.0.0.1"), sim.port(),
                                                        QStringLiteral("generic"),
                                                        QStringLiteral("vendor_sdk")),
            std::make_shared<TerminalPaymentJournal>(std::make_shared<DbGatewayImpl>(database)));
    int n = 0;
    for (auto _ : state) {
        // `n` goes up here and is reused for the sale id, so the first round pairs bench-key-1
        // with sale-1 and no key repeats within a run.
        QCoro::Task<AuthorizedCardPayment> authorizing
                = service->authorize(QStringLiteral("bench-key-") + QString::number(++n), 19.99);
        const AuthorizedCardPayment payment = QCoro::waitFor(std::move(authorizing));
        service->markLocalCommit(payment, QStringLiteral("sale-") + QString::number(n));
        sim.drain();
    }
}

// One request per connection: sends the line, then collects the reply up to its newline. On a
// timeout or a closed connection it returns what has arrived so far, possibly nothing.
QByteArray bareBridgeExchange(int port, const QByteArray &line)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    socket.waitForConnected(5000);
    socket.write(line);
    socket.flush();
    QByteArray received;
    // A reply may come in several pieces, hence the loop; the ten seconds apply to each wait, not
    // to the whole reply.
    while (!received.contains('\n') && socket.waitForReadyRead(10000))
        received += socket.readAll();
    socket.abort();
    return received;
}

void BM_CardAuthorizeAndCommit_Baseline(benchmark::State &state)
{
    BridgeSim sim;
    if (sim.port() == 0) {
        state.SkipWithError("the terminal simulator did not start");
        return;
    }
    QTemporaryDir dir;
    SQLite::Database db(dir.filePath(QStringLiteral("bare.db")).toStdString(),
                        SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("PRAGMA journal_mode=WAL");
    // Under WAL, FULL syncs the log at every commit. No transaction is opened below, so each of
    // the three writes commits, and syncs, by itself.
    db.exec("PRAGMA synchronous=FULL");
    db.exec("CREATE TABLE terminal_payment_intents (id TEXT PRIMARY KEY, idempotency_key TEXT NOT "
            "NULL UNIQUE, terminal_transaction_id TEXT NOT NULL UNIQUE, amount REAL NOT NULL, "
            "currency TEXT NOT NULL, authorization_code TEXT, state TEXT NOT NULL, context_type "
            "TEXT NOT NULL, context_id TEXT, error_message TEXT, created_at TEXT NOT NULL, "
            "updated_at TEXT NOT NULL)");
    // Both updates change `state`, so each also has to move the row's entry in this index.
    db.exec("CREATE INDEX idx_state ON terminal_payment_intents (state, updated_at)");
    // The three statements are prepared once, outside the timed loop, so SQL parsing is not
    // measured.
    SQLite::Statement insert(db,
                             "INSERT INTO terminal_payment_intents (id, idempotency_key, "
                             "terminal_transaction_id, amount, currency, state, context_type, "
                             "created_at, updated_at) VALUES (?, ?, ?, 19.99, 'TRY', 'pending', "
                             "'card_payment', ?, ?)");
    SQLite::Statement authorized(db,
                                 "UPDATE terminal_payment_intents SET state = 'authorized', "
                                 "authorization_code = ?, updated_at = ? WHERE id = ?");
    SQLite::Statement committed(db,
                                "UPDATE terminal_payment_intents SET state = 'committed', "
                                "context_id = ?, updated_at = ? WHERE id = ?");
    const QByteArray probe = R"({"operation":"capabilities","vendor":"generic","protocol":"vendor_sdk"})"
                             "\n";
    const char *const now = "2026-12-15T07:00:00.000Z";
    int n = 0;
    for (auto _ : state) {
        // The one increment of a round; in round 7 the ids are intent-7, bench-key-7, pos-7 and
        // sale-7, which satisfies the UNIQUE columns.
        const std::string id = "intent-" + std::to_string(++n);
        benchmark::DoNotOptimize(bareBridgeExchange(sim.port(), probe));
        insert.bind(1, id);
        insert.bind(2, "bench-key-" + std::to_string(n));
        insert.bind(3, "pos-" + std::to_string(n));
        insert.bind(4, now);
        insert.bind(5, now);
        insert.exec();
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so each
        // one is reset before the next round.
        insert.reset();
        // Sent only after the pending row is committed. It carries the same pos- and bench-key-
        // values as that row, and 1999 minor units for its 19.99.
        const QByteArray sale
                = QByteArray(R"({"operation":"sale","transactionId":"pos-)") + QByteArray::number(n)
                + R"(","idempotencyKey":"bench-key-)" + QByteArray::number(n)
                + R"(","amountMinor":1999,"currency":"TRY","vendor":"generic","protocol":"vendor_sdk"})"
                  "\n";
        benchmark::DoNotOptimize(bareBridgeExchange(sim.port(), sale));
        // Fixed text: the reply is not parsed, so the baseline holds no JSON decoding.
        authorized.bind(1, "A1B2C3");
        authorized.bind(2, now);
        authorized.bind(3, id);
        authorized.exec();
        authorized.reset();
        committed.bind(1, "sale-" + std::to_string(n));
        committed.bind(2, now);
        committed.bind(3, id);
        committed.exec();
        committed.reset();
        sim.drain();
    }
}

// Much of a round is spent waiting for sockets and disk, which CPU time would miss, so wall-clock
// time is used.
BENCHMARK(BM_CardAuthorizeAndCommit)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CardAuthorizeAndCommit_Baseline)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
} // namespace korvane
