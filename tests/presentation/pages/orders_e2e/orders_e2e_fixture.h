#pragma once

#include "presentation/pages/sale_e2e/sale_e2e_fixture.h"

#include "domain/events/event_publisher.h"
#include "domain/events/order_created_event.h"
#include "infrastructure/repositories/sqlite_order_repository.h"
#include "presentation/pages/orders/order_creation_dialog.h"
#include "presentation/pages/orders/order_creation_dialog_state.h"
#include "presentation/pages/orders/orders_list_parts.h"
#include "presentation/pages/orders/orders_page.h"
#include "presentation/print_e2e/print_e2e_support.h"
#include "support/printer_sink_process.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace korvane::test {

// The orders tab of the program's one window over the counter's catalogue, with the receipt
// printer and the label printer each a printer sink and the card terminal the simulator. Orders
// the bus reports as created are recorded by number.
class OrdersE2eTest : public SaleE2eTest
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
            GTEST_SKIP() << "zbarimg is not installed (package zbar-tools)";
        SaleE2eTest::SetUp();
        ASSERT_TRUE(receiptSink.isRunning()) << receiptSink.errorString().toStdString();
        ASSERT_TRUE(labelSink.isRunning()) << labelSink.errorString().toStdString();
        m_created = EventPublisher::instance().subscribe<OrderCreatedEvent>(
                [this](const OrderCreatedEvent &event) {
                    createdEvents << QStringLiteral("%1 %2").arg(event.orderNumber()).arg(
                            event.totalAmount(), 0, 'f', 2);
                });
    }

    void TearDown() override
    {
        EventPublisher::instance().unsubscribe<OrderCreatedEvent>(m_created);
        SaleE2eTest::TearDown();
    }

    // The counter's catalogue with a second cheese by weight (scale item 43) and stock for the
    // order, and yesterday's order of another till for the customer already on file.
    void seedShop()
    {
        seedCounter();
        addProduct({ .id = "43",
                     .name = "Beyaz Peynir",
                     .category = "Şarküteri",
                     .price = 180.0,
                     .saleType = "weighed" });
        // Long enough to be taken as a scan, never typed.
        gateway.rawUpdate(QStringLiteral("UPDATE products SET sku = '8690' || id WHERE id IN "
                                         "('42', '43', '77')"));
        setStock("77", 30);
        setStock("42", 10);
        setStock("43", 8);
        OrderEntity yesterday;
        yesterday.id = QStringLiteral("ord-k2-0014");
        yesterday.orderNumber = QStringLiteral("K2-000014");
        yesterday.customerId = QStringLiteral("C-100");
        yesterday.customerName = QStringLiteral("Ayşe Yılmaz");
        yesterday.createdAt = QDateTime(QDate(2026, 12, 14), QTime(16, 30));
        Json line = Json::object();
        line["product_id"] = "77";
        line["product_name"] = "Ekmek";
        line["quantity"] = 3;
        line["unit_price"] = 10.0;
        yesterday.items = { line };
        orderStore().create(yesterday);
    }

    void setStock(const char *id, double quantity)
    {
        gateway.rawUpdate(QStringLiteral("UPDATE products SET quantity = ? WHERE id = ?"),
                          { quantity, QString::fromLatin1(id) });
    }

    double stockOf(const char *id)
    {
        return gateway
                .rawQuery(QStringLiteral("SELECT quantity FROM products WHERE id = ?"),
                          { QString::fromLatin1(id) })
                .at(0)["quantity"]
                .get<double>();
    }

    SqliteOrderRepository &orderStore()
    {
        if (!m_orders)
            m_orders = std::make_unique<SqliteOrderRepository>(
                    std::make_shared<DbGatewayImpl>(database));
        return *m_orders;
    }

    // The program on the orders tab, its receipts and order labels printed on the sinks, once
    // the page has listed what is stored.
    void openOrders(int storedOrders)
    {
        openProgram();
        printReceiptsOn(receiptSink.port());
        gateway.rawUpdate(QStringLiteral("UPDATE settings SET label_printer_enabled = 1, "
                                         "label_printer_ip = '127.0.0.1', label_printer_port = ?, "
                                         "label_width_mm = 50, label_height_mm = 30, "
                                         "label_gap_mm = 2, label_dpi = 203"),
                          { int(labelSink.port()) });
        box->invalidate(settingsNotifierProvider);
        box->read(routerProvider)->go(AppRoutes::orders);
        ASSERT_TRUE(waitUntil([&] {
            orders = nullptr;
            for (OrdersPage *p : app->findChildren<OrdersPage *>())
                if (p->isVisible())
                    orders = p;
            return orders && orders->cards().size() == storedOrders;
        }));
        processEvents();
    }

    // The wizard shown in the window, once it is open and not on its way out.
    OrderCreationDialog *wizard()
    {
        OrderCreationDialog *found = overlay<OrderCreationDialog>();
        return found;
    }

    // A tap on the product's card in the wizard's grid, as the platform delivers it.
    void tapProductCard(QListView *grid, const QModelIndex &index)
    {
        grid->scrollTo(index);
        processEvents();
        const QRect cell = grid->visualRect(index);
        QTest::mouseClick(program->windowHandle(), Qt::LeftButton, {},
                          grid->viewport()->mapTo(program.get(), cell.center()));
        processEvents();
    }

    // The notice shown now with its colour, or none; the strip moves on to the next.
    std::optional<AppNotification> takeOne()
    {
        if (!host()->shown())
            return std::nullopt;
        AppNotification shown = *host()->shown();
        host()->showNext();
        return shown;
    }

    // The amounts in kuruş of the sale requests the terminal has read so far.
    QList<qint64> terminalSaleAmounts()
    {
        terminalRequests("sale");
        QList<qint64> amounts;
        for (const QString &line : std::as_const(terminalLines)) {
            if (!line.startsWith(QLatin1String("REQUEST ")))
                continue;
            const std::optional<Json> request
                    = json::parse(line.mid(QStringLiteral("REQUEST ").size()).toUtf8());
            if (request && request->is_object() && request->value("operation", "") == "sale")
                amounts << request->value("amountMinor", qint64(-1));
        }
        return amounts;
    }

    // The print jobs of `kind` once all `count` of them reached their printer.
    bool jobsDelivered(PrintDocumentKind kind, int count)
    {
        return waitUntil(
                [&] {
                    const Rows jobs = gateway.rawQuery(
                            QStringLiteral("SELECT state FROM print_jobs WHERE kind = ?"),
                            { Json(toName(kind)) });
                    return int(jobs.size()) == count
                            && std::all_of(jobs.begin(), jobs.end(), [](const Json &job) {
                                   return json::text(job, "state") == QLatin1String("delivered");
                               });
                },
                30000);
    }

    // A TSPL job drawn into <screenshotDir>/<name>-1.png, -2.png … (an order of many lines
    // takes more than one label), and what zbar reads on them.
    static QStringList scannedLabels(const QByteArray &tspl, const QString &name)
    {
        QTemporaryDir folder;
        QFile input(folder.filePath(QStringLiteral("label.bin")));
        if (!input.open(QIODevice::WriteOnly) || input.write(tspl) != tspl.size())
            return {};
        input.close();
        const QString prefix = QDir(screenshotDir()).filePath(name);
        for (int i = 1; QFile::remove(QStringLiteral("%1-%2.png").arg(prefix).arg(i)); ++i) { }
        PrinterSinkProcess::decodeTspl(input.fileName(), prefix);
        QStringList codes;
        for (int i = 1; QFile::exists(QStringLiteral("%1-%2.png").arg(prefix).arg(i)); ++i) {
            const QString code = printE2eScan(QStringLiteral("%1-%2").arg(name).arg(i));
            if (!code.isEmpty())
                codes << code;
        }
        return codes;
    }

    PrinterSinkProcess receiptSink;
    PrinterSinkProcess labelSink;
    OrdersPage *orders = nullptr;
    QStringList createdEvents;

private:
    std::unique_ptr<SqliteOrderRepository> m_orders;
    EventPublisher::SubscriptionId m_created {};
};

} // namespace korvane::test
