/*
 * Runs the business information sheet end to end: opened from the settings page, edited, saved to
 * the local settings and sent to a company record at a cloud double. The fixture signs a shop up
 * and logs in first, and the page is then rebuilt with that same logged-in client. Most tests go
 * through openSheet() and save(), then compare the notices, the settings reread from the store and
 * the company reread from the cloud. A save can close the sheet, so a sheet pointer must not be
 * relied on after a successful one. The later tests cover the logo and its copy, the province list
 * that loads separately, and a save that fails.
 */
#include "presentation/pages/settings_page/settings_page_fixture.h"

#include "infrastructure/network/api_client.h"
#include "infrastructure/printing/business_logo_files.h"
#include "support/cloud_double_process.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// A real PNG followed by zero bytes up to exactly size bytes; size must be at least the length of
// the encoded picture.
QByteArray businessSheetPng(qint64 size)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(0x11, 0x87, 0x5D));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

// The sheet opened from the owner's settings page, with the shop signed up at the cloud double
// so that an identity change is sent to its company record.
class BusinessSheetTest : public SettingsPageTest
{
protected:
    // The order matters: the base fixture provides the store and preferences, the shop must be
    // registered before it can log in, and the token must be on the client before company() is
    // called. If the cloud double is not running, the fatal check here keeps the test body from
    // running at all.
    void SetUp() override
    {
        SettingsPageTest::SetUp();
        ASSERT_TRUE(cloud.isRunning()) << cloud.errorString().toStdString();
        Json registration = ownerRegistration("ayse@example.com", "Gizli-Parola-1", "Çınar Market",
                                              "1111111111");
        awaitTask(api->post(QStringLiteral("/auth/register"), registration));
        Json login = Json::object();
        login["email"] = "ayse@example.com";
        login["password"] = "Gizli-Parola-1";
        const Json session = awaitTask(api->post(QStringLiteral("/auth/login"), login)).json();
        api->setJwtToken(session["access_token"].get<QString>());
        baseline();
    }

    // The stored identity every case starts from.
    void baseline()
    {
        Settings s = store().getSettings();
        s.businessName = QStringLiteral("Çınar Market");
        s.ownerName = QStringLiteral("Ayşe Demir");
        s.businessPhone = QStringLiteral("05321112233");
        s.businessEmail = QStringLiteral("info@cinar.example");
        s.businessTaxId = QStringLiteral("1111111111");
        s.businessCity = QStringLiteral("Adana");
        s.businessDistrict = QStringLiteral("Seyhan");
        s.businessAddress = QStringLiteral("Atatürk Cd. 1");
        s.businessLogo.reset();
        store().updateSettings(s);
        // Cleared after the settings are written, so a case does not start with the company
        // already marked as changed.
        prefs->setBool(QStringLiteral("sync_v4_company_dirty"), false);
    }

    // The settings page for the owner against the cloud, and the sheet opened from its row.
    BusinessInfoSheet *openSheet(QSize size = QSize(1366, 768))
    {
        // Hands the page the client that already carries the login token, so the page and
        // company() talk to the cloud as the same shop.
        rebuild({ apiClientProvider.overrideWithValue(api) });
        router->go(AppRoutes::home);
        router->push(AppRoutes::settings);
        open(owner(), size);
        // The pull of the company record at start settles first.
        EXPECT_TRUE(waitUntil(
                [&] { return prefs->containsKey(QStringLiteral("sync_v4_company_version")); },
                5000));
        // The row can be tapped only once the page shows its list.
        EXPECT_TRUE(waitUntil([&] { return page->view() == SettingsPage::View::list; }, 5000));
        tapRow(QStringLiteral("İşletme Bilgileri"));
        BusinessInfoSheet *sheet = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            sheet = overlay<BusinessInfoSheet>();
            return sheet != nullptr;
        }));
        // Drops notices raised while opening, so a later comparison sees just what the case itself
        // caused.
        takeNotices();
        return sheet;
    }

    // Presses "Kaydet" and waits until the save has ended.
    void save(BusinessInfoSheet *sheet)
    {
        // A successful save may delete the sheet while this waits. The guarded pointer turns null
        // then, and either that or a button that is enabled again counts as the end of the save.
        QPointer<BusinessInfoSheet> alive(sheet);
        tap(sheet->saveButton());
        ASSERT_TRUE(waitUntil([&] { return !alive || alive->saveButton()->isEnabled(); }, 10000));
        processEvents();
    }

    // Asks the cloud double afresh on each call, so a check sees what really arrived there and not
    // what the program believes it sent.
    Json company() { return awaitTask(api->get(QStringLiteral("/company"))).json(); }

    // Selecting everything first makes insert() replace the old content, so an empty text clears
    // the field.
    void type(QLineEdit *field, const QString &text)
    {
        // As the platform's input method delivers text (key clicks know only ASCII).
        field->selectAll();
        field->insert(text);
    }

    // A size of 0 stands for a file that is not a picture, whatever its name; a positive size
    // gives a PNG of exactly that many bytes. The file is closed on return and can be picked at
    // once.
    QString picture(const QString &name, qint64 size)
    {
        QFile file(home.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(size > 0 ? businessSheetPng(size) : QByteArray("no picture here"));
        return file.fileName();
    }

    // Must stay declared before the client, whose initializer asks it for its address; members are
    // built in the order of their declaration.
    CloudDoubleProcess cloud;
    std::shared_ptr<ApiClient> api = std::make_shared<ApiClient>(cloud.baseUrl());
};

TEST_F(BusinessSheetTest, SavesItsFieldsOntoTheStoredSettingsAndTheCompany)
{
    const struct
    {
        const char *what;
        // edit works on the open sheet; check receives the settings and the company as reread
        // after the save. What edit expects of the sheet therefore holds before anything is
        // stored.
        std::function<void(BusinessInfoSheet *)> edit;
        std::function<void(const Settings &, const Json &)> check;
    } cases[] = {
        { "name and phone",
          [&](BusinessInfoSheet *s) {
              // The blanks around the name must be gone both in the store and at the cloud.
              type(s->nameField(), QStringLiteral("  Çınar Şarküteri "));
              type(s->phoneField(), QStringLiteral("05559998877"));
          },
          [](const Settings &s, const Json &c) {
              EXPECT_EQ(s.businessName, QStringLiteral("Çınar Şarküteri"));
              EXPECT_EQ(s.businessPhone, QStringLiteral("05559998877"));
              EXPECT_EQ(c["name"], "Çınar Şarküteri");
              EXPECT_EQ(c["phone"], "05559998877");
          } },
        { "a cleared e-mail is removed",
          [&](BusinessInfoSheet *s) { type(s->emailField(), QString()); },
          [](const Settings &s, const Json &) { EXPECT_EQ(s.businessEmail, std::nullopt); } },
        { "an untouched e-mail and tax number stay",
          [&](BusinessInfoSheet *s) { type(s->ownerField(), QStringLiteral("Mehmet Demir")); },
          [](const Settings &s, const Json &c) {
              EXPECT_EQ(s.ownerName, QStringLiteral("Mehmet Demir"));
              EXPECT_EQ(s.businessEmail, QStringLiteral("info@cinar.example"));
              EXPECT_EQ(s.businessTaxId, QStringLiteral("1111111111"));
              EXPECT_EQ(c["owner_name"], "Mehmet Demir");
          } },
        { "another province empties the district",
          [&](BusinessInfoSheet *s) {
              EXPECT_EQ(s->districtBox()->currentText(), QStringLiteral("Seyhan"));
              // As the list reports a choice.
              const int izmir = s->cityBox()->findText(QStringLiteral("İzmir"));
              ASSERT_GE(izmir, 0);
              s->cityBox()->setCurrentIndex(izmir);
              // setCurrentIndex() alone does not emit activated(), which Qt keeps for a choice
              // made by the user, so the signal is sent by hand.
              Q_EMIT s->cityBox()->activated(izmir);
              EXPECT_EQ(s->district(), QString());
              EXPECT_TRUE(s->districtBox()->isVisible());
              EXPECT_EQ(s->districtBox()->count(), 2);
              // The new province's districts are offered but none is chosen for the user: index -1
              // means no selection, and the old "Seyhan" must not linger.
              EXPECT_EQ(s->districtBox()->currentIndex(), -1);
          },
          [](const Settings &s, const Json &c) {
              EXPECT_EQ(s.businessCity, QStringLiteral("İzmir"));
              EXPECT_EQ(s.businessDistrict, QString());
              EXPECT_EQ(c["city"], "İzmir");
          } },
        { "a province without districts hides the district",
          [&](BusinessInfoSheet *s) {
              s->chooseCity(QStringLiteral("Bayburt"));
              EXPECT_FALSE(s->districtBox()->isVisible());
          },
          [](const Settings &s, const Json &) {
              EXPECT_EQ(s.businessCity, QStringLiteral("Bayburt"));
              EXPECT_EQ(s.businessDistrict, QString());
          } },
        { "address and footer are trimmed",
          [&](BusinessInfoSheet *s) {
              // Trimming takes the outer blanks only; the line break inside the address has to
              // survive.
              s->addressField()->setPlainText(QStringLiteral("  İnönü Cd. 5\nKat 2  "));
              s->footerField()->setPlainText(QStringLiteral(" Yine bekleriz! "));
          },
          [](const Settings &s, const Json &) {
              EXPECT_EQ(s.businessAddress, QStringLiteral("İnönü Cd. 5\nKat 2"));
              EXPECT_EQ(s.receiptFooterText, QStringLiteral("Yine bekleriz!"));
          } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one store, so the identity is put back before each of them; otherwise
        // the "untouched" values would depend on the case before.
        baseline();
        BusinessInfoSheet *sheet = openSheet();
        ASSERT_TRUE(sheet);
        QPointer<BusinessInfoSheet> alive(sheet);
        c.edit(sheet);
        save(sheet);
        EXPECT_EQ(takeNotices(), QStringList { "İşletme bilgileri başarıyla güncellendi." });
        // Closing is waited for, as the sheet need not be gone the moment the save ends.
        EXPECT_TRUE(waitUntil([&] { return !overlay<BusinessInfoSheet>(); }));
        const Settings stored = store().getSettings();
        EXPECT_TRUE(stored.updatedAt.has_value());
        c.check(stored, company());
        EXPECT_EQ(page->view(), SettingsPage::View::list);
    }
}

// A name of blanks passes the sheet and is stored empty; the cloud refuses an empty name, and
// the user hears that the change stayed on this workstation, with the service's reason.
TEST_F(BusinessSheetTest, ANameTheCloudRefusesIsKeptHereAndTheRefusalIsTold)
{
    BusinessInfoSheet *sheet = openSheet();
    ASSERT_TRUE(sheet);
    const Json before = company();
    type(sheet->nameField(), QStringLiteral("   "));
    save(sheet);
    EXPECT_EQ(takeNotices(), QStringList { "İşletme bilgileri bu bilgisayarda kaydedildi, ancak "
                                           "sunucu değişikliği kabul etmedi: Şirket adı boş "
                                           "olamaz." });
    // Unlike after an accepted save, the sheet stays open. The two sides now differ on purpose:
    // the store has the empty name while the company keeps its earlier one.
    EXPECT_TRUE(overlay<BusinessInfoSheet>());
    EXPECT_EQ(store().getSettings().businessName, QString());
    EXPECT_EQ(company()["name"], before["name"]);
}

TEST_F(BusinessSheetTest, EmptyRequiredFieldsStopTheSave)
{
    BusinessInfoSheet *sheet = openSheet();
    ASSERT_TRUE(sheet);
    // Taken before the attempt, so that an unchanged version afterwards shows that the company
    // record was not touched.
    const qint64 version = company()["version"].get<qint64>();
    type(sheet->nameField(), QString());
    type(sheet->phoneField(), QString());
    // A valid change typed next to the empty fields: if the save stored the good fields and
    // skipped the bad ones, this address would turn up in the store.
    type(sheet->emailField(), QStringLiteral("yeni@cinar.example"));
    tap(sheet->saveButton());
    EXPECT_EQ(takeNotices(),
              QStringList { "Lütfen zorunlu alanları (İşletme Adı, Yetkili, Telefon) doldurun." });
    EXPECT_EQ(sheet->fieldError(sheet->nameField()), QStringLiteral("Gerekli alan"));
    // The owner's name is still filled from the baseline, so the error must mark the two empty
    // fields and not all the required ones.
    EXPECT_EQ(sheet->fieldError(sheet->ownerField()), QString());
    EXPECT_EQ(sheet->fieldError(sheet->phoneField()), QStringLiteral("Gerekli alan"));
    EXPECT_EQ(overlay<BusinessInfoSheet>(), sheet) << "the sheet stays open";
    EXPECT_EQ(store().getSettings().businessEmail, QStringLiteral("info@cinar.example"));
    EXPECT_EQ(company()["version"].get<qint64>(), version) << "nothing was sent";
    test::grabToPng(window.get(), QSize(800, 600), QStringLiteral("business_sheet_required_800"));

    type(sheet->nameField(), QStringLiteral("Çınar"));
    // Four digits are enough here: the field has to be filled, and its length is not checked.
    type(sheet->phoneField(), QStringLiteral("0532"));
    save(sheet);
    EXPECT_EQ(takeNotices(), QStringList { "İşletme bilgileri başarıyla güncellendi." });
    // The address typed before the refused attempt is still in the sheet and goes out with the
    // second save.
    EXPECT_EQ(store().getSettings().businessEmail, QStringLiteral("yeni@cinar.example"));
}

// A change made elsewhere while the sheet is open is not written back by the sheet's save.
TEST_F(BusinessSheetTest, AChangeMadeMeanwhileSurvivesTheSave)
{
    BusinessInfoSheet *sheet = openSheet();
    ASSERT_TRUE(sheet);
    // The sheet is already open when these values change. If its save wrote back the whole
    // settings it was opened with, the printer, the sound switch and the SMS provider would return
    // to their old values.
    Settings meanwhile = store().getSettings();
    meanwhile.printerName = QStringLiteral("Kasa-2");
    meanwhile.soundNotificationEnabled = true;
    meanwhile.smsProvider = QStringLiteral("NetGSM");
    store().updateSettings(meanwhile);

    type(sheet->phoneField(), QStringLiteral("05550001122"));
    save(sheet);
    const Settings stored = store().getSettings();
    EXPECT_EQ(stored.businessPhone, QStringLiteral("05550001122"));
    EXPECT_EQ(stored.printerName, QStringLiteral("Kasa-2"));
    EXPECT_TRUE(stored.soundNotificationEnabled);
    EXPECT_EQ(stored.smsProvider, QStringLiteral("NetGSM"));
}

TEST_F(BusinessSheetTest, APickedLogoIsCopiedWithinTheLimit)
{
    const struct
    {
        const char *what;
        // No value stands for a picker that was closed without a choice, which must change nothing
        // and raise no notice.
        std::optional<QString> picked;
        QStringList notices;
        bool accepted;
    } cases[] = {
        { "exactly 3 MB", picture(QStringLiteral("exact.png"), 3'145'728), {}, true },
        { "one byte more", picture(QStringLiteral("over.png"), 3'145'729),
          { "Logo en fazla 3 MB olabilir." }, false },
        { "no picture", picture(QStringLiteral("notes.png"), 0),
          { "Logo seçilirken hata: Seçilen dosya bir resim değil." }, false },
        { "nothing picked", std::nullopt, {}, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        baseline();
        BusinessInfoSheet *sheet = openSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->logoCaption()->text(), QStringLiteral("İşletme Logosu Seçin"));
        EXPECT_FALSE(sheet->removeLogoButton()->isVisible());
        // The answer has to be ready before the tap, because the logo button is what asks the
        // picker.
        picker->answer(c.picked);
        tap(sheet->logoButton());
        processEvents();
        EXPECT_EQ(takeNotices(), c.notices);
        EXPECT_EQ(sheet->logo().has_value(), c.accepted);
        if (!c.accepted) {
            closeOverlays();
            continue;
        }
        EXPECT_TRUE(sheet->logo()->startsWith(QDir(BusinessLogoFiles::folder()).absolutePath()));
        EXPECT_TRUE(sheet->showsLogoPicture());
        EXPECT_TRUE(sheet->removeLogoButton()->isVisible());
        EXPECT_EQ(sheet->logoCaption()->text(),
                  QStringLiteral("Logo Seçildi (Değiştirmek için tıklayın)"));
        // The picked file is deleted before the save, so both the stored logo and the one sent to
        // the cloud must come from the program's copy.
        QFile::remove(*c.picked);
        save(sheet);
        const std::optional<QString> stored = store().getSettings().businessLogo;
        ASSERT_TRUE(stored);
        EXPECT_TRUE(BusinessLogoFiles::read(*stored)) << "the copy outlives the picked file";
        // The cloud gets the picture itself as a data address, since a path on this workstation
        // would mean nothing there.
        EXPECT_TRUE(company()["logo_url"].get<QString>().startsWith(QStringLiteral("data:image/png")));

        // Removed with the badge, it is gone from the settings.
        sheet = openSheet();
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->showsLogoPicture());
        tap(sheet->removeLogoButton());
        EXPECT_EQ(sheet->logoCaption()->text(), QStringLiteral("İşletme Logosu Seçin"));
        save(sheet);
        // The tap on the badge changes the sheet; the stored logo is checked after the save that
        // follows.
        EXPECT_EQ(store().getSettings().businessLogo, std::nullopt);
        sheet = openSheet();
        EXPECT_EQ(sheet->logoCaption()->text(), QStringLiteral("İşletme Logosu Seçin"));
        closeOverlays();
    }
}

TEST_F(BusinessSheetTest, AStoredLogoIsShownOnlyFromTheLogoFolder)
{
    const QString outside = picture(QStringLiteral("desktop.png"), 400);
    // Leaves two files with the same content, the copy in the logo folder and the original outside
    // it, so the cases differ by place alone.
    const QString copy = BusinessLogoFiles::store(outside).path;
    ASSERT_FALSE(copy.isEmpty());
    const struct
    {
        const char *what;
        QString logo;
        // Picture and badge are separate answers. A file outside the folder exists but is not
        // shown, yet can be removed (false, true); a missing file gives neither (false, false).
        // The caption says a logo is chosen in all four cases, because the setting holds a value.
        bool picture;
        bool badge;
    } cases[] = {
        { "the program's copy", copy, true, true },
        { "a file elsewhere is not read", outside, false, true },
        { "a file that is gone", home.filePath(QStringLiteral("gone.png")), false, false },
        { "a data address", QStringLiteral("data:image/png;base64,")
                  + QString::fromLatin1(businessSheetPng(300).toBase64()), true, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Settings s = store().getSettings();
        s.businessLogo = c.logo;
        store().updateSettings(s);
        BusinessInfoSheet *sheet = openSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->showsLogoPicture(), c.picture);
        EXPECT_EQ(sheet->removeLogoButton()->isVisible(), c.badge);
        EXPECT_EQ(sheet->logoCaption()->text(),
                  QStringLiteral("Logo Seçildi (Değiştirmek için tıklayın)"));
        closeOverlays();
    }
}

TEST_F(BusinessSheetTest, TheFirstOpeningWaitsForTheProvinceList)
{
    // Holds the province list back until releaseCities(). openSheet() cannot be used here, as it
    // waits for a sheet that must not appear yet.
    citiesReady = false;
    rebuild({ apiClientProvider.overrideWithValue(api) });
    open(owner());
    tapRow(QStringLiteral("İşletme Bilgileri"));
    EXPECT_EQ(overlay<BusinessInfoSheet>(), nullptr);
    releaseCities();
    BusinessInfoSheet *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = overlay<BusinessInfoSheet>()) != nullptr; }));
    EXPECT_TRUE(sheet->cityBox()->isVisible());
    QStringList names;
    for (int i = 0; i < sheet->cityBox()->count(); ++i)
        names << sheet->cityBox()->itemText(i);
    EXPECT_EQ(names, QStringList({ "Adana", "Bayburt", "Çorum", "İzmir" }));
    EXPECT_EQ(sheet->cityBox()->currentText(), QStringLiteral("Adana"));
    closeOverlays();
    tapRow(QStringLiteral("İşletme Bilgileri"));
    ASSERT_TRUE(waitUntil([&] { return overlay<BusinessInfoSheet>() != nullptr; }));
    // Two openings and one load: the count would be 2 if the second opening had asked again.
    EXPECT_EQ(cityLoads, 1) << "later openings reuse the list";
}

TEST_F(BusinessSheetTest, WithoutTheProvinceListTheStoredChoiceStays)
{
    // Without an answer the load fails, but the sheet still opens and shows the loading label in
    // place of the province box.
    citiesAnswer.reset();
    BusinessInfoSheet *sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->citiesLoadingLabel()->isVisible());
    EXPECT_EQ(sheet->citiesLoadingLabel()->text(), QStringLiteral("Şehir listesi yükleniyor..."));
    EXPECT_FALSE(sheet->cityBox()->isVisible());
    // A province pulled meanwhile is not overwritten by the one the sheet opened with.
    Settings meanwhile = store().getSettings();
    meanwhile.businessCity = QStringLiteral("Çorum");
    meanwhile.businessDistrict = QStringLiteral("Sungurlu");
    store().updateSettings(meanwhile);
    // Nothing was chosen in the sheet, so the save must leave province and district as the store
    // has them now: "Çorum" and "Sungurlu", not the "Adana" and "Seyhan" it opened with.
    save(sheet);
    EXPECT_EQ(store().getSettings().businessCity, QStringLiteral("Çorum"));
    EXPECT_EQ(store().getSettings().businessDistrict, QStringLiteral("Sungurlu"));
    citiesAnswer = sampleCities();
    // Taps the row on the same page instead of calling openSheet(), which would rebuild it. The
    // failed load counts as the first and this one as the second.
    tapRow(QStringLiteral("İşletme Bilgileri"));
    ASSERT_TRUE(waitUntil([&] { return overlay<BusinessInfoSheet>() != nullptr; }));
    EXPECT_EQ(cityLoads, 2) << "a failed load is tried again";
    EXPECT_TRUE(overlay<BusinessInfoSheet>()->cityBox()->isVisible());
}

TEST_F(BusinessSheetTest, AFailedSaveKeepsTheSheetAndItsEntries)
{
    BusinessInfoSheet *sheet = openSheet();
    ASSERT_TRUE(sheet);
    type(sheet->nameField(), QStringLiteral("Yeni Ad"));
    // The table is dropped after the sheet has opened, because opening still needs to read the
    // settings; the save is then what fails.
    gateway.rawUpdate(QStringLiteral("DROP TABLE settings"));
    save(sheet);
    const QStringList notices = takeNotices();
    ASSERT_EQ(notices.size(), 1);
    // Just the fixed beginning is compared, as the error's own text follows it.
    EXPECT_TRUE(notices[0].startsWith(QStringLiteral("Ayarlar güncellenirken hata oluştu: ")))
            << notices[0].toStdString();
    // It must be the very same sheet, not a reopened one, since a new one would have lost the
    // typed name.
    EXPECT_EQ(overlay<BusinessInfoSheet>(), sheet);
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("Yeni Ad"));
}

TEST_F(BusinessSheetTest, Screenshots)
{
    // The pictures are named after the width, such as business_sheet_390; they are written out and
    // not compared with anything here. Closing the overlays lets the next size start from a fresh
    // sheet.
    for (const QSize size : { QSize(1366, 768), QSize(800, 600), QSize(390, 844) }) {
        BusinessInfoSheet *sheet = openSheet(size);
        ASSERT_TRUE(sheet);
        test::grabToPng(window.get(), size, QStringLiteral("business_sheet_%1").arg(size.width()));
        closeOverlays();
    }
}

} // namespace
} // namespace korvane::test
