/*
 * Drives the catalogue import wizard through its own buttons, from choosing or downloading a file
 * to the imported rows in the database. The base fixture signs in an owner, swaps in a SQLite
 * product repository and hands the wizard a file picker with a prepared answer. The cloud fixture
 * adds a loopback server process, shared by its tests, which serves the ready catalogue and can be
 * told to fail or to send slowly. Tests follow the wizard by its current step, its busy flag and
 * its error text, and wait on these because analysis, import and download run in the background.
 */
#include "presentation/pages/settings/catalog_import_wizard_page.h"

#include "infrastructure/catalog_transfer/catalog_fixtures.h"
#include "infrastructure/network/api_client.h"
#include "platform/shell/recording_file_picker.h"
#include "presentation/pages/products/product_page_fixture.h"
#include "presentation/widgets/full_screen_settings_page.h"
#include "providers/app/network_providers.h"
#include "providers/catalog/product_filter_providers.h"
#include "support/cloud_owner_sign_in.h"
#include "support/test_zip.h"
#include "support/widget_screenshot.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

namespace korvane {
namespace {

using test::awaitTask;
using test::CloudDoubleProcess;
using test::signUpOwner;
using test::waitUntil;
using test::writeTestZip;
using Step = CatalogImportWizardPage::Step;

class CatalogImportWizardTest : public test::ProductPageTest
{
protected:
    // The sign-in with its repository override comes first, because the wizard is built on the
    // container. The picker must be set before the pick area is clicked, as it supplies the path
    // in place of a real file dialog.
    void open(const QString &path)
    {
        signIn(user(UserRole::owner),
               { productRepositoryProvider.overrideWithValue(std::make_shared<SqliteProductRepository>(
                       std::make_shared<DbGatewayImpl>(database))) });
        picker = std::make_shared<RecordingFilePicker>();
        picker->answer(path);
        // With false the user chooses a local file; the cloud tests pass true, which makes the
        // wizard download the catalogue itself.
        wizard = new CatalogImportWizardPage(*box, false);
        wizard->setFilePicker(picker);
        mount(wizard, QSize(1366, 800));
    }

    // The file is closed when the local QFile goes out of scope, so its bytes are on disk before
    // the caller uses the path.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Takes the wizard from the file step to the end of the analysis, whether it worked or not. A
    // failed ASSERT here leaves only this helper, so callers check the step themselves.
    void pickAndAnalyse()
    {
        click(wizard->pickArea());
        ASSERT_TRUE(waitUntil([&] { return wizard->analyseButton()->isEnabled(); }));
        click(wizard->analyseButton());
        // The wait relies on the click having moved the wizard to the analysing step already,
        // since any other step ends it at once.
        ASSERT_TRUE(waitUntil([&] { return wizard->currentStep() != Step::analysing || !wizard->isBusy(); },
                              60000));
    }

    // Holds the files the tests write; the directory is removed together with the fixture.
    QTemporaryDir files;
    std::shared_ptr<RecordingFilePicker> picker;
    // A plain pointer to a widget that lives in the mounted window. It must not be used after that
    // window is reset.
    CatalogImportWizardPage *wizard = nullptr;
};

// A shop brings in a workbook written by the program: the preview counts what the file holds,
// the chosen options decide what lands, and the products screen's filter is cleared so the
// whole new catalogue shows.
TEST_F(CatalogImportWizardTest, PreviewsChoosesAndImportsAWorkbook)
{
    // Stored beforehand with price 10 and stock 5, so the import finds one match for its first row
    // and has something to merge with.
    addProduct({ .id = "8690001", .name = "Eski Çay", .category = "Gıda", .price = 10.0, .quantity = 5 });
    // Five data rows give three products: 8690004 has no name and is dropped, and the price
    // "1,234.56" of 8690005 cannot be read. The text "12,5" is accepted as 12.5. The rows that
    // remain use two categories.
    const QString path = writeFile(QStringLiteral("katalog.xlsx"),
                                   test::catalogWorkbook({
                                           { "Barkod", "Urun Adi", "Kategori", "Fiyat", "Stok" },
                                           { "8690001", "Çay", "Gıda", "12,5", 3.0 },
                                           { "8690002", "Kahve", "İçecek", 40.0, 1.0 },
                                           { "8690003", "Su", "İçecek", 5.0, 9.0 },
                                           { "8690004", {}, "Gıda", 5.0, 9.0 },
                                           { "8690005", "Şeker", "Gıda", "1,234.56", 2.0 },
                                   }));
    open(path);
    // Puts a filter in place that the import has to clear; without it the empty query checked at
    // the end would prove nothing.
    box->read(productSearchQueryProvider)->setState(QStringLiteral("eski"));
    EXPECT_FALSE(wizard->analyseButton()->isEnabled()) << "nothing picked yet";

    pickAndAnalyse();
    ASSERT_EQ(wizard->currentStep(), Step::preview) << wizard->shownError().toStdString();
    EXPECT_EQ(wizard->tilesLabel()->text(),
              "Toplam Ürün: 3 adet    Paketli Görsel: 0 adet    Kategoriler: 2 adet")
            << "the row without a name is dropped";
    EXPECT_EQ(wizard->sheetNoticeLabel()->text(), QStringLiteral("\"Sayfa1\" sayfası okundu."));
    // Only the unreadable price is reported here, not the row without a name. The row number
    // counts the heading line, so the fifth data row is row 6 of the sheet.
    EXPECT_TRUE(wizard->refusedRowsLabel()->isVisible());
    EXPECT_TRUE(wizard->refusedRowsLabel()->text().startsWith(
            QStringLiteral("1 satır içe aktarılmayacak:\nSatır 6: Fiyat \"1,234.56\" okunamadı: ")))
            << wizard->refusedRowsLabel()->text().toStdString();
    test::grabToPng(wizard->window(), QSize(1366, 800), QStringLiteral("catalogue2_wizard_preview"));

    // Only new products, with matched stock added: the sub-options hide with "update" off.
    click(wizard->mergeChoice());
    wizard->option(QStringLiteral("Mevcut Ürünleri Güncelle"))->setChecked(false);
    EXPECT_FALSE(wizard->option(QStringLiteral("Fiyatları Güncelle"))->isVisible());
    // Switched on again before the import, because the price check further down needs the matched
    // product to be updated.
    wizard->option(QStringLiteral("Mevcut Ürünleri Güncelle"))->setChecked(true);
    EXPECT_TRUE(wizard->option(QStringLiteral("Fiyatları Güncelle"))->isVisible());

    click(wizard->importButton());
    ASSERT_TRUE(waitUntil([&] { return !wizard->isBusy(); }, 60000));
    ASSERT_EQ(wizard->currentStep(), Step::result) << wizard->shownError().toStdString();
    // Three products landed: one matched and updated, two new.
    EXPECT_TRUE(wizard->resultLabel()->text().contains(QStringLiteral("3 adet")));
    test::grabToPng(wizard->window(), QSize(1366, 800), QStringLiteral("catalogue2_wizard_result"));

    // The matched row takes the file's price and the sum of both stocks, 5 + 3 = 8.
    const Json updated = productRow(QStringLiteral("8690001"));
    EXPECT_EQ(updated["price"], 12.5);
    EXPECT_EQ(updated["quantity"], 8) << "merge adds the file's stock to the stored one";
    EXPECT_EQ(updated["name"], "Eski Çay") << "a matched product keeps its name";
    EXPECT_EQ(productRow(QStringLiteral("8690003"))["category"], "İçecek");
    // Neither the nameless row nor the refused one may leave a product behind.
    EXPECT_TRUE(productRow(QStringLiteral("8690004")).is_null());
    EXPECT_TRUE(productRow(QStringLiteral("8690005")).is_null()) << "a refused row is not imported";
    EXPECT_EQ(box->read(productSearchQueryProvider)->state(), QString());

    // The spy has to be listening before the click, or the signal would be missed.
    QSignalSpy closed(wizard, &CatalogImportWizardPage::closeRequested);
    click(wizard->finishButton());
    EXPECT_EQ(closed.count(), 1);
}

// A file that is no catalogue stops the analysis with the stage it reached; trying again shows
// the file step with the file still chosen, and a narrow window shows the step as one line.
TEST_F(CatalogImportWizardTest, AFailedAnalysisSaysWhereItStopped)
{
    open(writeFile(QStringLiteral("bozuk.zip"), QByteArray("this is not an archive")));
    pickAndAnalyse();
    // A failed analysis returns to the file step and does not stay on the analysing one.
    EXPECT_EQ(wizard->currentStep(), Step::chooseFile);
    const QString error = wizard->shownError();
    EXPECT_TRUE(error.startsWith(QStringLiteral("İşlem “"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("” aşamasında durdu.\n\n"))) << error.toStdString();
    EXPECT_TRUE(wizard->retryButton()->isVisible());

    // The one-line step label belongs to widths below 600: it shows at 599 and is gone at 600.
    window->resize(599, 800);
    test::grabToPng(wizard->window(), QSize(599, 800), QStringLiteral("catalogue2_wizard_error_599"));
    EXPECT_TRUE(wizard->narrowStepLabel()->isVisible());
    EXPECT_EQ(wizard->narrowStepLabel()->text(), "Adım 1/5 · Dosya Seç");
    // Taking the picture also brings the window to the given size, and the check below depends on
    // that.
    test::grabToPng(wizard->window(), QSize(600, 800), QStringLiteral("catalogue2_wizard_error_600"));
    EXPECT_FALSE(wizard->narrowStepLabel()->isVisible());

    click(wizard->retryButton());
    EXPECT_TRUE(wizard->shownError().isEmpty());
    EXPECT_TRUE(wizard->analyseButton()->isVisible());
    EXPECT_TRUE(wizard->analyseButton()->isEnabled()) << "the file stays chosen";
}

// The wizard opened for the ready catalogue, against the loopback cloud that serves it.
class CloudCatalogWizardTest : public CatalogImportWizardTest
{
protected:
    // Starting the server process and signing up an owner happen once for the suite, and each test
    // reuses both.
    static void SetUpTestSuite()
    {
        cloud = new CloudDoubleProcess;
        ASSERT_TRUE(cloud->isRunning()) << cloud->errorString().toStdString();
        token = new QString(signUpOwner(*cloud, "hazir@example.com", "Gizli-Parola-1", "Hazır Market",
                                        "3333333333"));
    }
    // Runs after the suite's last test. The pointers are cleared so that nothing keeps an address
    // that was freed.
    static void TearDownTestSuite()
    {
        delete token;
        delete cloud;
        token = nullptr;
        cloud = nullptr;
    }

    // Sends a command to the server's control routes. These hang off the origin and not off the
    // base URL used for the API, and the call uses a fresh client without the owner's token.
    Json call(const char *name, const Json &args)
    {
        ApiClient control(cloud->origin());
        return awaitTask(control.post(QStringLiteral("/__control/") + QString::fromLatin1(name), args),
                         30000)
                .json();
    }

    // Counts the requests the server noted for the download path, so an attempt that was answered
    // with an error counts as well.
    int downloadsAsked()
    {
        return int(call("received", Json { { "path", "/api/v1/catalogs/ready/download" } })["requests"].size());
    }

    // The reset comes first, so that requests and faults of an earlier test do not carry over into
    // the counts. The client gets the owner's token before it replaces the container's own, which
    // the wizard then downloads with.
    void openFromCloud(const QString &served)
    {
        call("reset", Json::object());
        call("catalogs/ready", Json { { "file", served } });
        auto client = std::make_shared<ApiClient>(cloud->baseUrl());
        client->setAppVersion(QStringLiteral("1.0.0"));
        client->setJwtToken(*token);
        signIn(user(UserRole::owner),
               { productRepositoryProvider.overrideWithValue(std::make_shared<SqliteProductRepository>(
                         std::make_shared<DbGatewayImpl>(database))),
                 apiClientProvider.overrideWithValue(client) });
    }

    // Kept apart from openFromCloud because the wizard starts downloading by itself. A test can
    // script the server's answers between the two calls.
    void mountWizard()
    {
        wizard = new CatalogImportWizardPage(*box, true);
        mount(wizard, QSize(1366, 768));
    }

    // Static because the suite's setup and teardown run without a test object.
    static inline CloudDoubleProcess *cloud = nullptr;
    static inline QString *token = nullptr;
};

// Opened for the ready catalogue the wizard downloads it by itself; a refused download offers a
// new try, the downloaded file goes through analysis and import as a local one would (its short
// codes read as ready-catalogue barcodes), and leaving the wizard deletes it.
TEST_F(CloudCatalogWizardTest, DownloadsAnalysesImportsAndDeletesTheFileOnLeaving)
{
    // The served archive holds one workbook with two products. The first has a code of seven
    // digits, which matters for the barcode check after the import.
    const QString served = files.filePath(QStringLiteral("hazir.zip"));
    writeTestZip(served, { { "market_data_catalog.xlsx",
                             test::catalogWorkbook({ { "Barkod", "Urun Adi", "Kategori", "Fiyat", "Stok" },
                                                     { "1234567", "Simit", "Fırın", 10.0, 4.0 },
                                                     { "8690002", "Ayran", "İçecek", 15.0, 2.0 } }) } });
    openFromCloud(served);
    // Must be scripted before the wizard is mounted, as the first download follows at once. The
    // answer serves for one request only: the retry below gets the file.
    call("script", Json { { "path", "/api/v1/catalogs/ready/download" }, { "status", 503 },
                          { "body", Json { { "message", "bakım" } } } });
    mountWizard();
    ASSERT_TRUE(waitUntil([&] { return !wizard->shownError().isEmpty(); }, 60000));
    EXPECT_EQ(wizard->shownError(), "Katalog indirilemedi (503).");
    EXPECT_EQ(wizard->currentStep(), Step::chooseFile);

    // The next try drips, so the download view can be seen with a fraction.
    call("catalogs/fault", Json { { "drip_bytes", 256 }, { "drip_interval_ms", 150 } });
    // At 256 bytes every 150 ms, a file of 2560 bytes would take about 1.5 seconds, which leaves
    // time to catch the view half way.
    click(wizard->retryButton());
    EXPECT_TRUE(wizard->isDownloading()) << "the retry downloads again";
    ASSERT_TRUE(waitUntil([&] {
        return wizard->downloadStatusLabel()->text().endsWith(QStringLiteral(" indirildi"));
    }, 60000));
    test::grabToPng(wizard->window(), QSize(1366, 768), QStringLiteral("catalogue3_wizard_download_1366"));
    test::grabToPng(wizard->window(), QSize(800, 600), QStringLiteral("catalogue3_wizard_download_800"));
    // The last picture left the window at 800 × 600, so the full size is restored before the test
    // goes on.
    window->resize(1366, 768);

    // Nothing is clicked here: analysis follows the download by itself. An error also ends the
    // wait, so a failure is reported straight away with its text and not after two minutes.
    ASSERT_TRUE(waitUntil([&] { return wizard->currentStep() == Step::preview || !wizard->shownError().isEmpty(); },
                          120000));
    ASSERT_EQ(wizard->currentStep(), Step::preview) << wizard->shownError().toStdString();
    // Kept in a local variable, since the path is needed again after the wizard has closed.
    const QString downloaded = wizard->downloadedFilePath();
    EXPECT_TRUE(QFileInfo(downloaded).fileName().startsWith(QStringLiteral("korvane-hazir-katalog-")));
    EXPECT_EQ(QFileInfo(downloaded).absolutePath(), QDir(QDir::tempPath()).absolutePath());
    EXPECT_TRUE(QFile::exists(downloaded));
    // The user sees a friendly file name on the first line, not the name of the temporary copy on
    // disk.
    EXPECT_TRUE(wizard->pickArea()->text().startsWith(QStringLiteral("Korvane-Hazir-Katalog.zip\n")));

    click(wizard->importButton());
    ASSERT_TRUE(waitUntil([&] { return !wizard->isBusy(); }, 60000));
    ASSERT_EQ(wizard->currentStep(), Step::result) << wizard->shownError().toStdString();
    // The seven digits 1234567 are filled up to eight with a leading zero, and the product is
    // stored under 01234567 only.
    EXPECT_EQ(productRow(QStringLiteral("01234567"))["name"], "Simit") << "a ready-catalogue code";
    EXPECT_TRUE(productRow(QStringLiteral("1234567")).is_null());

    QSignalSpy closed(wizard, &CatalogImportWizardPage::closeRequested);
    click(wizard->finishButton());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(QFile::exists(downloaded)) << "the downloaded catalogue goes with the wizard";
    // The refused attempt and the retry make two requests.
    EXPECT_EQ(downloadsAsked(), 2);
}

// A downloaded file that turns out to be no catalogue: trying again goes back to the file step
// with that file still chosen, without downloading it again; the file goes with the screen.
TEST_F(CloudCatalogWizardTest, AFailedAnalysisKeepsTheDownloadedFile)
{
    // The server hands this file out without complaint, so the download succeeds and it is the
    // analysis that fails.
    const QString served = writeFile(QStringLiteral("bozuk.zip"), QByteArray("this is not an archive"));
    openFromCloud(served);
    mountWizard();
    // No click is needed to get here: the download and the analysis start by themselves, and the
    // error is the first thing to wait for.
    ASSERT_TRUE(waitUntil([&] { return !wizard->shownError().isEmpty(); }, 60000));
    EXPECT_TRUE(wizard->shownError().contains(QStringLiteral("” aşamasında durdu.")))
            << wizard->shownError().toStdString();
    const QString downloaded = wizard->downloadedFilePath();
    EXPECT_TRUE(QFile::exists(downloaded));

    // The button does different work depending on what failed. After a refused download it
    // downloads again; here the file is already present, so it only returns to the file step.
    click(wizard->retryButton());
    EXPECT_FALSE(wizard->isDownloading());
    EXPECT_EQ(wizard->currentStep(), Step::chooseFile);
    EXPECT_TRUE(wizard->pickArea()->text().startsWith(QStringLiteral("Korvane-Hazir-Katalog.zip\n")));
    EXPECT_TRUE(wizard->analyseButton()->isEnabled());
    // Still one request after the retry, which shows that the copy on disk was used again.
    EXPECT_EQ(downloadsAsked(), 1);

    // This destroys the wizard too, so from here on only the saved path may be used. Events are
    // processed next to let any deferred clean-up run before the file is looked for.
    window.reset(); // the screen goes away with its window
    test::processEvents();
    EXPECT_FALSE(QFile::exists(downloaded));
}

TEST(CatalogImportWizardClock, ElapsedLabel)
{
    // Below a minute only seconds are shown. From 60 on, minutes come first and the seconds are
    // filled to two digits: 725 = 12 × 60 + 5 gives "12 dk 05 sn".
    const std::pair<qint64, const char *> cases[]
            = { { 0, "0 sn" }, { 59, "59 sn" }, { 60, "1 dk 00 sn" }, { 65, "1 dk 05 sn" },
                { 725, "12 dk 05 sn" } };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(CatalogImportWizardPage::elapsedLabel(seconds), text) << seconds;
}

} // namespace
} // namespace korvane
