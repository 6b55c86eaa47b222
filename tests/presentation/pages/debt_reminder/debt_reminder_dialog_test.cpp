/*
 * Drives the manual debt reminder from the call that opens it to the notification it leaves
 * behind. A test first sets the fixture's fields, then build() turns them into a provider
 * container with stored shop settings, open() starts the reminder task and returns the dialog if
 * one appeared, and finish() waits for that task to end. The order matters because build() reads
 * the fields at the moment it runs, so a later change to the user, the channel setting or the held
 * outbox needs another build(). Sending is observed through the notification host, the scripted
 * services and the log rows, and the PDF callback through a counter.
 */
#include "config/theme/app_colors.h"
#include "infrastructure/database/database_fixture.h"
#include "infrastructure/reminders/scripted_notifications.h"
#include "infrastructure/security/statement_signing_key.h"
#include "platform/async/completer.h"
#include "presentation/pages/customers/debt_reminder_dialog.h"
#include "presentation/widgets/app_notification_host.h"
#include "providers/auth/auth_providers.h"
#include "providers/notifications/debt_reminder_providers.h"
#include "providers/settings/settings_providers.h"
#include "support/await_task.h"
#include "support/test_support.h"
#include "support/widget_screenshot.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::Answer;

// Keeps secrets in a plain map that tests fill and clear directly. Neither coroutine suspends on
// anything, so a read or write is complete as soon as it has been run.
class MemorySecretStore final : public SecretStore
{
public:
    QMap<QString, QByteArray> secrets;

    QCoro::Task<std::optional<QByteArray>> read(QString key) override
    {
        // A missing key has to come back as nullopt. QMap::value() would give an empty byte array
        // instead, which a caller could not tell from a stored empty secret.
        if (!secrets.contains(key))
            co_return std::nullopt;
        co_return secrets.value(key);
    }
    QCoro::Task<void> write(QString key, QByteArray secret) override
    {
        secrets.insert(key, secret);
        co_return;
    }
};

// A cloud that answers only when the test says so.
class HeldWhatsapp final : public IWhatsappNotificationOutbox
{
public:
    // The sending coroutine stays suspended on this future until the test calls complete(), which
    // gives the test time to inspect the dialog in its sending state.
    Completer<bool> answer;
    QCoro::Task<bool> sendSingleDirectly(Json) override { co_return co_await answer.future(); }
};

class DebtReminderDialogTest : public test::LegacyDatabaseTest
{
protected:
    void SetUp() override
    {
        LegacyDatabaseTest::SetUp();
        customer.id = QStringLiteral("cust-1");
        customer.name = QStringLiteral("Ayşe Işık");
        customer.phone = QStringLiteral("+905321234567");
        // A debt is a negative balance. The dialog shows it without the sign, so -250.75 appears
        // as ₺250.75.
        customer.balance = -250.75;
        screen.resize(1366, 768);
        notifications = std::make_unique<AppNotificationHost>();
    }

    void TearDown() override
    {
        // A dialog left open is closed, so its task ends before the screen goes.
        if (DebtReminderDialog *dialog = shownDialog())
            dialog->reject();
        // Empty when the test has already called finish() or never opened a dialog. Otherwise the
        // task must end here, because it was given references to the container and the screen.
        if (pending)
            finish();
        // The container goes before the base class tears down the database it was built over.
        box.reset();
        notifications.reset();
        LegacyDatabaseTest::TearDown();
    }

    // The container over this test's database; the notification parts stay the stand-ins
    // unless `scripted` is set.
    void build(std::vector<ProviderOverride> extra = {})
    {
        // These overrides apply to each container. The user is copied into a new shared optional
        // here, so assigning `user` afterwards does not reach a container that already exists.
        std::vector<ProviderOverride> overrides {
            ownDatabase(),
            currentUserProvider.overrideWithValue(std::make_shared<std::optional<AuthUser>>(user)),
            statementKeyStoreProvider.overrideWithValue(keys),
        };
        // Without this flag the templates, the SMS service, the log and the WhatsApp outbox keep
        // their default providers. A held outbox takes the place of the scripted one, so the
        // outbox provider is overridden once and not twice.
        if (scripted) {
            overrides.push_back(templateResolverProvider.overrideWithValue(templates));
            overrides.push_back(smsServiceProvider.overrideWithValue(sms));
            overrides.push_back(smsLogRepositoryProvider.overrideWithValue(logs));
            if (!held)
                overrides.push_back(whatsappNotificationOutboxProvider.overrideWithValue(whatsapp));
        }
        if (held)
            overrides.push_back(whatsappNotificationOutboxProvider.overrideWithValue(held));
        // Moved out of `extra`, which is taken by value, so the caller's list is not affected.
        for (auto &o : extra)
            overrides.push_back(std::move(o));
        // A second build() in the same test replaces the previous container, so the task that used
        // the old one must have been finished first.
        box = std::make_unique<Container>(std::move(overrides));
        // Settings are read, changed and written back as a whole, which leaves the fields not
        // named here as the database had them.
        auto settings = box->read(settingsRepositoryProvider)->getSettings();
        settings.businessName = QStringLiteral("Yıldız Market");
        settings.autoDebtReminderChannel = channelSetting;
        settings.smsEnabled = true;
        box->read(settingsRepositoryProvider)->updateSettings(settings);
        // Drops any settings value the container has already computed, so the dialog reads the row
        // just written.
        box->invalidate(settingsProvider);
    }

    // Opens the reminder as the detail screen does; the dialog when one opened.
    DebtReminderDialog *open(double balance)
    {
        // The task is kept in a member because the reminder runs on after this method returns.
        // Assigning it replaces the earlier task, and `box` must exist since it is dereferenced
        // here.
        pending = std::make_unique<QCoro::Task<void>>(showManualDebtReminderDialog(
                &screen, customer, [this] { ++pdfRuns; }, *box, balance));
        // Lets the event loop run once so that the dialog can appear before it is looked up. Null
        // then means that the reminder was refused.
        test::processEvents();
        return shownDialog();
    }

    // Waits until the reminder task has ended.
    void finish()
    {
        // Moving the task out leaves `pending` null, which is how TearDown() knows there is
        // nothing left to wait for. Calling this without an open() before it would dereference
        // null.
        auto task = std::move(pending);
        test::awaitTask(std::move(*task));
    }

    // The dialog on the screen; one that is closing (and deleted later) no longer counts.
    DebtReminderDialog *shownDialog() const
    {
        // Several dialogs can be children of the screen at once when one was reopened before the
        // closed one was deleted, so the finished ones are skipped.
        for (DebtReminderDialog *dialog : screen.findChildren<DebtReminderDialog *>()) {
            if (!dialog->isFinishing())
                return dialog;
        }
        return nullptr;
    }

    // The latest notification: the last waiting one, else the one shown.
    std::optional<AppNotification> latest() const
    {
        // Waiting notifications are newer than the one on display, so the last of the queue wins
        // when there is one.
        if (!notifications->waiting().isEmpty())
            return notifications->waiting().last();
        return notifications->shown();
    }
    QString notice() const { return latest() ? latest()->text : QString(); }
    // Gives nullopt in two cases: there is no notification, or there is one without a background
    // colour of its own.
    std::optional<QColor> noticeColour() const
    {
        return latest() ? latest()->backgroundColor : std::nullopt;
    }
    bool dialogGone() const { return shownDialog() == nullptr; }

    static AuthUser companyUser()
    {
        return AuthUser({ .id = QStringLiteral("u1"),
                          .companyId = QStringLiteral("comp-42"),
                          .name = QStringLiteral("Kasa"),
                          .email = QStringLiteral("kasa@example.com"),
                          .role = UserRole::cashier,
                          .createdAt = QDateTime(QDate(2026, 1, 1), QTime(9, 0)) });
    }

    // Empty means that nobody is signed in. build() passes it on in both cases, so the provider is
    // overridden either way.
    std::optional<AuthUser> user;
    std::shared_ptr<MemorySecretStore> keys = std::make_shared<MemorySecretStore>();
    std::shared_ptr<test::ScriptedTemplates> templates
            = std::make_shared<test::ScriptedTemplates>();
    std::shared_ptr<test::ScriptedSms> sms = std::make_shared<test::ScriptedSms>();
    std::shared_ptr<test::ScriptedWhatsapp> whatsapp = std::make_shared<test::ScriptedWhatsapp>();
    std::shared_ptr<test::RecordingSmsLog> logs = std::make_shared<test::RecordingSmsLog>();
    // Set before build() to make WhatsApp sending wait for the test; null leaves the choice to
    // `scripted`.
    std::shared_ptr<HeldWhatsapp> held;
    bool scripted = false;
    // Written to the shop settings by build() and used by the dialog as its starting channel.
    QString channelSetting = QStringLiteral("both");
    CustomerEntity customer;
    QWidget screen;
    std::unique_ptr<AppNotificationHost> notifications;
    std::unique_ptr<Container> box;
    std::unique_ptr<QCoro::Task<void>> pending;
    // Counts calls of the PDF callback given to open(), so a test can tell one run from none or
    // two.
    int pdfRuns = 0;
};

// Covers both refusals and the exact limit between them and an opened dialog. A phone counts as
// present when it holds a digit, so "(5)" passes while "-" and blanks do not.
TEST_F(DebtReminderDialogTest, RefusesWithoutPhoneDigitsOrOpenDebt)
{
    build();
    const QString noPhone = QStringLiteral(
            "Müşterinin kayıtlı telefon numarası bulunmuyor. Hatırlatma gönderilemez.");
    const QString noDebt = QStringLiteral("Bu müşterinin güncel açık borcu bulunmamaktadır.");
    struct Case
    {
        QString phone;
        double balance;
        QString notice;
    };
    // The balances sit around one kuruş: -0.005 and -0.01 still count as no open debt, and 12 is a
    // credit. The "(5)" row also shows that the phone check was passed, since its notice is about
    // the debt.
    for (const Case &c : std::vector<Case> { { QStringLiteral("-"), -50, noPhone },
                                             { QStringLiteral("   "), -50, noPhone },
                                             { QString(), -50, noPhone },
                                             { QStringLiteral("(5)"), -0.005, noDebt },
                                             { QStringLiteral("0532"), -0.01, noDebt },
                                             { QStringLiteral("0532"), 12, noDebt } }) {
        SCOPED_TRACE(c.phone.toStdString() + " " + std::to_string(c.balance));
        notifications.reset(); // a fresh strip, or the repeated text would be dropped
        notifications = std::make_unique<AppNotificationHost>();
        customer.phone = c.phone;
        EXPECT_EQ(open(c.balance), nullptr);
        EXPECT_EQ(notice(), c.notice);
        // Of the two notices, the one about the phone sets a background colour and the one about
        // the debt does not.
        EXPECT_EQ(noticeColour().has_value(), c.notice == noPhone);
        // A refused reminder has a task too, and it must end normally rather than with an
        // exception.
        EXPECT_NO_THROW(finish());
    }

    customer.phone = QStringLiteral("(5)");
    // The smallest debt tried here that opens the dialog: -0.02 lies beyond the refused -0.01 and
    // is shown as ₺0.02.
    DebtReminderDialog *dialog = open(-0.02);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("Kalan Açık Borç:"))->text(),
              QStringLiteral("₺0.02"));
}

// Runs on the default notification providers with an empty channel setting. The dialog then falls
// back to WhatsApp, shows a placeholder for the missing template, and ends with the hint about the
// settings.
TEST_F(DebtReminderDialogTest, WithTheStandInsNothingGoesOutAndTheHintFollows)
{
    channelSetting = QString();
    build();
    DebtReminderDialog *dialog = open(customer.balance);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->channel(), QStringLiteral("whatsapp"));
    EXPECT_EQ(dialog->channelBox()->currentText(), QStringLiteral("WhatsApp Mesajı"));
    const auto value = [&](const char *label) {
        return dialog->findChild<QLabel *>(QString::fromUtf8(label))->text();
    };
    EXPECT_EQ(value("Müşteri:"), QStringLiteral("Ayşe Işık"));
    EXPECT_EQ(value("Telefon:"), QStringLiteral("+905321234567"));
    EXPECT_EQ(value("Kalan Açık Borç:"), QStringLiteral("₺250.75"));
    // The customer has neither an oldest nor a latest debt date, so the dialog says that the date
    // is unknown.
    EXPECT_EQ(value("Açık Borç Tarihi:"), QStringLiteral("Belirsiz"));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("reminderPreview"))->text(),
              QStringLiteral("(Mesaj şablonu boş)"));
    test::grabToPng(&screen, QSize(1366, 768), QStringLiteral("debt_reminder_dialog_1366"));

    dialog->sendButton()->click();
    // The dialog closes even though nothing was delivered; the failure is told by the notice that
    // follows.
    ASSERT_TRUE(test::waitUntil([&] { return dialogGone(); }));
    finish();
    EXPECT_EQ(notice(),
              QStringLiteral("⚠️ Hatırlatma iletilemedi. Lütfen WhatsApp QR bağlantısını "
                             "(Ayarlar > WhatsApp) veya SMS ayarlarınızı kontrol ediniz."));
    EXPECT_EQ(noticeColour(), AppColors::error);
    EXPECT_EQ(pdfRuns, 0);
}

TEST_F(DebtReminderDialogTest, OpenDebtDateIsTheOldestElseTheLatest)
{
    build();
    customer.latestDebtDate = QDateTime(QDate(2026, 11, 20), QTime(9, 0));
    DebtReminderDialog *dialog = open(customer.balance);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("Açık Borç Tarihi:"))->text(),
              QStringLiteral("20.11.2026"));
    dialog->reject();
    // The first task has to end before open() overwrites `pending`.
    finish();
    customer.oldestDebtDate = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
    dialog = open(customer.balance);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("Açık Borç Tarihi:"))->text(),
              QStringLiteral("02.03.2026"));
}

// Starts from a case where the payment link appears, then takes away the key and the company in
// turn. Either loss must leave the plain template text, with no trace of a link.
TEST_F(DebtReminderDialogTest, StatementLinkOnlyWithKeyPortalAndSignedInCompany)
{
    scripted = true;
    templates->whatsapp = QStringLiteral("Borç {balance}");
    // The portal address stays in force for the whole test, so the cases differ in the key and the
    // signed-in user alone.
    ScopedEnvironmentConfig portal([] {
        EnvironmentConfig config;
        config.customerPortalBaseUrl = QStringLiteral("https://portal.example");
        return config;
    }());
    struct Case
    {
        const char *name;
        bool key;
        bool signedIn;
        bool link;
    };
    for (const Case &c : { Case { "all there", true, true, true },
                           Case { "no key", false, true, false },
                           Case { "no company", true, false, false } }) {
        SCOPED_TRACE(c.name);
        // The store is shared by the containers of all three cases, so a key from the case before
        // would otherwise still be found.
        keys->secrets.clear();
        if (c.key)
            keys->secrets.insert(QLatin1String(kStatementSigningKeyName).toString(),
                                 QByteArrayLiteral("Zq7#vR2!mK9@pL4$wT6^nB8&cX1*yH3(dF5)gJ0"));
        // Has to come before build(), which copies the user into the new container.
        user = c.signedIn ? std::optional(companyUser()) : std::nullopt;
        build();
        DebtReminderDialog *dialog = open(customer.balance);
        ASSERT_NE(dialog, nullptr);
        // The expected token is made with the same key, company and customer the dialog should
        // use, so a mix-up in any of them changes the text. The template itself turns -250.75 into
        // "250,75 ₺".
        const QString expected = c.link
                ? QStringLiteral("Borç 250,75 ₺\n\n💳 Kredi kartıyla online güvenli ödeme yapmak "
                                 "için:\nhttps://portal.example/hesap/")
                        + PortalLinkGenerator(keys->secrets.first(), QString())
                                  .generateStatementToken(QStringLiteral("comp-42"), customer.id)
                : QStringLiteral("Borç 250,75 ₺");
        EXPECT_EQ(dialog->previewText(), expected);
        if (c.link)
            test::grabToPng(
                    &screen, QSize(1366, 768), QStringLiteral("debt_reminder_dialog_link_1366"));
        dialog->reject();
        finish();
    }
}

// Follows one dialog through a change of channel and a partly failed sending, then a second one
// through a full success. The notice must name the channels that delivered, not the ones that were
// chosen.
TEST_F(DebtReminderDialogTest, ChannelChoiceRefreshesThePreviewAndSuccessNamesTheChannels)
{
    scripted = true;
    templates->whatsapp = QStringLiteral("WA {customer}");
    templates->sms = QStringLiteral("SMS {customer}");
    build();
    DebtReminderDialog *dialog = open(customer.balance);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->channelBox()->currentText(), QStringLiteral("Her İkisi (WhatsApp + SMS)"));
    EXPECT_EQ(dialog->previewText(), QStringLiteral("WA Ayşe Işık"));
    auto *preview = dialog->findChild<QLabel *>(QStringLiteral("reminderPreview"));
    dialog->channelBox()->setCurrentIndex(1);
    // QComboBox emits activated() for a user's choice and not for setCurrentIndex(), so the signal
    // is sent by hand to stand for the click.
    Q_EMIT dialog->channelBox()->activated(1);
    EXPECT_EQ(dialog->channel(), QStringLiteral("sms"));
    EXPECT_EQ(preview->text(), QStringLiteral("SMS Ayşe Işık"));

    dialog->setChannel(QStringLiteral("both"));
    // WhatsApp refuses while SMS keeps its scripted default and goes through, so one delivery is
    // enough for a success notice.
    whatsapp->answer = Answer::no;
    dialog->sendButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return dialogGone(); }));
    EXPECT_EQ(notice(), QStringLiteral("✅ Borç hatırlatması başarıyla iletildi (SMS)."));
    EXPECT_EQ(noticeColour(), AppColors::primary);
    // Each channel leaves a row of its own, the failed WhatsApp attempt first and the delivered
    // SMS after it.
    ASSERT_EQ(logs->rows.size(), 2U);
    EXPECT_EQ(logs->rows[0].status, SmsLogStatus::failed);
    EXPECT_EQ(logs->rows[1].status, SmsLogStatus::sent);

    whatsapp->answer = Answer::yes;
    dialog = open(customer.balance);
    ASSERT_NE(dialog, nullptr);
    dialog->sendButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return dialogGone(); }));
    EXPECT_EQ(notice(), QStringLiteral("✅ Borç hatırlatması başarıyla iletildi (WhatsApp + SMS)."));
}

// The first half freezes a sending midway to look at the locked dialog. The second half makes the
// call itself fail and checks that the dialog is unlocked again.
TEST_F(DebtReminderDialogTest, WhileSendingEverythingWaitsAndAFailedCallKeepsTheDialog)
{
    scripted = true;
    templates->whatsapp = QStringLiteral("WA {customer}");
    // Must be set before build(), which decides there which outbox the container gets.
    held = std::make_shared<HeldWhatsapp>();
    channelSetting = QStringLiteral("whatsapp");
    build();
    DebtReminderDialog *dialog = open(customer.balance);
    ASSERT_NE(dialog, nullptr);
    dialog->sendButton()->click();
    // The click returns while the send is still suspended on the held answer, so the state can be
    // checked without waiting.
    EXPECT_TRUE(dialog->isSending());
    EXPECT_EQ(dialog->sendButton()->text(), QStringLiteral("Gönderiliyor..."));
    for (QPushButton *button :
         { dialog->sendButton(), dialog->pdfButton(), dialog->cancelButton() })
        EXPECT_FALSE(button->isEnabled());
    test::grabToPng(&screen, QSize(1366, 768), QStringLiteral("debt_reminder_dialog_sending_1366"));
    // Resumes the suspended send with a success, after which the dialog can close.
    held->answer.complete(true);
    ASSERT_TRUE(test::waitUntil([&] { return dialogGone(); }));
    EXPECT_EQ(notice(), QStringLiteral("✅ Borç hatırlatması başarıyla iletildi (WhatsApp)."));
    finish();

    // The service cannot be built: the call fails, the dialog stays and can be used again.
    build({ debtReminderServiceProvider.overrideWith(
            [](Ref &) -> std::shared_ptr<DebtReminderService> {
                // Thrown when the provider is asked for the service, so the failure reaches the
                // dialog as an exception and not as an undelivered reminder. Its text must appear
                // in the notice after the fixed beginning.
                throw AppError(QStringLiteral("servis hazır değil"));
            }) });
    dialog = open(customer.balance);
    ASSERT_NE(dialog, nullptr);
    dialog->sendButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return !notice().isEmpty() && !dialog->isSending(); }));
    EXPECT_FALSE(dialogGone());
    EXPECT_TRUE(notice().startsWith(QStringLiteral("Hatırlatma gönderilirken hata oluştu: ")));
    EXPECT_TRUE(notice().contains(QStringLiteral("servis hazır değil")));
    EXPECT_TRUE(dialog->sendButton()->isEnabled());
    EXPECT_EQ(dialog->sendButton()->text(), QStringLiteral("Hatırlatıcıyı Gönder"));
}

// The PDF callback belongs to the reminder task, so its counter is checked after finish() has seen
// that task end.
TEST_F(DebtReminderDialogTest, PdfStatementRunsAfterTheDialogClosed)
{
    build();
    DebtReminderDialog *dialog = open(customer.balance);
    ASSERT_NE(dialog, nullptr);
    dialog->pdfButton()->click();
    finish();
    EXPECT_TRUE(dialogGone());
    EXPECT_EQ(pdfRuns, 1);

    dialog = open(customer.balance);
    ASSERT_NE(dialog, nullptr);
    dialog->cancelButton()->click();
    finish();
    // Still 1 from the first dialog: cancelling ends the task without running the callback.
    EXPECT_EQ(pdfRuns, 1);
}

} // namespace
} // namespace korvane
