/*
 * Gives tests a products page that runs on a real catalogue database inside a notification host. A
 * test fills the database, calls makePage to build container, page and window, then showAt to size
 * the window and wait until the list has left its loading state. The helpers that read notices and
 * listed products use that window and page, so they need makePage first. A recording queue can
 * stand in for the label printing, and a generator writes large catalogues whose values follow
 * from the row number alone.
 */
#pragma once

#include "domain/models/auth_user.h"
#include "domain/printing/shelf_label_queue.h"
#include "infrastructure/catalog/product_image_files.h"
#include "platform/prefs/in_memory_preferences.h"
#include "presentation/pages/products/product_list_model.h"
#include "presentation/pages/products/product_page_fixture.h"
#include "presentation/pages/products/products_page.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/host_overlay.h"
#include "presentation/widgets/pos_page_layout.h"
#include "presentation/widgets/product_image_locator.h"
#include "presentation/widgets/product_image_painter.h"
#include "providers/app/network_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/catalog/product_providers.h"
#include "providers/printing/shelf_label_providers.h"
#include "providers/sync/sync_trigger_providers.h"
#include "support/await_task.h"
#include "support/widget_screenshot.h"

#include <QDir>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include <memory>
#include <optional>

namespace korvane::test {

// Records the labels the page queues, in order.
class RecordingLabelQueue final : public IShelfLabelQueue
{
public:
    // Answers that the whole batch was taken. Calls are counted apart from the ids, so a test can
    // tell one batch of 1200 from three smaller ones.
    QCoro::Task<int> queueProductLabels(QList<ProductEntity> products, Settings) override
    {
        for (const ProductEntity &p : products)
            queued << p.id;
        ++calls;
        co_return int(products.size());
    }
    QStringList queued;
    int calls = 0;
};

// The products page over a real catalogue database, inside the notification host as the shell
// shows it.
class ProductsPageTest : public ProductPageTest
{
protected:
    void SetUp() override
    {
        ProductPageTest::SetUp();
        ProductImagePainter::clearCache();
    }

    void TearDown() override
    {
        window.reset();
        // The window takes the page down with it, so the pointer is cleared at once. Both go
        // before the base class destroys the container the page was built on.
        page = nullptr;
        ProductPageTest::TearDown();
        ProductImagePainter::clearCache();
    }

    // Builds the container and the page (not yet shown).
    void makePage(std::optional<AuthUser> signedIn = user(UserRole::owner),
                  std::shared_ptr<IShelfLabelQueue> queue = nullptr)
    {
        std::vector<ProviderOverride> more {
            productRepositoryProvider.overrideWithValue(std::make_shared<SqliteProductRepository>(
                    std::make_shared<DbGatewayImpl>(database))),
        };
        // Without a queue of the test's own the program's provider stays in place and answers as
        // it would in use.
        if (queue)
            more.push_back(shelfLabelQueueProvider.overrideWithValue(std::move(queue)));
        // This drops the former window and container first, so makePage can be called again within
        // a test; `page` is stale until the next line sets it.
        signIn(std::move(signedIn), std::move(more));
        page = new ProductsPage(*box);
        window = std::make_unique<AppNotificationHost>(page);
    }

    // Shows the page at `size` and waits for the first page of products.
    void showAt(QSize size)
    {
        window->resize(size);
        window->show();
        // An error or an empty catalogue ends the wait too, so callers check the state they
        // expect. A failed assertion leaves just this helper and not the calling test.
        ASSERT_TRUE(waitUntil([&] { return page->listState() != ProductsPage::ListState::loading; },
                              5000));
        processEvents();
    }

    QStringList notices() const
    {
        QStringList texts;
        if (window->shown())
            texts << window->shown()->text;
        for (const AppNotification &n : window->waiting())
            texts << n.text;
        return texts;
    }

    // The products loaded into the model so far, in list order, including those scrolled out of
    // view.
    QStringList shownIds() const
    {
        QStringList list;
        for (const ProductEntity &p : page->model()->products())
            list << p.id;
        return list;
    }

    // Eight digits follow the prefix, so idOf(7) is 8690000000007 and ids sort as their numbers
    // do.
    static QString idOf(int i) { return QStringLiteral("86900%1").arg(i, 8, 10, QLatin1Char('0')); }

    // A generated catalogue of `count` products: Turkish shop names, six in ten in "Gıda", some
    // brands, stock in every state, and a picture stored under the product's id for every
    // seventh product as the catalogue import stores them.
    void seedGenerated(int count)
    {
        static const char *const items[]
                = { "Ayran",  "Çay",    "Şeker",  "Un",    "Pirinç",  "Mercimek", "Makarna",
                    "Zeytin", "Peynir", "Yoğurt", "Süt",   "Bisküvi", "Çikolata", "Deterjan",
                    "Sabun",  "Gazoz",  "Soda",   "Ekmek", "Domates", "Elma" };
        static const char *const brands[] = { "", "Pınar", "Ülker", "Eti", "Doğuş", "" };
        static const char *const others[] = { "İçecek", "Temizlik", "Manav", "Süt Ürünleri" };
        const QString pictures = ProductImageLocator::sharedFolder();
        QDir().mkpath(pictures);
        // One transaction for the whole catalogue, since SQLite would otherwise commit each row by
        // itself, which is slow for thousands.
        gateway.transaction([&] {
            for (int i = 0; i < count; ++i) {
                const QByteArray id = idOf(i).toUtf8();
                const QByteArray name = QByteArray(items[i % 20]) + ' '
                        + QByteArray::number(100 + (i * 37) % 900) + (i % 3 ? " g" : " adet");
                const char *category = i % 10 < 6 ? "Gıda" : others[i % 4];
                // The test for 11 comes first: row 77 is divisible by both 11 and 7 and gets 0.
                // Row 7 gets 3, below the minimum of 5, and row 1 gets 11.
                const int quantity = i % 11 == 0 ? 0 : (i % 7 == 0 ? 3 : 10 + i % 90);
                addProduct({ .id = id.constData(),
                             .name = name.constData(),
                             .category = category,
                             .price = 5.0 + (i % 200) * 1.25,
                             .quantity = quantity,
                             .minStock = 5,
                             .brand = brands[i % 6] });
            }
        });
        for (int i = 0; i < count; i += 7) {
            QImage image(160, 160, QImage::Format_RGB32);
            // Hues have to stay within 0 to 359: row 14 gives 406 % 360 = 46, and the disc gets
            // the opposite hue, 226.
            image.fill(QColor::fromHsv((i * 29) % 360, 90, 230));
            QPainter painter(&image);
            painter.setBrush(QColor::fromHsv((i * 29 + 180) % 360, 160, 200));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QRect(30, 30, 100, 100));
            painter.end();
            image.save(QDir(pictures).filePath(
                               ProductImageFiles::productFileName(idOf(i), QStringLiteral("jpg"))),
                       "JPG");
        }
    }

    template<class Setting, class Value>
    void set(const Provider<Setting> &p, Value value)
    {
        box->read(p)->setState(std::move(value));
    }

    // Owned by `window` once makePage has run; null before that and after TearDown.
    ProductsPage *page = nullptr;
};

} // namespace korvane::test
