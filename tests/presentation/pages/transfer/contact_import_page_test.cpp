/*
 * Takes the contact import screen from a picked file to the customers table: contacts are read
 * from the file, listed, searched and ticked, and the ticked ones are stored as customers. load()
 * and importAll() wait for the page's task and then process events, so the checks after them see a
 * settled screen. notices() empties the queue as it reads; the import tests therefore call it once
 * to drop the notice about loading and again to see the import's result alone. Those tests also
 * load the customer list before they open the page.
 */
#include "platform/shell/recording_file_picker.h"
#include "presentation/pages/customers_form/customer_form_fixture.h"
#include "presentation/pages/settings/contact_import_page.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/customers/customers_controller.h"
#include "support/widget_screenshot.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// The contact import screen over a real legacy database and the real customers controller; files
// are offered through a recording picker.
class ContactImportPageTest : public CustomerScreenTest
{
protected:
    void SetUp() override
    {
        CustomerScreenTest::SetUp();
        // Some screenshot names below begin with "transfer/", so that subfolder has to exist
        // before the first grab.
        QDir().mkpath(QDir(screenshotDir()).filePath(QStringLiteral("transfer")));
    }

    // Comes before load(), label() and button(), which all use the page it creates. The picker is
    // set before mounting, and each close request is counted so that tests can tell whether an
    // import ended by leaving the screen.
    ContactImportPage *open(QSize size = QSize(1366, 768))
    {
        page = new ContactImportPage(*box);
        page->setFilePicker(picker);
        QObject::connect(page, &ContactImportPage::closeRequested, [this] { ++closes; });
        mount(page, size);
        return page;
    }

    QString file(const QString &name, const QByteArray &bytes)
    {
        // The file lies in a temporary folder that goes away with the fixture. `out` closes when
        // it leaves scope, so the bytes are written by the time the caller loads the path. A
        // function that returns a value cannot use ASSERT, hence EXPECT.
        const QString path = m_files.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }

    void load(const QString &path)
    {
        // The answer has to be in place before the import asks the picker for a file.
        picker->answer(path);
        auto loading = page->importFromFile();
        awaitTask(std::move(loading), 60000);
        processEvents();
    }

    // Every notice shown so far, oldest first.
    QStringList notices()
    {
        // Steps through the queue until nothing is shown, so a second call straight afterwards
        // returns an empty list.
        QStringList seen;
        while (window->shown()) {
            seen << window->shown()->text;
            window->showNext();
        }
        return seen;
    }

    // The name has to belong to a label on the page, since the result is used unchecked.
    QString label(const char *name) const
    {
        return page->findChild<QLabel *>(QString::fromUtf8(name))->text();
    }
    QPushButton *button(const char *name) const
    {
        return page->findChild<QPushButton *>(QString::fromUtf8(name));
    }
    bool noneFoundShown() const
    {
        return page->findChild<QLabel *>(QStringLiteral("contactNoneFound"))->isVisible();
    }

    void loadCustomerList()
    {
        // Rows a test adds to the database beforehand are there when the list is awaited, so add
        // customers first.
        const auto controller = box->read(customersControllerProvider);
        ASSERT_TRUE(waitUntil([&] { return controller->state().hasValue(); }));
    }

    void importAll()
    {
        // Meant for a page with nothing ticked and no search, where the toggle selects every
        // contact.
        page->toggleAll();
        auto importing = page->importSelected();
        awaitTask(std::move(importing), 120000);
        processEvents();
    }

    QStringList customerPhones()
    {
        QStringList phones;
        for (const Json &row : customerRows())
            phones << row["phone"].get<QString>();
        // Sorted so that the expected lists do not depend on the order in which the rows come
        // back.
        phones.sort();
        return phones;
    }

    // Shared with the page, which lets a test set the next answer and afterwards read what the
    // page asked for.
    std::shared_ptr<RecordingFilePicker> picker = std::make_shared<RecordingFilePicker>();
    // Becomes null by itself if the page is deleted, for instance along with its window.
    QPointer<ContactImportPage> page;
    int closes = 0;

private:
    QTemporaryDir m_files;
};

TEST_F(ContactImportPageTest, LoadingFilesShowsTheirContactsOrTheFailure)
{
    open();
    EXPECT_EQ(page->view(), ContactImportPage::View::pickFile);
    // Eight leading bytes and 504 zeros, 512 bytes in all. The case expects a refusal, so no real
    // workbook content is needed.
    QByteArray xls = QByteArray::fromHex("D0CF11E0A1B11AE1");
    xls.append(QByteArray(504, '\0'));
    // An empty `error` means the file loads and `contacts` is the expected number. Otherwise the
    // error view is expected and `contacts` is not looked at.
    struct Case
    {
        const char *label;
        QString name;
        QByteArray bytes;
        int contacts;
        QString error;
    };
    // The first literal is split after \x9F because "e" is also a hexadecimal digit and would be
    // read as part of the escape; the "i" after \xFF is not, so that one needs no split. A lone
    // \xFF is not valid UTF-8, yet its row still has to count as a contact. A file with only a
    // header is a success with zero contacts, whereas a header without a name column is an error.
    const Case cases[] = {
        { "vCard, upper-case extension", QStringLiteral("Rehber.VCF"),
          QByteArrayLiteral("BEGIN:VCARD\nFN:Ay\xC5\x9F" "e\nTEL:0500\nEND:VCARD\nBEGIN:VCARD\n"
                            "FN:Bora\nTEL:0501\nEND:VCARD\n"),
          2, {} },
        { "CSV with a malformed byte", QStringLiteral("kisiler.csv"),
          QByteArrayLiteral("Ad;Telefon\nAl\xFFi;0502\n"), 1, {} },
        { "an older workbook is refused with what to do", QStringLiteral("eski.xls"), xls, 0,
          QStringLiteral("Dosya yüklenirken hata oluştu: Exception: Eski Excel biçimindeki (.xls) "
                         "dosyalar okunamıyor. Dosyayı Excel'de .xlsx ya da CSV olarak kaydedip "
                         "yeniden seçin.") },
        { "a CSV with only its header", QStringLiteral("bos.csv"), QByteArrayLiteral("Ad;Telefon\r\n"),
          0, {} },
        { "unsupported extension", QStringLiteral("notlar.txt"), QByteArrayLiteral("x"), 0,
          QStringLiteral("Dosya yüklenirken hata oluştu: Exception: Desteklenmeyen dosya formatı.") },
        { "no extension at all", QStringLiteral("rehber"), QByteArrayLiteral("x"), 0,
          QStringLiteral("Dosya yüklenirken hata oluştu: Exception: Desteklenmeyen dosya formatı.") },
        { "a CSV naming only a phone column", QStringLiteral("tel.csv"),
          QByteArrayLiteral("Telefon;Not\n0532;x\n"), 0,
          QStringLiteral("Dosya yüklenirken hata oluştu: Exception: Dosyanın başlığında isim ve "
                         "telefon sütunlarının ikisi de olmalı.") },
    };
    // Each case has to hand the page back in its first view, by the retry button or by closing the
    // banner, because the next case loads into the same page.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        load(file(c.name, c.bytes));
        if (!c.error.isEmpty()) {
            EXPECT_EQ(page->view(), ContactImportPage::View::error);
            EXPECT_EQ(label("contactImportError"), c.error);
            // A failure is told in the error view alone, without a notice.
            EXPECT_TRUE(notices().isEmpty());
            button("contactImportRetry")->click();
        } else {
            ASSERT_EQ(page->view(), ContactImportPage::View::selection);
            const QString count = QString::number(c.contacts);
            EXPECT_EQ(label("contactFileBannerText"),
                      c.name + QStringLiteral(" dosyasından ") + count
                              + QStringLiteral(" kişi yüklendi."));
            // Reading the notice also removes it, so the next case starts with an empty queue.
            EXPECT_EQ(notices(), QStringList { count + QStringLiteral(" kişi dosyadan yüklendi.") });
            EXPECT_EQ(noneFoundShown(), c.contacts == 0);
            EXPECT_FALSE(button("contactImportButton")->isEnabled());
            EXPECT_EQ(button("contactImportButton")->text(), QStringLiteral("Lütfen Kişi Seçin"));
            if (c.contacts == 0)
                grabToPng(window.get(), window->size(), QStringLiteral("transfer/contacts_none_1366"));
            page->findChild<QToolButton *>(QStringLiteral("contactFileBannerClose"))->click();
        }
        // Either way back has to forget the contacts and the file name too, not just switch the
        // view.
        EXPECT_EQ(page->view(), ContactImportPage::View::pickFile);
        EXPECT_TRUE(page->contacts().isEmpty());
        EXPECT_FALSE(page->loadedFileName());
    }
    // Picking nothing changes nothing.
    picker->answer(std::nullopt);
    auto cancelled = page->importFromFile();
    awaitTask(std::move(cancelled), 60000);
    EXPECT_EQ(page->view(), ContactImportPage::View::pickFile);
    // The last pick is the cancelled one, which is recorded with its filters even though it gave
    // no file.
    EXPECT_EQ(picker->picks().last().filters.first().extensions,
              (QStringList { "xlsx", "xls", "csv", "vcf" }));
}

TEST_F(ContactImportPageTest, SelectionFollowsTheSearchButImportsEverythingTicked)
{
    open();
    load(file(QStringLiteral("r.csv"),
              QStringLiteral("isim,tel\nŞule Kaya,0500\nİbrahim Ak,0501\nAli Kaya,0502\n")
                      .toUtf8()));
    auto *search = page->findChild<QLineEdit *>(QStringLiteral("contactSearch"));
    // Ticked one by one so that the selection does not depend on the toggle, which is tested
    // further down.
    for (int i : { 0, 1, 2 })
        page->toggleContact(i);
    EXPECT_EQ(label("contactCounter"), QStringLiteral("3 / 3 Seçildi"));
    EXPECT_EQ(button("contactToggleAll")->text(), QStringLiteral("Seçilenleri Temizle"));
    EXPECT_EQ(button("contactImportButton")->text(), QStringLiteral("Seçilenleri İçe Aktar (3)"));

    // Surrounding blanks and letter case are ignored, including for the Turkish Ş, so this finds
    // "Şule Kaya" at index 0.
    search->setText(QStringLiteral("  ŞULE "));
    EXPECT_EQ(page->visibleIndices(), QList<int> { 0 });
    // The left number counts all ticked contacts and the right one those the search shows: three
    // ticked, one shown. The button offers to select again, although the one contact shown is
    // ticked already.
    EXPECT_EQ(label("contactCounter"), QStringLiteral("3 / 1 Seçildi"));
    EXPECT_EQ(button("contactToggleAll")->text(), QStringLiteral("Tümünü Seç"));
    // Phone numbers are searched as well: 0500, 0501 and 0502 all contain "050".
    search->setText(QStringLiteral("050"));
    EXPECT_EQ(page->visibleIndices(), (QList<int> { 0, 1, 2 }));
    search->setText(QStringLiteral("kaya"));
    EXPECT_EQ(page->visibleIndices(), (QList<int> { 0, 2 }));
    grabToPng(window.get(), window->size(), QStringLiteral("transfer/contacts_search_1366"));

    // With the search active, "Tümünü Seç" replaces the selection by what is shown...
    button("contactToggleAll")->click();
    // Contact 1 was ticked but does not match "kaya", so it loses its tick: {0, 1, 2} becomes {0,
    // 2}.
    EXPECT_EQ(page->selectedIndices(), (QList<int> { 0, 2 }));
    EXPECT_EQ(button("contactToggleAll")->text(), QStringLiteral("Seçilenleri Temizle"));
    // ...and "Seçilenleri Temizle" clears everything, shown or not.
    page->toggleContact(1);
    search->setText(QStringLiteral("xyz"));
    EXPECT_TRUE(noneFoundShown());
    search->clear();
    // The selection keeps the order of ticking. It was 0, 2 and then 1; the first toggle removes 0
    // and the second appends it, giving 2, 1, 0.
    page->toggleContact(0);
    page->toggleContact(0);
    EXPECT_EQ(page->selectedIndices(), (QList<int> { 2, 1, 0 }));
    button("contactToggleAll")->click();
    EXPECT_TRUE(page->selectedIndices().isEmpty());

    // A tap on a row ticks it.
    auto *list = page->findChild<QListView *>(QStringLiteral("contactList"));
    // With the search empty, row 1 is contact 1. visualRect() is in viewport coordinates and item
    // views take their clicks there, so the click goes to the viewport and not to the list itself.
    const QRect second = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(page->selectedIndices(), QList<int> { 1 });
    grabToPng(window.get(), window->size(), QStringLiteral("transfer/contacts_selection_1366"));
    window->resize(800, 600);
    processEvents();
    grabToPng(window.get(), window->size(), QStringLiteral("transfer/contacts_selection_800"));
}

TEST_F(ContactImportPageTest, DuplicatesAreCountedAsRegisteredAndTheImportGoesOn)
{
    addCustomer({ "c-1", "Kayıtlı Müşteri", "05321112233" });
    addCustomer({ "c-2", "Başka Müşteri", "05449998877" });
    loadCustomerList();
    open();
    // Six cards, three added and three skipped. The first has the phone of c-1, and the second
    // that of c-2 once its blanks are ignored. The third and fourth are new. The fifth repeats the
    // fourth's phone with blanks, so a contact added earlier in the same run counts as registered
    // too. The last has no FN line, only N, and is still imported.
    load(file(QStringLiteral("rehber.vcf"),
              QStringLiteral("BEGIN:VCARD\nFN:Aynı Telefon\nTEL:05321112233\nEND:VCARD\n"
                             "BEGIN:VCARD\nFN:Biçimi Farklı\nTEL;TYPE=CELL:0544 999 88 77\nEND:VCARD\n"
                             "BEGIN:VCARD\nFN:Yeni Bir\nTEL:05000000001\nEMAIL:yeni@ornek.com\nEND:VCARD\n"
                             "BEGIN:VCARD\nFN:Yeni İki\nTEL:05000000002\nEND:VCARD\n"
                             "BEGIN:VCARD\nFN:Yeni İki Eşi\nTEL:0500 000 00 02\nEND:VCARD\n"
                             "BEGIN:VCARD\nN:Soyad;Ad;;;\nTEL:05000000003\nEND:VCARD\n")
                      .toUtf8()));
    notices();
    importAll();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(notices(),
              QStringList { QStringLiteral("3 kişi rehberden başarıyla içe aktarıldı. (3 kişi zaten "
                                           "kayıtlı olduğu için atlandı.)") });
    // The two customers already there and the three new ones; the skipped cards left no second
    // row.
    EXPECT_EQ(customerPhones(),
              (QStringList { "05000000001", "05000000002", "05000000003", "05321112233",
                             "05449998877" }));
    const Rows added = gateway.rawQuery(
            QStringLiteral("SELECT name, email, balance FROM customers WHERE phone = '05000000001'"));
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0]["name"].get<QString>(), QStringLiteral("Yeni Bir"));
    EXPECT_EQ(added[0]["email"].get<QString>(), QStringLiteral("yeni@ornek.com"));
    EXPECT_EQ(added[0]["balance"].get<double>(), 0.0);
    // Each one went through the customer rules: synchronised like a customer typed in.
    EXPECT_EQ(outbox(QStringLiteral("customer")).size(), 3u);
}

TEST_F(ContactImportPageTest, AllAlreadyRegisteredWarnsAndAddsNothing)
{
    addCustomer({ "c-1", "Kayıtlı", "0532" });
    loadCustomerList();
    open();
    // Both rows carry the phone of c-1 under other names, so the phone alone decides that they are
    // registered. With nothing added, one warning takes the place of the summary and the screen
    // still closes.
    load(file(QStringLiteral("r.csv"), QByteArrayLiteral("ad;tel\nBiri;0532\nÖbürü;0532\n")));
    notices();
    importAll();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(notices(),
              QStringList { QStringLiteral("Seçilen kişilerin tamamı zaten sistemde kayıtlı.") });
    EXPECT_EQ(customerPhones(), QStringList { "0532" });
}

TEST_F(ContactImportPageTest, AnotherFailureStopsTheImportAndSaysHowManyCameIn)
{
    loadCustomerList();
    // Makes the database refuse a single name. ABORT undoes only the failing insert, so the
    // contact stored before it stays, and its text is what the notice has to contain.
    gateway.execute(QStringLiteral("CREATE TRIGGER refuse_contact BEFORE INSERT ON customers "
                                   "WHEN NEW.name = 'Bozuk' BEGIN SELECT RAISE(ABORT, 'disk dolu'); "
                                   "END"));
    open();
    load(file(QStringLiteral("r.csv"),
              QByteArrayLiteral("ad;tel\nİlk;0501\nBozuk;0502\nSon;0503\n")));
    notices();
    importAll();
    // Unlike a run that merely skips duplicates, a failed one leaves the screen open.
    EXPECT_EQ(closes, 0);
    const QStringList shown = notices();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("1 kişi içe aktarıldı; içe aktarma durdu: ")))
            << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("disk dolu")));
    // 0502 was refused and 0503 was never stored, which shows that the import stopped at the
    // failure instead of passing over it.
    EXPECT_EQ(customerPhones(), QStringList { "0501" });
    // The screen stays usable: no progress left over it, the selection still there.
    EXPECT_EQ(page->view(), ContactImportPage::View::selection);
    // A dialog may still exist while it closes, so the wait accepts dialogs that are finishing and
    // does not insist that they are gone.
    EXPECT_TRUE(waitUntil([&] {
        for (auto *o : window->findChildren<OverlayDialog *>())
            if (!o->isFinishing())
                return false;
        return true;
    }));
    // The button is disabled while nothing is ticked, so its being enabled shows that the
    // selection survived.
    EXPECT_TRUE(button("contactImportButton")->isEnabled());
}

} // namespace
} // namespace korvane::test
