/*
 * Clicks through the data transfer page inside a notification host and checks what comes of it: a
 * router location, an overlay, a shared file or a notice. The fixture holds one router and one
 * recording sharer, and passes them in as overrides and through the static file saver, so a test
 * reads the outcome from its own members. A test calls open() first, because the helpers that look
 * at widgets need the window and page made there. Two tests give the export dialog a coroutine of
 * their own; the last runs the page's real export and reads the archive back.
 */
#include "config/app_routes.h"
#include "infrastructure/support/file_saver_helper.h"
#include "platform/errors/app_error.h"
#include "platform/router/router.h"
#include "platform/shell/recording_file_sharer.h"
#include "presentation/pages/admin/admin_page_fixture.h"
#include "presentation/pages/settings/backup_manage_page.h"
#include "presentation/pages/settings/contact_import_page.h"
#include "presentation/pages/settings/data_transfer_page.h"
#include "presentation/pages/settings/export_progress_dialog.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/full_screen_settings_page.h"
#include "presentation/widgets/host_overlay.h"
#include "presentation/widgets/permission_denied_dialog.h"
#include "providers/app/router_providers.h"
#include "providers/catalog/dataset_import_controller.h"
#include "providers/reports/report_providers.h"
#include "support/widget_screenshot.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// The data transfer screen in the window, over a real legacy database, with a router that knows
// the places its rows lead to and a recording share step behind the file saver.
class DataTransferPageTest : public AdminPageTest
{
protected:
    // The environment variable and the overrides are set before the base set-up runs, so whatever
    // it builds finds them in place. The file saver is swapped afterwards.
    void SetUp() override
    {
        qputenv("KORVANE_HOME", m_home.path().toUtf8());
        QDir().mkpath(QDir(screenshotDir()).filePath(QStringLiteral("transfer")));
        std::vector<Route> routes;
        for (const QString &path : { AppRoutes::home, AppRoutes::dataTransfer,
                                     AppRoutes::catalogImport })
            routes.push_back({ .path = path, .name = path });
        // The router starts at home and the transfer page is pushed on top, so a screen opened
        // from a row can be popped back to the transfer location.
        router = std::make_shared<Router>(std::move(routes), nullptr, AppRoutes::home);
        router->push(AppRoutes::dataTransfer);
        extraOverrides.push_back(routerProvider.overrideWithValue(router));
        extraOverrides.push_back(fileSharerProvider.overrideWithValue(sharer));
        AdminPageTest::SetUp();
        // The saver is held statically and outlives the test, so the earlier one is kept here and
        // put back in TearDown. Without that, later tests would go on saving through this
        // fixture's sharer.
        m_previousSaver = FileSaverHelper::impl();
        FileSaverHelper::setImpl(std::make_shared<FileSaverImpl>(sharer));
    }

    void TearDown() override
    {
        // The window goes first, while the replaced saver and the base fixture are still there for
        // its page. The event pass then lets work queued by the destruction finish before either
        // is taken away.
        window.reset();
        processEvents();
        FileSaverHelper::setImpl(m_previousSaver);
        AdminPageTest::TearDown();
        qunsetenv("KORVANE_HOME");
    }

    // Signs in before the page is built, so the page sees the right user from its constructor on.
    // Calling it again drops the earlier window first, which lets one test look at several modes
    // or users in turn.
    DataTransferPage *open(DataManagementMode mode, const std::optional<AuthUser> &who,
                           QSize size = QSize(1366, 768))
    {
        window.reset();
        signIn(who);
        page = new DataTransferPage(*box, mode);
        window = std::make_unique<AppNotificationHost>(page);
        window->resize(size);
        window->show();
        processEvents();
        return page;
    }

    void tap(QWidget *widget)
    {
        // A null widget, such as a row that was not found, fails the test here instead of crashing
        // in the click. The assertion returns from this helper only, so the calling test carries
        // on after it.
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        processEvents();
    }

    // The open (not closing) widget of kind T over the window, or null.
    template<class T>
    T *shown() const
    {
        // An overlay that is closing can still be in the widget tree and visible, so visibility
        // alone would report it as open. A widget outside any overlay is judged by visibility
        // only.
        for (T *w : window->findChildren<T *>()) {
            const HostOverlay *o = HostOverlay::containing(w);
            if (w->isVisible() && !(o && o->isFinishing()))
                return w;
        }
        return nullptr;
    }

    // Looks up a fixed list of titles one by one, so the answer comes in the order of this list
    // and not in the order on screen. A row with a title that is not listed here goes unnoticed.
    QStringList rowTitles() const
    {
        QStringList titles;
        for (const QString &t : { QStringLiteral("Buluttan Hazır Katalog İçe Aktar"),
                                  QStringLiteral("Ürün Kataloğu İçe Aktar (.zip / .xlsx)"),
                                  QStringLiteral("Rehberden Müşteri Aktar"),
                                  QStringLiteral("Ürün Kataloğu Dışarı Aktar (.zip)"),
                                  QStringLiteral("Yedekleme ve Geri Yükleme") }) {
            if (page->row(t))
                titles << t;
        }
        return titles;
    }

    // Hidden labels are left out, so a text missing from the result may still exist in the page
    // without being shown.
    QStringList labels() const
    {
        QStringList texts;
        for (QLabel *l : page->findChildren<QLabel *>())
            if (l->isVisible() && !l->text().isEmpty())
                texts << l->text();
        return texts;
    }

    // Every notice shown so far, oldest first (the fixture's host is the mounted one).
    QStringList notices()
    {
        // Reading moves the host on from each notice to the next until none is shown. The call
        // therefore uses the notices up, and a second call returns only those that arrived since.
        QStringList seen;
        AppNotificationHost *host = AppNotificationHost::mounted();
        while (host && host->shown()) {
            seen << host->shown()->text;
            host->showNext();
        }
        return seen;
    }

    std::shared_ptr<Router> router;
    // Made with the fixture object, so it already exists when SetUp gives the same instance to
    // both the provider override and the file saver.
    std::shared_ptr<RecordingFileSharer> sharer = std::make_shared<RecordingFileSharer>();
    std::unique_ptr<AppNotificationHost> window;
    // Does not own the page. It turns null when the page is deleted, so it cannot dangle after the
    // window is reset.
    QPointer<DataTransferPage> page;

private:
    // Serves as KORVANE_HOME for one test and is deleted with the fixture, so files written under
    // it do not reach the next test.
    QTemporaryDir m_home;
    std::shared_ptr<FileSaverImpl> m_previousSaver;
};

// Each mode is checked both ways: its own rows and headings are there, and the heading of the
// other mode is not.
TEST_F(DataTransferPageTest, EachModeShowsOnlyItsOwnSections)
{
    const AuthUser owner = user(QStringLiteral("u-1"), QStringLiteral("Ayşe"), UserRole::owner);
    open(DataManagementMode::transfer, owner);
    EXPECT_EQ(rowTitles(),
              (QStringList { "Buluttan Hazır Katalog İçe Aktar",
                             "Ürün Kataloğu İçe Aktar (.zip / .xlsx)", "Rehberden Müşteri Aktar",
                             "Ürün Kataloğu Dışarı Aktar (.zip)" }));
    QStringList texts = labels();
    for (const char *t : { "Veri Aktarımı",
                           "Ürün ve müşteri verilerini kontrollü biçimde içeri veya dışarı aktarın.",
                           "İÇE AKTARMA SEÇENEKLERİ", "DIŞARI AKTARMA & YEDEKLEME",
                           "15.173 ürün ve görsellerden oluşan hazır kataloğu VPS üzerinden indirir.",
                           "Cihazdaki kişileri müşteri olarak içeri yükler." })
        EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
    EXPECT_FALSE(texts.contains(QStringLiteral("YEDEKLEME VE GERİ YÜKLEME")));
    // No reset of any kind is offered here.
    for (const QString &t : texts)
        EXPECT_FALSE(t.contains(QStringLiteral("Sıfırla"))) << t.toStdString();
    grabToPng(window.get(), window->size(), QStringLiteral("transfer/transfer_1366"));
    // The same page is resized instead of reopened, so the second picture shows how a live layout
    // adapts to a small window.
    window->resize(800, 600);
    processEvents();
    grabToPng(window.get(), window->size(), QStringLiteral("transfer/transfer_800"));

    // Replaces the window and the page, so the texts have to be collected again; the list read
    // above belongs to the earlier mode.
    open(DataManagementMode::backup, owner);
    EXPECT_EQ(rowTitles(), QStringList { "Yedekleme ve Geri Yükleme" });
    texts = labels();
    EXPECT_TRUE(texts.contains(QStringLiteral("YEDEKLEME VE GERİ YÜKLEME")));
    EXPECT_TRUE(texts.contains(QStringLiteral("İşletme verilerinizin yedeğini oluşturun ve "
                                              "gerektiğinde geri yükleyin.")));
    EXPECT_FALSE(texts.contains(QStringLiteral("İÇE AKTARMA SEÇENEKLERİ")));
    grabToPng(window.get(), window->size(), QStringLiteral("transfer/backup_1366"));
    window->resize(800, 600);
    processEvents();
    grabToPng(window.get(), window->size(), QStringLiteral("transfer/backup_800"));
}

// The page sits directly in the window and is not swapped by the router, so a tap on a route row
// only changes the recorded location and the next row can be tapped right after a pop. The
// contacts row opens an overlay instead.
TEST_F(DataTransferPageTest, RowsLeadToTheirScreens)
{
    open(DataManagementMode::transfer,
         user(QStringLiteral("u-1"), QStringLiteral("Ayşe"), UserRole::owner));
    // Both import rows lead to the same route; only the source=cloud query tells them apart.
    tap(page->row(QStringLiteral("Buluttan Hazır Katalog İçe Aktar")));
    EXPECT_EQ(router->current().state.location,
              QString(AppRoutes::catalogImport + QStringLiteral("?source=cloud")));
    router->pop();
    tap(page->row(QStringLiteral("Ürün Kataloğu İçe Aktar (.zip / .xlsx)")));
    EXPECT_EQ(router->current().state.location, AppRoutes::catalogImport);
    router->pop();
    EXPECT_EQ(router->current().state.location, AppRoutes::dataTransfer);

    tap(page->row(QStringLiteral("Rehberden Müşteri Aktar")));
    ContactImportPage *contacts = nullptr;
    // The lambda stores the pointer it finds as well as testing it, so contacts is set once the
    // wait succeeds.
    ASSERT_TRUE(waitUntil([&] { return (contacts = shown<ContactImportPage>()); }));
    grabToPng(window.get(), window->size(), QStringLiteral("transfer/contacts_pick_1366"));
    window->resize(800, 600);
    processEvents();
    grabToPng(window.get(), window->size(), QStringLiteral("transfer/contacts_pick_800"));
    tap(contacts->findChild<FullScreenSettingsPage *>()->closeButton());
    // shown() skips overlays that are closing, so this wait can end before the closing animation
    // does.
    EXPECT_TRUE(waitUntil([&] { return !shown<ContactImportPage>(); }));
}

// The manager holds the settings:database permission and is still refused, while the admin gets in
// without any extra permission: the role decides, not the permission.
TEST_F(DataTransferPageTest, OnlyAdministratorsReachTheBackupScreen)
{
    open(DataManagementMode::backup,
         user(QStringLiteral("u-2"), QStringLiteral("Mehmet"), UserRole::manager,
              { QStringLiteral("settings:database") }));
    tap(page->row(QStringLiteral("Yedekleme ve Geri Yükleme")));
    ASSERT_TRUE(waitUntil([&] { return shown<PermissionDeniedDialog>() != nullptr; }));
    // Checked once the denial is up, so the backup screen is known not to have opened beside it.
    EXPECT_FALSE(shown<BackupManagePage>());
    grabToPng(window.get(), window->size(), QStringLiteral("transfer/backup_denied_1366"));

    open(DataManagementMode::backup,
         user(QStringLiteral("u-3"), QStringLiteral("Zeynep"), UserRole::admin));
    tap(page->row(QStringLiteral("Yedekleme ve Geri Yükleme")));
    ASSERT_TRUE(waitUntil([&] { return shown<BackupManagePage>() != nullptr; }));
    EXPECT_FALSE(shown<PermissionDeniedDialog>());
}

// The cases sit on the edges between phases: 0.1 still belongs to the Excel step, 0.85 starts the
// compressing step and 0.95 the finishing step. 0.845 shows that the percentage is rounded and not
// cut, since 84.5 reads as %85 while the archiving text still applies.
TEST_F(DataTransferPageTest, ExportStatusFollowsTheReportedFraction)
{
    const struct
    {
        double progress;
        const char *status;
    } cases[] = {
        { 0.0, "Katalog Excel dosyası oluşturuluyor..." },
        { 0.1, "Katalog Excel dosyası oluşturuluyor..." },
        { 0.15, "Görseller arşivleniyor... (%15)" },
        { 0.5, "Görseller arşivleniyor... (%50)" },
        { 0.845, "Görseller arşivleniyor... (%85)" },
        { 0.85, "Arşiv sıkıştırılıyor..." },
        { 0.9, "Arşiv sıkıştırılıyor..." },
        { 0.95, "Tamamlanıyor..." },
        { 0.97, "Tamamlanıyor..." },
        { 1.0, "Tamamlanıyor..." },
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExportProgressDialog::statusFor(c.progress), QString::fromUtf8(c.status))
                << c.progress;
}

// What a fake export saw of the dialog at each report, and how often it ran.
struct ExportTrace
{
    // Guarded because the dialog may delete itself when the export ends; the test then reads null
    // instead of a dangling pointer.
    QPointer<ExportProgressDialog> dialog;
    QStringList statuses;
    QStringList titles;
    int runs = 0;
};

// Follows a successful export from the first text to the notice, with a small fake archive in
// place of a real one.
TEST_F(DataTransferPageTest, TheExportRunsOnceAndSharesTheArchive)
{
    open(DataManagementMode::transfer,
         user(QStringLiteral("u-1"), QStringLiteral("Ayşe"), UserRole::owner));
    // Shared between the test and the coroutine lambda, which captures its own copy, so the trace
    // lives as long as either needs it.
    const auto trace = std::make_shared<ExportTrace>();
    HostOverlay *overlay = ExportProgressDialog::open(
            page, *box, [trace](QString path, std::function<void(double)> progress) -> QCoro::Task<> {
                ++trace->runs;
                // One fraction for each phase of statusFor: 0.1 Excel, 0.5 archiving, 0.9
                // compressing and 0.97 finishing.
                for (double p : { 0.1, 0.5, 0.9, 0.97 }) {
                    progress(p);
                    // Read straight after the report with no event pass between, so the dialog has
                    // to update its text within the progress call itself.
                    trace->statuses << trace->dialog->status();
                    trace->titles << trace->dialog->title();
                }
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                file.write("PK-zip-bytes");
                co_return;
            });
    // The coroutine uses this pointer, so it must be set before the export begins. That holds
    // because open() returns with the export not yet started, which hasStarted() confirms below.
    trace->dialog = overlay->findChild<ExportProgressDialog *>();
    ASSERT_TRUE(trace->dialog);
    EXPECT_EQ(trace->dialog->status(), QStringLiteral("Veritabanı okunuyor..."));
    EXPECT_FALSE(trace->dialog->hasStarted());
    grabToPng(window.get(), window->size(), QStringLiteral("transfer/export_running_1366"));
    // Shown again before it started: still one export.
    trace->dialog->hide();
    trace->dialog->show();
    // The share is the last step that can be seen from outside, so one recorded share means the
    // archive was written and handed on.
    ASSERT_TRUE(waitUntil([&] { return sharer->shares().size() == 1; }, 30000));
    EXPECT_EQ(trace->runs, 1);
    EXPECT_EQ(trace->statuses,
              (QStringList { "Katalog Excel dosyası oluşturuluyor...", "Görseller arşivleniyor... (%50)",
                             "Arşiv sıkıştırılıyor...", "Tamamlanıyor..." }));
    EXPECT_EQ(trace->titles.first(), QStringLiteral("Dışarı Aktarılıyor..."));
    const RecordingFileSharer::Share share = sharer->shares().first();
    // The name carries a time stamp, here 2026-12-01 10:00:00, so it matches only when the dialog
    // takes the time from the test's clock.
    EXPECT_EQ(QFileInfo(share.path).fileName(), QStringLiteral("korvane_katalog_20261201_100000.zip"));
    QFile written(share.path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArrayLiteral("PK-zip-bytes"));
    // Either ending counts: the dialog is gone, which leaves the guarded pointer null, or it still
    // exists but is hidden.
    EXPECT_TRUE(waitUntil([&] { return !trace->dialog || !trace->dialog->isVisible(); }));
    EXPECT_EQ(notices(), QStringList { QStringLiteral("Katalog başarıyla dışarı aktarıldı.") });
}

// A failure must not close the dialog by itself, because it is the place where the reason is
// shown; the user closes it with the button.
TEST_F(DataTransferPageTest, AFailedExportStaysOpenWithItsReason)
{
    open(DataManagementMode::transfer,
         user(QStringLiteral("u-1"), QStringLiteral("Ayşe"), UserRole::owner));
    HostOverlay *overlay = ExportProgressDialog::open(
            page, *box, [](QString, std::function<void(double)> progress) -> QCoro::Task<> {
                progress(0.3);
                throw AppError(QStringLiteral("Görsel klasörü okunamadı."));
                // Never reached, but its presence makes the lambda a coroutine. The exception is
                // then kept in the task and comes out where the task is awaited, not at the call.
                co_return;
            });
    auto *dialog = overlay->findChild<ExportProgressDialog *>();
    ASSERT_TRUE(waitUntil([&] { return dialog->error().has_value(); }, 30000));
    EXPECT_EQ(dialog->title(), QStringLiteral("Dışarı Aktarma Başarısız"));
    EXPECT_EQ(*dialog->error(), QStringLiteral("Görsel klasörü okunamadı."));
    auto *close = dialog->findChild<QPushButton *>(QStringLiteral("exportClose"));
    ASSERT_TRUE(close && close->isVisible());
    EXPECT_EQ(close->text(), QStringLiteral("Kapat"));
    grabToPng(window.get(), window->size(), QStringLiteral("transfer/export_failed_1366"));
    window->resize(800, 600);
    processEvents();
    grabToPng(window.get(), window->size(), QStringLiteral("transfer/export_failed_800"));
    // The failure came before any file was written, so nothing may have reached the share step.
    EXPECT_TRUE(sharer->shares().isEmpty());
    tap(close);
    EXPECT_TRUE(waitUntil([&] { return overlay->isFinishing() || !overlay->isVisible(); }));
}

// Goes through the row itself, so the page, the real exporter and the sharer work together, and
// the importer then judges the result.
TEST_F(DataTransferPageTest, TheExportRowSharesTheRealCatalogueArchive)
{
    // The products are inserted before the page opens. Their names hold Turkish capitals, so the
    // round trip also covers the text encoding.
    for (const auto &[id, name] : { std::pair { "8690001", "ÇAY 1 KG" },
                                    std::pair { "8690002", "ŞEKER 5 KG" } }) {
        Json p = Json::object();
        p["id"] = id;
        p["name"] = name;
        p["category"] = "Gıda";
        p["price"] = 182.5;
        p["quantity"] = 3;
        p["created_at"] = "2026-12-01T09:00:00.000";
        p["updated_at"] = "2026-12-01T09:00:00.000";
        gateway.insert(QStringLiteral("products"), p);
    }
    open(DataManagementMode::transfer,
         user(QStringLiteral("u-1"), QStringLiteral("Ayşe"), UserRole::owner));
    tap(page->row(QStringLiteral("Ürün Kataloğu Dışarı Aktar (.zip)")));
    ASSERT_TRUE(waitUntil([&] { return sharer->shares().size() == 1; }, 60000));
    const QString path = sharer->shares().first().path;
    // The shared archive reads back as a catalogue.
    const auto controller = box->read(datasetImportControllerProvider);
    // The progress callback does nothing, as only the parsed result matters here.
    auto analysing = controller->analyzeFile(path, [](double, const QString &) {});
    const ParsedCatalogData parsed = awaitTask(std::move(analysing), 60000);
    QStringList names;
    for (const CatalogRow &row : parsed.rows)
        names << row.barcode + QLatin1Char(' ') + row.name;
    // Sorted so that the comparison does not depend on the order of rows in the archive.
    names.sort();
    EXPECT_EQ(names, (QStringList { "8690001 ÇAY 1 KG", "8690002 ŞEKER 5 KG" }));
    EXPECT_EQ(notices(), QStringList { QStringLiteral("Katalog başarıyla dışarı aktarıldı.") });
}

} // namespace
} // namespace korvane::test
