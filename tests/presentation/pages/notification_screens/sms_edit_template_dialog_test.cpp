/*
 * Checks the dialog that edits one message template by driving its widgets directly and looking at
 * the entry it hands back. Each test builds an Editing from a stored entry, or from none for a new
 * one, and from the channel, "sms" or "whatsapp", which decides the keys written and the text
 * shown at opening. A successful save() passes the finished entry to a callback that collects it
 * in a list; a refused one leaves the list as it was. No database or cloud takes part, and the
 * window is shown just for the chip test, which needs keyboard focus.
 */
#include "presentation/pages/notifications/sms_edit_template_dialog.h"

#include "config/theme/app_colors.h"
#include "domain/notifications/message_templates.h"
#include "support/test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// A dialog together with the entries it handed over. The callback captures this, so an Editing has
// to stay where it was built.
struct Editing
{
    explicit Editing(std::optional<Json> entry, const char *channel)
        : dialog(std::move(entry), [this](Json e) { saved.push_back(std::move(e)); },
                 QString::fromUtf8(channel))
    {
        dialog.resize(560, 760);
    }
    // Declared before the dialog: members are built in this order and destroyed in reverse, so the
    // list is there before the callback can run and outlives the dialog.
    std::vector<Json> saved;
    SmsEditTemplateDialog dialog;
};

TEST(SmsEditTemplateDialogTest, TheCounterCountsUtf16UnitsAndWarnsPast160)
{
    struct Case
    {
        QString text;
        QString counter;
        bool warning;
    };
    // 160 units is the last length in the muted colour, 161 the first in the warning one. Past the
    // limit the text still says 1 SMS; the figure and the colour change.
    const Case cases[] = {
        { QString(160, QLatin1Char('a')), QStringLiteral("160 / 160 karakter (1 SMS)"), false },
        { QString(161, QLatin1Char('a')), QStringLiteral("161 / 160 karakter (1 SMS)"), true },
        // An emoji is two units; a trailing space counts as typed.
        { QStringLiteral("😀").repeated(80), QStringLiteral("160 / 160 karakter (1 SMS)"), false },
        { QStringLiteral("😀").repeated(80) + QLatin1Char(' '), QStringLiteral("161 / 160 karakter (1 SMS)"),
          true },
        { QString(), QStringLiteral("0 / 160 karakter (1 SMS)"), false },
    };
    // One dialog runs through the cases in turn, so going from 161 back to 160 or to nothing also
    // checks that the warning colour is taken off again.
    Editing editing(std::nullopt, "sms");
    for (const Case &c : cases) {
        editing.dialog.textField()->setPlainText(c.text);
        QLabel *counter = editing.dialog.counter();
        EXPECT_EQ(counter->text(), c.counter);
        EXPECT_EQ(counter->palette().color(QPalette::WindowText),
                  c.warning ? AppColors::warning : AppColors::muted)
                << c.counter;
    }
    // The WhatsApp editor has no counter. The temporary Editing lives to the end of the full
    // expression, long enough for the comparison.
    EXPECT_EQ(Editing(std::nullopt, "whatsapp").dialog.counter(), nullptr);
}

TEST(SmsEditTemplateDialogTest, SavingBuildsTheEntryForItsChannel)
{
    struct Case
    {
        const char *name;
        std::optional<Json> entry;
        const char *channel;
        Json expected;
    };
    // An entry with the short keys only. Saved for SMS, its enabled = false carries over to
    // sms_enabled; saved for WhatsApp, whatsapp_enabled starts as true and the old text is copied
    // to sms_template. The unknown key "extra" has to survive both, and the short id "sale"
    // becomes "sale_created".
    const Json shortShape { { "id", "sale" }, { "name", "Satış" }, { "template", "Eski {amount}" },
                            { "enabled", false }, { "extra", 3 } };
    const Case cases[] = {
        { "new WhatsApp entry", std::nullopt, "whatsapp",
          Json { { "id", "sale_created" }, { "name", "Yeni" }, { "whatsapp_template", "Metin" },
                 { "whatsapp_enabled", true }, { "sms_template", "" }, { "template", "" } } },
        { "new SMS entry", std::nullopt, "sms",
          Json { { "id", "sale_created" }, { "name", "Yeni" }, { "sms_template", "Metin" },
                 { "template", "Metin" }, { "sms_enabled", true }, { "enabled", true },
                 { "whatsapp_template", "" } } },
        // A stored short entry keeps its keys and order; missing keys come after.
        { "short shape over SMS", shortShape, "sms",
          Json { { "id", "sale_created" }, { "name", "Yeni" }, { "template", "Metin" },
                 { "enabled", false }, { "extra", 3 }, { "sms_template", "Metin" },
                 { "sms_enabled", false }, { "whatsapp_template", "" } } },
        { "short shape over WhatsApp", shortShape, "whatsapp",
          Json { { "id", "sale_created" }, { "name", "Yeni" }, { "template", "Eski {amount}" },
                 { "enabled", false }, { "extra", 3 }, { "whatsapp_template", "Metin" },
                 { "whatsapp_enabled", true }, { "sms_template", "Eski {amount}" } } },
    };
    for (const Case &c : cases) {
        Editing editing(c.entry, c.channel);
        editing.dialog.nameField()->setText(QStringLiteral(" Yeni "));
        // Blanks and line breaks around both values are trimmed: the expected entries hold "Yeni"
        // and "Metin".
        editing.dialog.textField()->setPlainText(QStringLiteral("\nMetin\n"));
        ASSERT_TRUE(editing.dialog.save()) << c.name;
        ASSERT_EQ(editing.saved.size(), 1u) << c.name;
        // The dumps are compared as text, so the order of the keys counts along with their values.
        EXPECT_EQ(json::dump(editing.saved[0]), json::dump(c.expected)) << c.name;
        // The fields are still filled in, so this refusal comes from the save before it, not from
        // a blank field.
        EXPECT_FALSE(editing.dialog.save()) << "saved twice: " << c.name;
    }
}

TEST(SmsEditTemplateDialogTest, BlankFieldsStayOpenWithTheirMessages)
{
    // Spaces and line breaks alone count as blank. Both messages appear after one save(), and the
    // refusal does not use the dialog up: once the fields are filled, the same dialog saves.
    Editing editing(std::nullopt, "sms");
    editing.dialog.nameField()->setText(QStringLiteral("   "));
    editing.dialog.textField()->setPlainText(QStringLiteral(" \n "));
    EXPECT_FALSE(editing.dialog.save());
    EXPECT_TRUE(editing.saved.empty());
    EXPECT_EQ(editing.dialog.nameError()->text(), QStringLiteral("Şablon adı gerekli"));
    // isHidden() asks about the label's own state; isVisible() would be false here whatever the
    // dialog did, because its window is never shown.
    EXPECT_FALSE(editing.dialog.nameError()->isHidden());
    EXPECT_EQ(editing.dialog.textError()->text(), QStringLiteral("Şablon içeriği gerekli"));
    EXPECT_FALSE(editing.dialog.textError()->isHidden());
    editing.dialog.nameField()->setText(QStringLiteral("Ad"));
    editing.dialog.textField()->setPlainText(QStringLiteral("Metin"));
    EXPECT_TRUE(editing.dialog.save());
}

TEST(SmsEditTemplateDialogTest, OpensWithTheEventAndTextTheEntryGives)
{
    struct Case
    {
        const char *name;
        Json entry;
        const char *channel;
        QString event;
        QString text;
    };
    const QString builtInOrderReady = *builtInWhatsappTemplate(QStringLiteral("order_ready"));
    // Event and text are worked out separately: "order_shipped" falls back to the sale event, yet
    // its text "Yolda" stays. On WhatsApp an entry's own text is shown trimmed, but one that
    // equals the SMS text, or the old plain wording, gives way to the built-in template.
    const Case cases[] = {
        { "short id", Json { { "id", "debt" }, { "template", "Borç {debt}" } }, "sms",
          QStringLiteral("Borç Eklendiğinde"), QStringLiteral("Borç {debt}") },
        { "event the choice lacks", Json { { "id", "order_shipped" }, { "sms_template", "Yolda" } },
          "sms", QStringLiteral("Satış Tamamlandığında"), QStringLiteral("Yolda") },
        { "own WhatsApp text", Json { { "id", "order_ready" }, { "whatsapp_template", " *Hazır* " } },
          "whatsapp", QStringLiteral("Sipariş Hazırlandığında"), QStringLiteral("*Hazır*") },
        { "WhatsApp text equal to the SMS one",
          Json { { "id", "order_ready" }, { "sms_template", "Aynı" }, { "whatsapp_template", "Aynı" } },
          "whatsapp", QStringLiteral("Sipariş Hazırlandığında"), builtInOrderReady },
        { "old plain WhatsApp text",
          Json { { "id", "order_ready" }, { "whatsapp_template", "Merhaba {customer}" } }, "whatsapp",
          QStringLiteral("Sipariş Hazırlandığında"), builtInOrderReady },
    };
    for (const Case &c : cases) {
        Editing editing(c.entry, c.channel);
        EXPECT_EQ(editing.dialog.eventChoice()->currentText(), c.event) << c.name;
        EXPECT_EQ(editing.dialog.textField()->toPlainText(), c.text) << c.name;
    }
    // Eleven events are offered, order_shipped is not; saving the shipped entry makes it a sale.
    Editing shipped(cases[1].entry, "sms");
    EXPECT_EQ(shipped.dialog.eventChoice()->count(), 11);
    EXPECT_EQ(shipped.dialog.eventChoice()->findData(QStringLiteral("order_shipped")), -1);
    shipped.dialog.nameField()->setText(QStringLiteral("Kargo"));
    ASSERT_TRUE(shipped.dialog.save());
    EXPECT_EQ(shipped.saved[0]["id"], "sale_created");
    // Choosing another event changes the event only.
    Editing chosen(cases[0].entry, "sms");
    // The event ids are the items' data and the Turkish names their text, so the item is looked up
    // by id.
    chosen.dialog.eventChoice()->setCurrentIndex(
            chosen.dialog.eventChoice()->findData(QStringLiteral("order_cancelled")));
    EXPECT_EQ(chosen.dialog.selectedEvent(), QStringLiteral("order_cancelled"));
    EXPECT_EQ(chosen.dialog.textField()->toPlainText(), QStringLiteral("Borç {debt}"));
}

TEST(SmsEditTemplateDialogTest, AChipInsertsItsTokenAtTheCursorOrAtTheEnd)
{
    Editing editing(Json { { "id", "sale" }, { "name", "Satış" }, { "template", "Merhaba X, hoş geldiniz" } },
                    "sms");
    ASSERT_EQ(editing.dialog.variables().size(), 19u);
    // Never focused: the token goes to the end.
    editing.dialog.chip(QStringLiteral("{business}"))->click();
    EXPECT_EQ(editing.dialog.textField()->toPlainText(), QStringLiteral("Merhaba X, hoş geldiniz{business}"));

    // A selection is replaced and the cursor ends after the token.
    editing.dialog.show();
    // Focus needs a shown window and a turn of the event loop; from then on a chip goes by the
    // cursor instead of the end of the text.
    editing.dialog.textField()->setFocus();
    test::processEvents();
    QTextCursor cursor = editing.dialog.textField()->textCursor();
    // "Merhaba " takes positions 0 to 7, so 8 to 9 selects the X.
    cursor.setPosition(8);
    cursor.setPosition(9, QTextCursor::KeepAnchor);
    editing.dialog.textField()->setTextCursor(cursor);
    editing.dialog.chip(QStringLiteral("{customer}"))->click();
    EXPECT_EQ(editing.dialog.textField()->toPlainText(),
              QStringLiteral("Merhaba {customer}, hoş geldiniz{business}"));
    // The token starts at 8 and is 10 characters long: 8 + 10 = 18.
    EXPECT_EQ(editing.dialog.textField()->textCursor().position(), 18);
}

} // namespace
} // namespace korvane
