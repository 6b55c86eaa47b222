#pragma once

#include "infrastructure/repositories/catalog/catalog_fixture.h"
#include "platform/clock/clock.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/shell/recording_file_picker.h"
#include "presentation/pages/products/product_form_page.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/bottom_sheet.h"
#include "providers/app/network_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/catalog/product_providers.h"
#include "providers/settings/settings_providers.h"
#include "providers/sync/sync_trigger_providers.h"
#include "support/await_task.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

namespace korvane::test {

// The product screens on a real catalogue: a fresh database, preferences and program folders per
// test, the signed-in user chosen by the test (an owner unless told otherwise), and a
// notification host as the window the screen lives in.
class ProductPageTest : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        signIn(UserRole::owner);
    }

    void TearDown() override
    {
        window.reset();
        processEvents();
        // A message of a screen that finished after its window went waits for the next host:
        // this one takes it, so no test sees another's messages.
        {
            AppNotificationHost drain;
        }
        box.reset();
        CatalogTest::TearDown();
    }

    static AuthUser user(UserRole role, QStringList permissions = {})
    {
        return AuthUser(AuthUser::Fields { .id = QStringLiteral("u1"),
                                           .name = QStringLiteral("Ayşe"),
                                           .role = role,
                                           .permissions = std::move(permissions) });
    }

    // A new container whose current user has `role` and `permissions`.
    void signIn(UserRole role, QStringList permissions = {})
    {
        signIn(user(role, std::move(permissions)));
    }

    // A new container with `signedIn` as its current user (none when empty) and `more` overrides;
    // the cloud cannot be reached and a write asks for no sync.
    void signIn(std::optional<AuthUser> signedIn, std::vector<ProviderOverride> more = {})
    {
        window.reset();
        std::vector<ProviderOverride> overrides {
            ownDatabase(),
            syncTriggerProvider.overrideWithValue(std::make_shared<SyncTrigger>([] {})),
            apiClientProvider.overrideWithValue(
                    std::make_shared<ApiClient>(QStringLiteral("http://127.0.0.1:9/api/v1"))),
            currentUserProvider.overrideWithValue(
                    std::make_shared<std::optional<AuthUser>>(std::move(signedIn))),
        };
        for (ProviderOverride &o : more)
            overrides.push_back(std::move(o));
        box.reset();
        box = std::make_unique<Container>(std::move(overrides));
    }

    // Waits for the settings and gives them `pool` as the category pool.
    void setPool(const QString &pool)
    {
        auto notifier = box->read(settingsNotifierProvider);
        ASSERT_TRUE(waitUntil([&] { return notifier->state().hasValue(); }));
        Settings next = notifier->state().value();
        next.vatCategories = pool;
        awaitTask(notifier->updateSettings(next));
    }

    // The pool as stored in the settings row.
    Json storedPool()
    {
        const Rows rows = gateway.rawQuery(QStringLiteral("SELECT vat_categories FROM settings"));
        return *json::parse(json::text(rows.at(0), "vat_categories").toUtf8());
    }

    Json productRow(const QString &id)
    {
        const Rows rows = gateway.rawQuery(QStringLiteral("SELECT * FROM products WHERE id = ?"),
                                           { Json(id) });
        return rows.empty() ? Json() : rows.front();
    }

    // Puts `screen` into a window of `size` with the notification strip above it.
    void mount(QWidget *screen, QSize size = QSize(1366, 768))
    {
        // Only one host holds messages at a time: the old one goes first.
        window.reset();
        window = std::make_unique<AppNotificationHost>(screen);
        window->resize(size);
        window->show();
        processEvents();
    }

    // The product form in a window of `size`: a new product, or `product` to edit.
    ProductFormPage *openForm(std::optional<ProductEntity> product = std::nullopt,
                              std::shared_ptr<FilePicker> picker = nullptr,
                              QSize size = QSize(1366, 768))
    {
        const bool edit = product.has_value();
        auto *page = new ProductFormPage(*box,
                                         edit,
                                         std::move(product),
                                         picker ? picker : std::make_shared<RecordingFilePicker>());
        mount(page, size);
        return page;
    }

    // Typed as the user would (through the field's input rules); Turkish letters go in as one
    // insertion, since the key simulator knows only ASCII keys.
    static void type(QLineEdit *field, const QString &text)
    {
        field->clear();
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            QTest::keyClicks(field, text);
        else
            field->insert(text);
    }

    static void click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton); }

    // The content of the form's sheet once it has slid fully in, or null.
    template<class Content>
    static Content *sheetContent(ProductFormPage *page)
    {
        Content *content = nullptr;
        waitUntil([&] {
            BottomSheet *sheet = page->openSheet();
            content = sheet ? qobject_cast<Content *>(sheet->content()) : nullptr;
            return content != nullptr && sheet->progress() >= 1.0;
        });
        return content;
    }

    static void selectMode(ProductFormPage *page, const char *key)
    {
        const int index = page->saleModeBox()->findData(QString::fromLatin1(key));
        page->saleModeBox()->setCurrentIndex(index);
        Q_EMIT page->saleModeBox()->activated(index);
    }

    // `code` and Enter as a keyboard-wedge scanner sends them to `window`: keys `gapMs` apart on
    // `clock`, which the test has made the program's clock.
    static void wedgeScan(QWidget *window, ManualClock &clock, const QString &code, int gapMs = 8)
    {
        const auto send = [&](QKeyEvent &key) {
            clock.advanceMs(gapMs);
            QApplication::sendEvent(window->windowHandle(), &key);
        };
        for (const QChar c : code) {
            QKeyEvent press(QEvent::KeyPress, c.unicode(), Qt::NoModifier, QString(c));
            send(press);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        send(enter);
        processEvents();
    }

    Json rowNamed(const QString &name)
    {
        const Rows rows = gateway.rawQuery(QStringLiteral("SELECT * FROM products WHERE name = ?"),
                                           { Json(name) });
        return rows.empty() ? Json() : rows.front();
    }

    QString shownNotice() const
    {
        return window && window->shown() ? window->shown()->text : QString();
    }

    // A small PNG at `path`.
    static void writePicture(const QString &path, QColor colour = Qt::red)
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(path, "PNG"));
    }

    std::shared_ptr<InMemoryPreferences> prefs = std::make_shared<InMemoryPreferences>();
    ScopedPreferences scopedPrefs { prefs };
    ScopedKorvaneHome m_home;
    std::unique_ptr<Container> box;
    std::unique_ptr<AppNotificationHost> window;
};

} // namespace korvane::test
