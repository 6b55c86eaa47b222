// Queues one sale receipt for the network printer on 127.0.0.1:<port> through the program's own
// print queue and keeps sending it, for the test that kills it while the printer has stopped
// reading and then starts the queue again over the same database.
//
//   korvane_print_send_driver <database file> <printer port>
//
// It stops when the process that started it dies, so a crashed test never leaves it behind.
#include "infrastructure/database/gateway/local_database.h"
#include "platform/container/container.h"
#include "providers/app/database_providers.h"
#include "providers/printing/printing_providers.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

#include <unistd.h>
#ifdef __linux__
#include <csignal>
#include <sys/prctl.h>
#endif

using namespace korvane;

namespace {

QCoro::Task<> printSendDriverQueue(std::shared_ptr<IPrintingApplicationService> service)
{
    // Larger than the system's socket buffers can hold (4 MiB at most), so the send cannot end
    // while the printer has stopped reading: the kill always finds it in the middle.
    constexpr int kLines = 80000;
    QList<Json> lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i)
        lines.append(Json { { "product_name", "Çay" }, { "quantity", 2 }, { "unit_price", 15 } });
    const SaleEntity sale { .id = QStringLiteral("s-killed"),
                            .totalAmount = 30.0 * kLines,
                            .paidAmount = 30.0 * kLines };
    try {
        auto queueing = service->queueSaleReceipt(
                sale,
                lines,
                CustomerEntity { .name = "Genel Müşteri" },
                Settings(QStringLiteral("Korvane"), {}, {}),
                std::nullopt);
        co_await std::move(queueing);
    } catch (...) {
        std::_Exit(3);
    }
}

} // namespace

int main(int argc, char **argv)
{
#ifdef __linux__
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1)
        return 2;
#endif
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return 2;
    auto database = std::make_shared<LegacyDatabase>(args.at(1));
    Container box { { databaseProvider.overrideWithValue(database) } };
    box.read(dbGatewayProvider)
            ->rawUpdate(QStringLiteral("UPDATE settings SET printer_name = NULL, "
                                       "printer_ip = '127.0.0.1', printer_port = ?"),
                        { args.at(2).toInt() });
    // Kept for the life of the loop; the sending goes on after the job was queued.
    auto queued = printSendDriverQueue(box.read(printingApplicationServiceProvider));
    return app.exec();
}
