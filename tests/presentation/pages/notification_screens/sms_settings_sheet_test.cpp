/*
 * Runs the SMS and WhatsApp settings page against a real settings row and the loopback cloud, from
 * opening to the stored result. A test usually writes a starting record with store(), opens the
 * sheet with open(), works its widgets and then saves or closes it; the sheet's task ends with
 * true after a save and false after a plain close. Results are read back through the repository,
 * or with SQL for the message log. A single outcome member follows the sheet opened last, so a
 * test that opens several finishes one before the next. Time stands still unless a test moves the
 * clock or a timer source by hand.
 */
#include "notification_screens_fixture.h"

#include "config/theme/app_colors.h"
#include "domain/notifications/message_templates.h"
#include "presentation/pages/notifications/evolution_qr_dialog.h"
#include "presentation/pages/notifications/sms_edit_template_dialog.h"
#include "presentation/pages/notifications/sms_settings_sheet.h"
#include "presentation/pages/notifications/sms_templates_section.h"
#include "presentation/widgets/confirm_dialog.h"
#include "presentation/widgets/full_screen_settings_page.h"
#include "presentation/widgets/korvane_switch.h"
#include "providers/notifications/notification_providers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Adds to the shared screen fixture a fixed date, direct access to the stored settings, and
// helpers that open, save and edit in the sheet.
class SmsSettingsSheetTest : public test::NotificationScreensTest
{
protected:
    void SetUp() override
    {
        NotificationScreensTest::SetUp();
        Clock::setInstance(clock);
    }
    // The base class goes first: it rejects the overlays still open and runs their events, and
    // these should still meet the fixed clock.
    void TearDown() override
    {
        NotificationScreensTest::TearDown();
        Clock::setInstance(nullptr);
    }

    // Goes to the repository rather than settingsProvider, so a check looks at what was stored and
    // not at what the provider holds.
    Settings stored() { return box.read(settingsRepositoryProvider)->getSettings(); }
    void store(const Settings::Changes &changes)
    {
        // Starts from the present record, so fields not named in the changes keep what an earlier
        // pass of a loop left there.
        box.read(settingsRepositoryProvider)->updateSettings(stored().copyWith(changes));
        // The write goes past the provider; without this the next sheet could open on the values
        // from before it.
        box.invalidate(settingsProvider);
    }

    // Opens the sheet as the settings screen's row does and waits for its three loads.
    SmsSettingsSheet *open()
    {
        // The task runs until the sheet closes, so its outcome is kept for the test to look at
        // later.
        outcome = test::start(SmsSettingsSheet::show(screen, box, timers));
        test::processEvents();
        SmsSettingsSheet *sheet = shown<SmsSettingsSheet>();
        test::waitForState([sheet] {
            return !sheet->whatsAppStatusLoading() && !sheet->checkingSimPermissions();
        });
        return sheet;
    }

    // For a save that is expected to succeed, as it waits for the sheet to close. Tests of a
    // refused save click the button themselves and wait for the notice instead.
    bool saveAndClose(SmsSettingsSheet *sheet)
    {
        sheet->saveButton()->click();
        test::waitForState([&] { return outcome->done; });
        return *outcome->value;
    }

    // The card number is also the entry's index in listTemplates().
    SmsEditTemplateDialog *openEditor(SmsSettingsSheet *sheet, int card)
    {
        sheet->templatesSection()->cardEditButton(card)->click();
        test::waitForState([&] { return shown<SmsEditTemplateDialog>() != nullptr; });
        return shown<SmsEditTemplateDialog>();
    }

    // Waits for `done`, moving the SIM sender's hand-driven waits on meanwhile.
    static void waitUntilState(const std::function<bool()> &done, ManualTimerSource &waits)
    {
        test::waitForState([&] {
            // Time moves one second per check and only while a wait is pending, so nothing is
            // pushed on once `done` holds.
            if (!done() && waits.pendingCount() > 0)
                waits.advanceMs(1000);
            return done();
        });
    }

    // The month matters: the limit test treats 12 as the current month and 11 as a past one.
    std::shared_ptr<ManualClock> clock
            = std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
    // Replaced by each open(), so wait for it to be done before opening another sheet.
    std::shared_ptr<test::TaskOutcome<bool>> outcome;
};

TEST_F(SmsSettingsSheetTest, ARecordWithoutNotificationSettingsOpensOnTheSmsTabWithTheDefaults)
{
    SmsSettingsSheet *sheet = open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(showsLabel(sheet->frame(), QStringLiteral("Müşteri Bildirimleri")));
    EXPECT_EQ(sheet->selectedChannel(), QStringLiteral("sms"));
    EXPECT_FALSE(sheet->smsSwitch()->isChecked());
    EXPECT_FALSE(sheet->reminderSwitch()->isChecked());
    EXPECT_TRUE(sheet->limitField()->text().isEmpty());
    EXPECT_EQ(sheet->minAmountField()->text(), QStringLiteral("100"));
    EXPECT_EQ(sheet->ageDaysField()->text(), QStringLiteral("15"));
    EXPECT_EQ(sheet->repeatDaysField()->text(), QStringLiteral("7"));
    EXPECT_TRUE(sheet->reminderOption(QStringLiteral("both"))->isChecked());
    EXPECT_EQ(sheet->listTemplates(), defaultTemplateEntries());
    EXPECT_EQ(sheet->templatesSection()->cards().size(), 11);
    // The desktop sends through a modem: with none chosen the page says so, asks for no
    // permission and lists no SIM.
    sheet->smsSwitch()->click();
    EXPECT_EQ(sheet->modemChoice()->currentText(), QStringLiteral("Modem yok"));
    EXPECT_TRUE(sheet->modemNotice()->isVisibleTo(sheet));
    EXPECT_TRUE(sheet->modemNotice()->text().startsWith(
            QStringLiteral("SMS modemi seçilmedi: SMS gönderilemez.")));
    EXPECT_FALSE(sheet->permissionButton()->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->simChoice()->isVisibleTo(sheet));
    // Both sizes are grabbed from the same open sheet, a wide window and a small one.
    for (const QSize size : { QSize(1366, 768), QSize(800, 600) })
        test::grabToPng(&host, size, QStringLiteral("sms_settings_sms_%1").arg(size.width()));
}

TEST_F(SmsSettingsSheetTest, SavingStoresTheFieldsAsTypedOrTheirFallbacks)
{
    struct Case
    {
        const char *limit;
        const char *minAmount;
        const char *ageDays;
        const char *repeatDays;
        std::optional<int> storedLimit;
        double storedMin;
        int storedAge;
        int storedRepeat;
    };
    // The limit tells empty from unreadable: "" removes it, while "abc" keeps the stored 40. The
    // other three fall back to 100, 15 and 7 when empty, and "x" as an age gives 15 too. In
    // amounts the comma marks the decimals and the dot the thousands, so "99,5" is 99.5 and
    // "1.500" is 1500. Zero and -1 are stored as typed.
    const Case cases[] = {
        // An empty field takes a stored limit back to none.
        { "", "250", "30", "3", std::nullopt, 250.0, 30, 3 },
        { "abc", "", "", "", 40, 100.0, 15, 7 },
        { " 120 ", "99,5", "x", "14", 120, 99.5, 15, 14 },
        { "0", "1.500", "-1", "0", 0, 1500.0, -1, 0 },
    };
    for (const Case &c : cases) {
        // The clicks below toggle, so both switches have to start off; left on by the pass before,
        // they would be turned off instead. The stored 40 is there for the "abc" case to fall back
        // to.
        store({ .smsEnabled = false,
                .smsAutoDebtReminderEnabled = false,
                .autoDebtReminderChannel = QStringLiteral("both"),
                .smsSimSubscriptionId = 7,
                .smsMonthlyLimit = 40 });
        SmsSettingsSheet *sheet = open();
        EXPECT_EQ(sheet->limitField()->text(), QStringLiteral("40"));
        sheet->smsSwitch()->click();
        sheet->reminderSwitch()->click();
        sheet->reminderOption(QStringLiteral("whatsapp"))->click();
        sheet->limitField()->setText(QString::fromUtf8(c.limit));
        sheet->minAmountField()->setText(QString::fromUtf8(c.minAmount));
        sheet->ageDaysField()->setText(QString::fromUtf8(c.ageDays));
        sheet->repeatDaysField()->setText(QString::fromUtf8(c.repeatDays));
        EXPECT_TRUE(saveAndClose(sheet)) << c.limit;

        const Settings saved = stored();
        EXPECT_TRUE(saved.smsEnabled);
        EXPECT_EQ(saved.smsProvider, QStringLiteral("sim"));
        EXPECT_EQ(saved.smsMonthlyLimit, c.storedLimit) << c.limit;
        EXPECT_EQ(saved.smsAutoDebtReminderMinAmount, c.storedMin) << c.minAmount;
        EXPECT_EQ(saved.smsAutoDebtReminderDays, c.storedAge) << c.ageDays;
        EXPECT_EQ(saved.autoDebtReminderRepeatDays, c.storedRepeat) << c.repeatDays;
        EXPECT_TRUE(saved.smsAutoDebtReminderEnabled);
        EXPECT_EQ(saved.autoDebtReminderChannel, QStringLiteral("whatsapp"));
        // No SIM was reported, so the stored one stays.
        EXPECT_EQ(saved.smsSimSubscriptionId, 7);
        // The templates were not touched, so reading the stored list back has to give the
        // defaults.
        EXPECT_EQ(parseFlexibleSmsTemplates(saved.smsTemplate), defaultTemplateEntries());
    }

    // A minimum debt that is no amount is refused with its reason and nothing is stored.
    SmsSettingsSheet *sheet = open();
    // The dot would have to be followed by a group of three digits, so "99.5" is refused rather
    // than read as 995 or 99.5.
    sheet->minAmountField()->setText(QStringLiteral("99.5"));
    sheet->saveButton()->click();
    test::waitForState([&] {
        return notices().contains(
                QStringLiteral("Hata: Nokta yalnızca binlikleri üçerli ayırır; kuruşu virgülle "
                               "yazın (örn. 1.250,50)."));
    });
    EXPECT_FALSE(outcome->done);
    // 1500 is what the last case above stored with "1.500"; finding it unchanged shows that the
    // refused save wrote nothing.
    EXPECT_EQ(stored().smsAutoDebtReminderMinAmount, 1500.0);
    sheet->frame()->closeButton()->click();
    test::waitForState([&] { return outcome->done; });
}

TEST_F(SmsSettingsSheetTest, TheLimitBannerAndUsageFollowTheTypedLimitAndThisMonthsCount)
{
    struct Case
    {
        std::optional<int> storedLimit;
        int sent;
        int month;
        const char *typed; // nullptr: left as opened
        bool banner;
        const char *figures; // nullptr: no usage box
        QColor bar;
    };
    // The banner shows once the count reaches the limit, so a limit of 0 shows it with nothing
    // sent, though without a usage box. A count from month 11 is read as 0 in December: "0 / 100
    // SMS". Typing "80" over a stored 100 puts 85 sent messages past the limit, while "abc" keeps
    // the 100.
    const Case cases[] = {
        { 0, 0, 12, nullptr, true, nullptr, {} },
        { 100, 85, 12, nullptr, false, "85 / 100 SMS", AppColors::secondary },
        { 100, 100, 12, nullptr, true, "100 / 100 SMS", AppColors::error },
        { 100, 100, 11, nullptr, false, "0 / 100 SMS", AppColors::primary },
        { 100, 85, 12, "abc", false, "85 / 100 SMS", AppColors::secondary },
        { 100, 85, 12, "80", true, "85 / 80 SMS", AppColors::error },
        { std::nullopt, 85, 12, nullptr, false, nullptr, {} },
    };
    for (const Case &c : cases) {
        // The limit is an optional inside an optional: the outer one says whether to change it,
        // the inner one is the value. An empty outer one would leave the 100 of the pass before,
        // so "no limit" has a value of its own.
        store({ .smsEnabled = true,
                .smsMonthlyLimit = c.storedLimit
                        ? std::optional<std::optional<int>>(c.storedLimit)
                        : Settings::noSmsMonthlyLimit(),
                .smsSentThisMonth = c.sent,
                .smsLimitResetMonth = c.month });
        SmsSettingsSheet *sheet = open();
        // The text is typed but not saved, so the checks that follow show the page reacting to the
        // field itself.
        if (c.typed)
            sheet->limitField()->setText(QString::fromUtf8(c.typed));
        // Names the case in a failure message; -1 stands for no limit and "-" for nothing typed.
        const QString note = QStringLiteral("limit %1 sent %2 month %3 typed %4")
                                     .arg(c.storedLimit.value_or(-1))
                                     .arg(c.sent)
                                     .arg(c.month)
                                     .arg(QString::fromUtf8(c.typed ? c.typed : "-"));
        EXPECT_EQ(sheet->limitBanner()->isVisibleTo(sheet), c.banner) << note;
        if (c.banner) {
            // The banner quotes the limit in force, the typed one before the stored one: "(80
            // SMS)" for the case with 80 over 100.
            EXPECT_TRUE(sheet->limitBannerText()->text().startsWith(
                    QStringLiteral("Bu ayki limitiniz (")
                    + (c.typed ? QString::fromUtf8(c.typed) : QString::number(*c.storedLimit))
                    + QStringLiteral(" SMS) dolmuştur.")))
                    << note;
        }
        EXPECT_EQ(sheet->usageBox()->isVisibleTo(sheet), c.figures != nullptr) << note;
        if (c.figures) {
            EXPECT_EQ(sheet->usageFigures()->text(), QString::fromUtf8(c.figures)) << note;
            // The bar keeps its colour as a name in a property, so names are compared instead of
            // painted pixels.
            EXPECT_EQ(sheet->usageBar()->property("barColor").toString(), c.bar.name()) << note;
        }
        // Switching to WhatsApp hides the banner; switching tabs is never stored.
        sheet->whatsAppTab()->click();
        EXPECT_FALSE(sheet->limitBanner()->isVisibleTo(sheet)) << note;
        sheet->frame()->closeButton()->click();
        // The task has to end before the next pass, whose open() replaces the outcome.
        test::waitForState([&] { return outcome->done; });
        EXPECT_FALSE(*outcome->value);
    }
}

TEST_F(SmsSettingsSheetTest, TheWhatsAppTabShowsTheLinkFromTheCloud)
{
    struct Case
    {
        Json pairing;
        QString status;
        QString tab;
    };
    // The phone number wins over the name when the cloud gives both; with a name alone, the name
    // is shown.
    const Case cases[] = {
        { Json { { "connect", false } }, QStringLiteral("Bağlı değil — QR ile bağlayın"),
          QStringLiteral("Bağlantı gerekli") },
        { Json { { "connect", true }, { "name", "Yıldız Market" } },
          QStringLiteral("Yıldız Market bağlı ✓"), QStringLiteral("Bağlı") },
        { Json { { "connect", true }, { "name", "Yıldız" }, { "phone", "905321112233" } },
          QStringLiteral("905321112233 bağlı ✓"), QStringLiteral("Bağlı") },
    };
    for (const Case &c : cases) {
        // Reset and pairing come before open(), because the sheet asks the cloud for the link
        // while it opens.
        control("reset");
        control("whatsapp/pairing", c.pairing);
        SmsSettingsSheet *sheet = open();
        sheet->whatsAppTab()->click();
        EXPECT_EQ(sheet->whatsAppStatusText()->text(), c.status);
        EXPECT_TRUE(showsLabel(sheet->whatsAppTab(), c.tab)) << c.status;
        // Just one of the two buttons is offered at a time, depending on the link.
        EXPECT_EQ(sheet->whatsAppConnectButton()->isVisibleTo(sheet), !sheet->whatsAppConnected());
        EXPECT_EQ(sheet->whatsAppDisconnectButton()->isVisibleTo(sheet), sheet->whatsAppConnected());
        // The hazelnut entries have no WhatsApp switch of their own in the list.
        const int hazelnut = 9;
        // Ties the index to the entry it is meant for: if the default list changes its order, the
        // test stops here instead of checking another card.
        ASSERT_EQ(json::text(sheet->listTemplates()[hazelnut], "id"),
                  QStringLiteral("hazelnut_escrow_created"));
        EXPECT_EQ(sheet->templatesSection()->cardSwitchLabel(hazelnut)->text(),
                  QStringLiteral("Bu işlem için desteklenmiyor"));
        EXPECT_FALSE(sheet->templatesSection()->cardSwitch(hazelnut)->isEnabled());
        // An ordinary card's WhatsApp switch can be used only while the link stands, in contrast
        // to the hazelnut one, which stays disabled either way.
        EXPECT_EQ(sheet->templatesSection()->cardSwitch(0)->isEnabled(), sheet->whatsAppConnected());
        if (sheet->whatsAppConnected()) {
            for (const QSize size : { QSize(1366, 768), QSize(800, 600) })
                test::grabToPng(&host, size, QStringLiteral("sms_settings_whatsapp_%1").arg(size.width()));
        }
        sheet->frame()->closeButton()->click();
        test::waitForState([&] { return outcome->done; });
    }
    // A failing status request leaves the last known state without a message.
    control("reset");
    // One scripted answer is enough: it goes to the request the sheet makes while opening.
    script("/api/v1/whatsapp/evolution/status", 503, Json::object());
    SmsSettingsSheet *sheet = open();
    // The sheet before this one was linked, so false here shows that a new sheet starts unlinked
    // and does not take over what the last one knew.
    EXPECT_FALSE(sheet->whatsAppConnected());
    EXPECT_TRUE(notices().isEmpty());
}

TEST_F(SmsSettingsSheetTest, PairingFromTheWhatsAppCardReloadsTheLink)
{
    // The sheet's own status request is the first poll, the dialog's first tick the second.
    control("whatsapp/pairing", Json { { "open_after_polls", 2 }, { "name", "Dükkan" } });
    SmsSettingsSheet *sheet = open();
    sheet->whatsAppTab()->click();
    ASSERT_FALSE(sheet->whatsAppConnected());
    sheet->whatsAppConnectButton()->click();
    // The dialog has to reach the waiting state before time is moved, so that its poll timer is
    // there to fire.
    test::waitForState([&] {
        auto *dialog = shown<EvolutionQRDialog>();
        return dialog && dialog->qrState() == EvolutionQRDialog::QRState::waitingForScan;
    });
    // Fires the dialog's poll, the second status request, at which the cloud double reports the
    // link as open.
    timers.advanceMs(4000);
    test::waitForState([&] {
        return shown<EvolutionQRDialog>()->qrState() == EvolutionQRDialog::QRState::connected;
    });
    // After this pause the sheet asks for the link again with no further click, and the card shows
    // the new name.
    timers.advanceMs(2000);
    test::waitForState([&] { return sheet->whatsAppConnected() && !sheet->whatsAppStatusLoading(); });
    EXPECT_EQ(sheet->whatsAppStatusText()->text(), QStringLiteral("Dükkan bağlı ✓"));
    EXPECT_TRUE(sheet->templatesSection()->cardSwitch(0)->isEnabled());

    // Cutting the link in the dialog clears the card.
    sheet->whatsAppDisconnectButton()->click();
    // With the link already up, the dialog goes to its connected state without a scan, and no
    // timer needs moving from here on.
    test::waitForState([&] {
        auto *dialog = shown<EvolutionQRDialog>();
        return dialog && dialog->qrState() == EvolutionQRDialog::QRState::connected;
    });
    // Cutting the link takes three steps: the card's button opens the dialog, the dialog's button
    // asks, and the confirmation does it.
    shown<EvolutionQRDialog>()->disconnectButton()->click();
    test::waitForState([&] { return shown<ConfirmDialog>() != nullptr; });
    shown<ConfirmDialog>()->confirmButton()->click();
    test::waitForState([&] { return !sheet->whatsAppConnected(); });
    EXPECT_EQ(sheet->whatsAppStatusText()->text(), QStringLiteral("Bağlı değil — QR ile bağlayın"));
}

TEST_F(SmsSettingsSheetTest, ASaveTheDatabaseRefusesKeepsThePageOpenWithTheError)
{
    SmsSettingsSheet *sheet = open();
    sheet->smsSwitch()->click();
    // The lock goes in after the sheet has opened, so its loads are not affected and the refusal
    // hits the save alone.
    installLock(R"({"phase":"locked"})");
    sheet->saveButton()->click();
    test::waitForState([&] {
        return std::any_of(notices().cbegin(), notices().cend(), [](const QString &text) {
            return text.startsWith(QStringLiteral("Hata: "));
        });
    });
    // Gives a sheet that wrongly closes after the error the chance to do so before the checks.
    test::processEvents();
    EXPECT_FALSE(outcome->done);
    EXPECT_EQ(shown<SmsSettingsSheet>(), sheet);
    // The change the user made is still on the page, so the same sheet can save it once the lock
    // is gone.
    EXPECT_TRUE(sheet->smsSwitch()->isChecked());
    installLock(nullptr);
    EXPECT_TRUE(saveAndClose(sheet));
    EXPECT_TRUE(stored().smsEnabled);
}

TEST_F(SmsSettingsSheetTest, EditingTheDefaultSaleEntryStoresItUnderItsEventId)
{
    SmsSettingsSheet *sheet = open();
    sheet->smsSwitch()->click();
    // The default entry carries the short id "sale" and has no delete button. Saving it in the
    // editor swaps the id for the event's own, "sale_created", and from then on it counts as an
    // entry that can be deleted.
    ASSERT_EQ(json::text(sheet->listTemplates()[0], "id"), QStringLiteral("sale"));
    EXPECT_EQ(sheet->templatesSection()->cardDeleteButton(0), nullptr);
    SmsEditTemplateDialog *editor = openEditor(sheet, 0);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->titleLabel()->text(), QStringLiteral("SMS Şablonunu Düzenle"));
    EXPECT_EQ(editor->eventChoice()->currentText(), QStringLiteral("Satış Tamamlandığında"));
    for (const QSize size : { QSize(1366, 768), QSize(800, 600) })
        test::grabToPng(&host, size, QStringLiteral("sms_template_editor_%1").arg(size.width()));
    editor->textField()->setPlainText(QStringLiteral("  Sayın {customer}, satışınız tamam. {business}  "));
    editor->saveButton()->click();
    // The editor's result reaches the list some time after the click, so the changed id is the
    // sign that it has arrived.
    test::waitForState([&] {
        return json::text(sheet->listTemplates()[0], "id") == QLatin1String("sale_created");
    });

    const Json &edited = sheet->listTemplates()[0];
    EXPECT_EQ(json::text(edited, "id"), QStringLiteral("sale_created"));
    EXPECT_EQ(json::text(edited, "sms_template"), QStringLiteral("Sayın {customer}, satışınız tamam. {business}"));
    // An SMS edit writes its text under both keys, so the short "template" never differs from
    // "sms_template" here.
    EXPECT_EQ(edited["template"], edited["sms_template"]);
    EXPECT_EQ(edited["sms_enabled"], true);
    // Under its event id the entry can be deleted.
    EXPECT_NE(sheet->templatesSection()->cardDeleteButton(0), nullptr);
    EXPECT_TRUE(saveAndClose(sheet));

    // Parsed as plain JSON to see exactly what was stored: 11 entries, as the edit replaced the
    // first one in place. parseFlexibleSmsTemplates() finds no "sale" among them and adds the
    // default, which makes 12.
    const Json storedList = *json::parse(stored().smsTemplate->toUtf8());
    EXPECT_EQ(storedList[0]["id"], "sale_created");
    EXPECT_EQ(storedList.size(), 11u);
    // Opened again, the default "sale" entry comes back at the end; the edited one stays first.
    const Json reread = parseFlexibleSmsTemplates(stored().smsTemplate);
    ASSERT_EQ(reread.size(), 12u);
    EXPECT_EQ(reread[0]["id"], "sale_created");
    EXPECT_EQ(reread[11]["id"], "sale");
}

TEST_F(SmsSettingsSheetTest, DeletingAnEntryAndLeavingUnsavedKeepsTheStoredList)
{
    // Stores the list explicitly, so that there is a stored text to compare with at the end.
    store({ .smsTemplate = encodeTemplateEntries(defaultTemplateEntries()) });
    SmsSettingsSheet *sheet = open();
    const int before = int(sheet->listTemplates().size());
    QPushButton *remove = sheet->templatesSection()->cardDeleteButton(4);
    ASSERT_NE(remove, nullptr);
    remove->click();
    // Waits for the cards as well as the list: both have to be one shorter, which shows that they
    // stay in step.
    test::waitForState([&] { return sheet->templatesSection()->cards().size() == before - 1; });
    EXPECT_EQ(int(sheet->listTemplates().size()), before - 1);
    sheet->frame()->closeButton()->click();
    test::waitForState([&] { return outcome->done; });
    // A plain close ends the task with false, and the deletion, made in the sheet's own list, is
    // dropped with it.
    EXPECT_FALSE(*outcome->value);
    EXPECT_EQ(*json::parse(stored().smsTemplate->toUtf8()), defaultTemplateEntries());
}

TEST_F(SmsSettingsSheetTest, SmsSwitchesFollowTheMasterSwitchAndWriteBothFlags)
{
    SmsSettingsSheet *sheet = open();
    SmsTemplatesSection *section = sheet->templatesSection();
    // The master switch is off in a fresh record, and the cards' SMS switches are locked with it.
    EXPECT_FALSE(section->cardSwitch(1)->isEnabled());
    sheet->smsSwitch()->click();
    ASSERT_TRUE(section->cardSwitch(1)->isEnabled());
    section->cardSwitch(1)->click();
    test::waitForState([&] { return !sheet->templatesSection()->cardActive(1); });
    // Both flags are written together, the SMS one and the short "enabled", so neither is left
    // saying the opposite of the other.
    EXPECT_EQ(sheet->listTemplates()[1]["sms_enabled"], false);
    EXPECT_EQ(sheet->listTemplates()[1]["enabled"], false);
    EXPECT_EQ(section->cardSwitchLabel(1)->text(), QStringLiteral("SMS Gönderimi Kapalı"));
}

TEST_F(SmsSettingsSheetTest, SmsLeftSendingByAStopAreOfferedForResendingOrDropping)
{
    // The SMS sender gets a timer source of its own, apart from the one the screen runs on, so its
    // waits can be moved without setting off the sheet's. It is put in before the sheet opens and
    // anything is sent.
    auto smsTimers = std::make_shared<ManualTimerSource>();
    box.set(notificationTimerSourceProvider, std::static_pointer_cast<TimerSource>(smsTimers));
    store({ .smsEnabled = true });
    // Writes a log row that still says "sending", as a program stopped in the middle of a send
    // would leave it.
    const auto interrupt = [&](const QString &id) {
        box.read(smsLogRepositoryProvider)
                ->insertLog({ .id = id,
                              .phone = QStringLiteral("905321112233"),
                              .eventType = QStringLiteral("sale_created"),
                              .message = QStringLiteral("Merhaba Ayşe"),
                              .status = SmsLogStatus::sending,
                              .createdAt = clock->now() });
    };
    interrupt(QStringLiteral("log-1"));
    interrupt(QStringLiteral("log-2"));

    SmsSettingsSheet *sheet = open();
    // open() waits for the link status and the permissions, so the interrupted rows need a wait of
    // their own.
    test::waitForState([&] { return sheet->interruptedLogs().size() == 2; });
    EXPECT_TRUE(sheet->interruptedBanner()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->interruptedTitle()->text(), QStringLiteral("2 Adet SMS'in Durumu Belirsiz Kaldı"));
    for (const QSize size : { QSize(1366, 768), QSize(800, 600) })
        test::grabToPng(&host, size, QStringLiteral("sms_settings_interrupted_%1").arg(size.width()));
    // The banner belongs to the SMS tab.
    sheet->whatsAppTab()->click();
    EXPECT_FALSE(sheet->interruptedBanner()->isVisibleTo(sheet));
    sheet->smsTab()->click();

    // The desktop has no SIM: both fail again and are no longer unclear.
    sheet->resendButton()->click();
    // Both buttons are locked while the resend runs, so the same rows cannot be sent twice or
    // dropped halfway.
    EXPECT_FALSE(sheet->resendButton()->isEnabled());
    EXPECT_FALSE(sheet->discardButton()->isEnabled());
    waitUntilState([&] { return !sheet->isResending(); }, *smsTimers);
    EXPECT_TRUE(notices().contains(QStringLiteral("Gönderildi: 0 ✅ | Başarısız: 2 ❌")));
    // A failure is a known result, so the rows leave the unclear list even though nothing was
    // sent.
    EXPECT_TRUE(sheet->interruptedLogs().isEmpty());
    EXPECT_FALSE(sheet->interruptedBanner()->isVisibleTo(sheet));
    sheet->frame()->closeButton()->click();
    test::waitForState([&] { return outcome->done; });

    interrupt(QStringLiteral("log-3"));
    sheet = open();
    // One row, not three: the first two were settled as failed by the resend and are not offered
    // again.
    test::waitForState([&] { return sheet->interruptedLogs().size() == 1; });
    sheet->discardButton()->click();
    test::waitForState([&] { return sheet->interruptedLogs().isEmpty(); });
    EXPECT_TRUE(notices().contains(QStringLiteral("Belirsiz durumdaki SMS kayıtları iptal edildi.")));
    EXPECT_FALSE(sheet->interruptedBanner()->isVisibleTo(sheet));
    // Asks the table itself: dropping keeps the row and marks it cancelled instead of deleting it.
    const Json row = gateway.rawQuery(QStringLiteral("SELECT status FROM sms_logs WHERE id = 'log-3'")).at(0);
    EXPECT_EQ(row["status"], "cancelled");
}

} // namespace
} // namespace korvane
