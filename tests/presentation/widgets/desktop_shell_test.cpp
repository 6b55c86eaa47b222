#include "platform/lifecycle/app_lifecycle.h"
#include "platform/shell/recording_link_opener.h"
#include "presentation/widgets/desktop_file_picker.h"
#include "presentation/widgets/desktop_file_sharer.h"
#include "presentation/widgets/dialog_task.h"
#include "support/await_task.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrlQuery>

namespace korvane {
namespace {

// The file dialog the code under test opened, once it is up.
QFileDialog *openFileDialog()
{
    QFileDialog *dialog = nullptr;
    test::waitUntil([&] {
        dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        return dialog && dialog->isVisible();
    });
    return dialog;
}

// Chooses `path` in the open dialog and confirms, answering "replace" if the dialog asks.
void choose(const QString &path)
{
    QFileDialog *dialog = openFileDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(path);
    QTimer confirm;
    QObject::connect(&confirm, &QTimer::timeout, &confirm, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Yes)->click();
    });
    confirm.start(10);
    // As the dialog's own button does (accept() is protected).
    QMetaObject::invokeMethod(dialog, "accept");
}

void dismiss()
{
    QFileDialog *dialog = openFileDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
}

class DesktopShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previousHome = qgetenv("KORVANE_HOME");
        qputenv("KORVANE_HOME", m_home.path().toUtf8());
    }
    void TearDown() override
    {
        if (m_previousHome.isEmpty())
            qunsetenv("KORVANE_HOME");
        else
            qputenv("KORVANE_HOME", m_previousHome);
        test::processEvents();
    }

    test::TempDir m_home;
    test::TempDir m_files;
    QByteArray m_previousHome;
};

TEST_F(DesktopShellTest, PickFileAnswersTheChosenFileOrNothing)
{
    const QString sheet = m_files.filePath(QStringLiteral("urunler.xlsx"));
    ASSERT_TRUE(test::writeFile(sheet, "PK"));
    DesktopFilePicker picker;

    auto picked
            = picker.pickFile(QStringLiteral("Katalog Seç"),
                              { { QStringLiteral("Excel dosyası"), { QStringLiteral("xlsx") } } });
    QFileDialog *dialog = openFileDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Katalog Seç"));
    EXPECT_EQ(dialog->nameFilters(), QStringList { QStringLiteral("Excel dosyası (*.xlsx)") });
    choose(sheet);
    EXPECT_EQ(test::awaitTask(std::move(picked)), sheet);

    auto cancelled = picker.pickFile(QStringLiteral("Katalog Seç"), {});
    dismiss();
    EXPECT_EQ(test::awaitTask(std::move(cancelled)), std::nullopt);
}

TEST_F(DesktopShellTest, PickImageHandsBackAScaledCopyOfALargePicture)
{
    const QString photo = m_files.filePath(QStringLiteral("foto.png"));
    QImage image(3200, 1600, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(photo));
    DesktopFilePicker picker;

    auto picked = picker.pickImage({ 1600, 85 });
    choose(photo);
    const auto result = test::awaitTask(std::move(picked));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->startsWith(m_home.path())) << *result; // the temporary folder
    EXPECT_EQ(QImageReader(*result).size(), QSize(1600, 800));
}

TEST_F(DesktopShellTest, ShareFileSavesACopyWhereTheUserChooses)
{
    const QString report = m_files.filePath(QStringLiteral("korvane_rapor.xlsx"));
    ASSERT_TRUE(test::writeFile(report, "rapor içeriği"));
    DesktopFileSharer sharer;

    auto saved = sharer.shareFile(
            report, QStringLiteral("Stok Raporu.xlsx"), QStringLiteral("Stok Raporu"));
    QFileDialog *dialog = openFileDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    const QString target = m_files.filePath(QStringLiteral("kopya.xlsx"));
    choose(target);
    EXPECT_EQ(test::awaitTask(std::move(saved)), ShareResult::Done);
    EXPECT_EQ(test::readFile(target), QByteArray("rapor içeriği"));

    // Saving over an older copy replaces it.
    ASSERT_TRUE(test::writeFile(target, "eski"));
    auto again = sharer.shareFile(report, {}, {});
    choose(target);
    EXPECT_EQ(test::awaitTask(std::move(again)), ShareResult::Done);
    EXPECT_EQ(test::readFile(target), QByteArray("rapor içeriği"));

    // Choosing the file itself keeps it whole.
    auto ontoItself = sharer.shareFile(report, {}, {});
    choose(report);
    EXPECT_EQ(test::awaitTask(std::move(ontoItself)), ShareResult::Done);
    EXPECT_EQ(test::readFile(report), QByteArray("rapor içeriği"));

    auto dismissed = sharer.shareFile(report, {}, {});
    dismiss();
    EXPECT_EQ(test::awaitTask(std::move(dismissed)), ShareResult::Dismissed);

    EXPECT_THROW(
            test::awaitTask(sharer.shareFile(m_files.filePath(QStringLiteral("yok.xlsx")), {}, {})),
            std::runtime_error);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(DesktopShellTest, ShareTextOpensANewMailWithSubjectAndBody)
{
    auto links = std::make_shared<RecordingLinkOpener>();
    DesktopFileSharer sharer(nullptr, links);
    const QString text = QStringLiteral("Nakit: 1.250,00 ₺ & Kart: 300,00 ₺\nToplam");

    EXPECT_EQ(test::awaitTask(sharer.shareText(text, QStringLiteral("Gün Sonu Kasa Raporu — Ece"))),
              ShareResult::Done);
    ASSERT_EQ(links->urls().size(), 1);
    const QUrl mail = links->urls()[0];
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    const QUrlQuery query(mail);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("Gün Sonu Kasa Raporu — Ece"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), text);

    links->setResult(false);
    EXPECT_THROW(test::awaitTask(sharer.shareText(text, {})), std::runtime_error);
}

TEST(DialogTask, ADialogDeletedBeforeItFinishedCountsAsRejected)
{
    auto *dialog = new QDialog;
    auto result = openDialog(dialog);
    delete dialog;
    EXPECT_EQ(test::awaitTask(std::move(result)), QDialog::Rejected);

    QDialog kept;
    auto accepted = openDialog(&kept);
    kept.accept();
    EXPECT_EQ(test::awaitTask(std::move(accepted)), QDialog::Accepted);
}

// The lifecycle's wiring to the real application object, which only a GUI application has.
TEST(AppLifecycleWiring, ApplicationStateChangesReachResumed)
{
    AppLifecycle lifecycle;
    QSignalSpy resumed(&lifecycle, &AppLifecycle::resumed);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(resumed.count(), 1);
}

} // namespace
} // namespace korvane
