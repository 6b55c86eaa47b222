/*
 * Runs receipts and orders through the providers of a container and checks the stored jobs, the
 * route, and the bytes a printer gets. The settings row, written by SQL before the printing
 * service is read, names the printer: port 1 where just the stored job matters, a local TCP server
 * where delivery is followed to its end. The container works on the fixture's database, so a row
 * changed through the gateway reaches the providers, and their rows can be read back through the
 * repository. The active printer test skips the queue and edits devices and routes directly.
 */
#include "infrastructure/print_queue/print_store_fixture.h"
#include "providers/printing/printing_providers.h"
#include "support/await_task.h"
#include "support/test_support.h"

#include <QCryptographicHash>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// The print queue as the program's container builds it, over this test's database.
class PrintRequestWiringTest : public PrintStoreTest
{
protected:
    // GoogleTest makes a new fixture object for each test, so no provider value is carried from
    // one test to the next.
    Container box { { ownDatabase() } };
};

// No device or route is set up here: both come from queueing. The job and the stored route must
// then name the same device, so that the next receipt finds it by the route.
TEST_F(PrintRequestWiringTest, AFreshWorkstationQueuesItsFirstSaleReceiptOnTheAutomaticPrinter)
{
    // A port nobody listens on: the job's later attempts fail at once and stay on this machine.
    gateway.rawUpdate(
            QStringLiteral("UPDATE settings SET printer_ip = '127.0.0.1', printer_port = 1"));
    const auto service = box.read(printingApplicationServiceProvider);
    const auto runtime = box.read(printingRuntimeProvider);
    // Two reads must give the same object. Callers with separate coordinators would not share one
    // queue.
    EXPECT_EQ(box.read(printQueueCoordinatorProvider), box.read(printQueueCoordinatorProvider));
    EXPECT_FALSE(runtime->isStarted()) << "reading the service starts nothing";

    // Total and paid amount match the single line below, 1 × 12.5, so the sale is fully paid.
    const SaleEntity sale { .id = "s-1", .totalAmount = 12.5, .paidAmount = 12.5 };
    const PrintJobRecord job = awaitTask(service->queueSaleReceipt(
            sale,
            { Json { { "product_name", "Çay" }, { "quantity", 1 }, { "unit_price", 12.5 } } },
            CustomerEntity { .name = "Genel Müşteri" },
            Settings(QStringLiteral("Korvane"), {}, {}),
            std::nullopt));

    EXPECT_EQ(job.state, PrintJobState::queued);
    EXPECT_EQ(job.kind, PrintDocumentKind::receipt);
    EXPECT_EQ(job.deviceId, "auto-device-receipt");
    EXPECT_EQ(job.designProfileId, "receipt-default-v1");
    EXPECT_EQ(job.rendererVersion, "escpos-v1");
    const auto route = repo.getRoute(PrintDocumentKind::receipt);
    // Stops the test here, since the next line dereferences the optional.
    ASSERT_TRUE(route.has_value());
    EXPECT_EQ(route->deviceId, job.deviceId);
    EXPECT_TRUE(runtime->isStarted()) << "queueing starts the runtime";
    EXPECT_TRUE(repo.getJob(job.id).has_value());
}

TEST_F(PrintRequestWiringTest, ACustomerLookupThatFailsPrintsWithoutTheCustomer)
{
    gateway.rawUpdate(
            QStringLiteral("UPDATE settings SET printer_ip = '127.0.0.1', printer_port = 1"));
    // With the table gone the lookup ends in an SQL error, which is a harder case than a customer
    // id that matches no row.
    gateway.rawUpdate(QStringLiteral("DROP TABLE customers"));
    const OrderEntity order { .id = "o-1", .customerId = "c-404" };
    const PrintJobRecord job = awaitTask(
            box.read(printingApplicationServiceProvider)
                    ->queueOrderReceipt(
                            order, {}, std::nullopt, Settings(QStringLiteral("K"), {}, {})));
    // The stored payload is read rather than the order, because it holds the document as it was
    // fixed when the job was queued.
    const Json document = json::parse(job.payloadJson.toStdString())->at("document");
    // The customer's id takes the place of the name that could not be looked up. The balance is
    // null and not 0, so an unknown balance cannot pass for a settled one.
    EXPECT_EQ(document["customerName"], "c-404");
    EXPECT_EQ(document["customerBalance"], nullptr);
}

} // namespace
} // namespace korvane::test

namespace korvane::test {
namespace {

// Takes one receipt route through three states: absent, pointing at a disabled device, and
// pointing at a deleted one. A disabled device is still reported, with its flag, while a deleted
// one counts as no printer.
TEST_F(PrintRequestWiringTest, TheActivePrinterIsTheRoutedDeviceAsItStands)
{
    const auto active = [&](PrintDocumentKind kind) {
        // Drops the value kept from an earlier read. Without this the second and third calls could
        // answer from before the database was changed.
        box.invalidate(activePrinterDeviceProvider(kind));
        const auto value = box.read(activePrinterDeviceProvider(kind));
        EXPECT_FALSE(value->hasError());
        // Two levels fold into one here: no value at all, and a value that says there is no
        // printer. The error check above keeps a failed read from passing as the second.
        return value->valueOrNull() ? *value->valueOrNull() : std::nullopt;
    };
    EXPECT_FALSE(active(PrintDocumentKind::receipt).has_value()) << "no route yet";

    addDevice(QStringLiteral("p1"), PrinterLanguage::escPos, true);
    routeTo(PrintDocumentKind::receipt, QStringLiteral("p1"), QStringLiteral("receipt-default-v1"));
    // Starts from the stored row, so that the enabled flag is the one thing that differs when it
    // is saved back.
    PrinterDeviceProfile disabled = *repo.getDevice(QStringLiteral("p1"));
    disabled.enabled = false;
    repo.saveDevice(disabled);
    const auto shown = active(PrintDocumentKind::receipt);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->id, "p1");
    EXPECT_FALSE(shown->enabled);

    // SQLite would otherwise apply the foreign key rules when the device is deleted, and could
    // refuse the delete or touch the route. With them off the route row stays and names a device
    // that no longer exists.
    gateway.rawUpdate(QStringLiteral("PRAGMA foreign_keys = OFF"));
    gateway.rawUpdate(QStringLiteral("DELETE FROM printer_devices WHERE id = 'p1'"));
    EXPECT_FALSE(active(PrintDocumentKind::receipt).has_value()) << "the route's device is gone";
}

} // namespace
} // namespace korvane::test

namespace korvane::test {
namespace {

// The receipt leaves for the network printer the settings name as soon as it is queued, without
// waiting for the runtime's tick.
TEST_F(PrintRequestWiringTest, AQueuedSaleReceiptReachesTheNetworkPrinterAtOnce)
{
    QTcpServer printer;
    // No port is given, so the system picks a free one. The settings update below has to come
    // after this call, because it needs that number.
    ASSERT_TRUE(printer.listen(QHostAddress::LocalHost));
    QByteArray received;
    bool closed = false;
    QObject::connect(&printer, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = printer.nextPendingConnection();
        // TCP may deliver the receipt in several pieces, so each one is appended. The socket
        // pointer is captured by value because the local variable is gone by the time the signal
        // fires.
        QObject::connect(
                socket, &QTcpSocket::readyRead, [&, socket] { received += socket->readAll(); });
        QObject::connect(socket, &QTcpSocket::disconnected, [&] { closed = true; });
    });
    gateway.rawUpdate(
            QStringLiteral("UPDATE settings SET printer_ip = '127.0.0.1', printer_port = %1")
                    .arg(printer.serverPort()));

    const SaleEntity sale { .id = "s-1", .totalAmount = 12.5, .paidAmount = 12.5 };
    const PrintJobRecord job
            = awaitTask(box.read(printingApplicationServiceProvider)
                                ->queueSaleReceipt(sale,
                                                   {},
                                                   CustomerEntity { .name = "Genel Müşteri" },
                                                   Settings(QStringLiteral("Korvane"), {}, {}),
                                                   std::nullopt));

    // Queueing returns before the job is printed, so the test waits for the stored state to
    // change. If it does not, the message shows the state reached and the error kept with the job.
    ASSERT_TRUE(waitUntil([&] { return jobState(job.id) == QStringLiteral("delivered"); }))
            << jobState(job.id).toStdString() << " "
            << repo.getJob(job.id)->errorMessage.value_or(QString()).toStdString();
    // "Delivered" is the sender's view, and bytes may still be on their way to this socket. Its
    // disconnect marks the end of the data, so the checks below see the whole receipt.
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    // These two bytes are ESC @, the ESC/POS command that initialises the printer.
    EXPECT_TRUE(received.startsWith("\x1b\x40")) << "an ESC/POS document from its start";
    // The checksum kept with the job must be the lowercase hex SHA-256 of exactly what arrived. A
    // job without a checksum yields an empty string and fails the comparison instead of throwing.
    EXPECT_EQ(QCryptographicHash::hash(received, QCryptographicHash::Sha256).toHex(),
              repo.getJob(job.id)->renderedChecksum.value_or(QString()).toLatin1());
}

} // namespace
} // namespace korvane::test
