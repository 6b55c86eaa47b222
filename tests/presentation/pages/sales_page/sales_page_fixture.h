#pragma once

#include "domain/services/scale_barcode_parser.h"
#include "infrastructure/repositories/sqlite_product_repository.h"
#include "presentation/pages/products/product_list_model.h"
#include "presentation/pages/products/product_page_fixture.h"
#include "presentation/pages/sales/catalogue_panel.h"
#include "presentation/pages/sales/sales_page.h"
#include "presentation/pages/sales/sales_tab_bar.h"
#include "providers/app/shell_providers.h"
#include "providers/catalog/product_providers.h"
#include "providers/printing/printing_providers.h"
#include "providers/sales/sales_flow_controller.h"
#include "support/recording_receipt_queue.h"

#include <QListView>

namespace korvane::test {

// The counter sale screen over a real legacy database with its catalogue and customers, in the
// notification host as the shell shows it, its branch in front and the program's clock a manual
// one so scanner keys can be timed.
class SalesPageTest : public ProductPageTest
{
protected:
    void TearDown() override
    {
        page = nullptr;
        ProductPageTest::TearDown();
    }

    // The catalogue most tests sell from: the shared one, a cheese sold by weight under the
    // scale's item code 42 with a 50 g minimum, a loaf under item code 77, and two customers.
    void seedCounter()
    {
        seedCatalogue();
        addProduct({ .id = "42",
                     .name = "Kaşar",
                     .category = "Şarküteri",
                     .price = 120.0,
                     .saleType = "weighed" });
        gateway.rawUpdate(
                QStringLiteral("UPDATE products SET minimum_weight_grams = 50 WHERE id = '42'"));
        addProduct({ .id = "77", .name = "Ekmek", .category = "Fırın", .price = 10.0 });
        gateway.insert(QStringLiteral("customers"),
                       customer(QStringLiteral("C-100"), QStringLiteral("Ayşe Yılmaz")));
    }

    // Builds the screen and shows it at `size`, once the counter's list has loaded.
    void openCounter(QSize size = QSize(1366, 768))
    {
        clock->set(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
        signIn(user(UserRole::owner),
               { productRepositoryProvider.overrideWithValue(
                         std::make_shared<SqliteProductRepository>(
                                 std::make_shared<DbGatewayImpl>(database))),
                 printingApplicationServiceProvider.overrideWithValue(receipts) });
        box->read(activeShellIndexProvider)->setState(1);
        flow = box->read(salesFlowProvider);
        page = new SalesPage(*box);
        mount(page, size);
        ASSERT_TRUE(waitUntil([&] {
            return !box->read(salesProductsControllerProvider)->state().isLoading()
                    && !box->read(productLoadingMoreProvider)->state();
        },
                              5000));
        processEvents();
    }

    // Waits until the window holds no `Dialog`; a closed overlay deletes itself later, which
    // only an explicit turn for deferred deletes carries out outside an event loop.
    template<class Dialog>
    bool closed()
    {
        return waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return window->findChild<Dialog *>() == nullptr;
        });
    }

    void scan(const QString &code) { wedgeScan(window.get(), *clock, code); }

    // A cart of a piece line (two of the milk) and a weighed line (250 g of the cheese), with
    // the scans' notices taken.
    void scanTwoMilksAndCheese()
    {
        scan(QStringLiteral("8690000000035"));
        scan(QStringLiteral("8690000000035"));
        scan(weightLabel("00042", 250));
        takeNotices();
    }

    // The cart as "id=quantity" in the cart's order.
    QStringList cart() const
    {
        QStringList lines;
        for (const auto &[id, quantity] : flow->state().cartQuantities.entries())
            lines << id + u'=' + QString::number(quantity);
        return lines;
    }

    // Every notice shown or waiting, in order; the strip is emptied, so the next step starts
    // with none.
    QStringList takeNotices()
    {
        QStringList texts;
        if (window->shown())
            texts << window->shown()->text;
        for (const AppNotification &n : window->waiting())
            texts << n.text;
        while (window->shown())
            window->showNext();
        return texts;
    }

    std::optional<QColor> shownColour() const
    {
        return window->shown() ? window->shown()->backgroundColor : std::nullopt;
    }

    // A weight label for the scale's `item` and `grams`, with its right check digit or one off it.
    static QString weightLabel(const char *item, int grams, bool rightCheckDigit = true)
    {
        const QString first12 = QStringLiteral("20") + QString::fromLatin1(item)
                + QStringLiteral("%1").arg(grams, 5, 10, QLatin1Char('0'));
        const int check = ScaleBarcodeParser::calculateEan13CheckDigit(first12);
        return first12 + QString::number(rightCheckDigit ? check : (check + 1) % 10);
    }

    ProductEntity product(const QString &id)
    {
        return *box->read(productsControllerProvider)->findProductByIdOrBarcode(id);
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    ScopedClock scopedClock { clock };
    std::shared_ptr<RecordingReceiptQueue> receipts = std::make_shared<RecordingReceiptQueue>();
    std::shared_ptr<SalesFlowNotifier> flow;
    SalesPage *page = nullptr;
};

} // namespace korvane::test
