#include "domain/utils/decimal_input.h"
#include "domain/utils/money_input.h"
#include "presentation/widgets/keypad.h"
#include "presentation/widgets/money_field.h"
#include "presentation/widgets/quantity_field.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace korvane {
namespace {

struct EnteredAmount
{
    const char *entered;
    const char *pasted; // what stays of the text pasted at once
    const char *typed; // what stays of it typed key by key
    qint64 kurus; // the amount the pasted text stands for; -1: none
};

// An edit keeps only the start of the text that can still become an amount, so a pasted text
// loses everything from the first character that does not fit, while a typed one loses just
// that key. What stays is read the Turkish way: a point parts thousands, a comma the kuruş.
const EnteredAmount kEnteredAmounts[] = {
    { "150,5", "150,5", "150,5", 15050 },
    { "1.500", "1.500", "1.500", 150000 },
    { "1.500,25", "1.500,25", "1.500,25", 150025 },
    { "150.5", "150.5", "150.5", -1 }, // a point is never the decimal point
    { "100,005", "100,00", "100,00", 10000 }, // a third decimal never stays
    { "1,2,3", "1,2", "1,23", 120 },
    { "12a5", "12", "125", 1200 },
    { "-5", "", "5", -1 },
    { "1250,758 TL", "1250,75", "1250,75", 125075 },
    { ",", ",", ",", -1 },
    { ",5", ",5", ",5", 50 },
    { "12,", "12,", "12,", 1200 },
};

TEST(MoneyFieldTest, entriesAreCutToTheAmountShapeAndReadTheTurkishWay)
{
    for (const EnteredAmount &c : kEnteredAmounts) {
        SCOPED_TRACE(c.entered);
        const QString entered = QString::fromUtf8(c.entered);
        MoneyField pasted;
        QApplication::clipboard()->setText(entered);
        pasted.paste();
        EXPECT_EQ(pasted.text(), QString::fromUtf8(c.pasted));
        const MoneyInput::Reading reading = pasted.reading();
        EXPECT_EQ(reading.kurus.value_or(-1), c.kurus);
        EXPECT_EQ(pasted.cents(), std::max<qint64>(c.kurus, 0));
        EXPECT_DOUBLE_EQ(pasted.value(), double(std::max<qint64>(c.kurus, 0)) / 100.0);

        MoneyField typed;
        QTest::keyClicks(&typed, entered);
        EXPECT_EQ(typed.text(), QString::fromUtf8(c.typed));
    }
    MoneyField field;
    field.setValue(1234.5);
    EXPECT_EQ(field.text(), QStringLiteral("1234,50"));
    EXPECT_DOUBLE_EQ(field.value(), 1234.5);
}

TEST(QuantityFieldTest, enterSubmitsAReadableQuantityOnceAndAnUnreadableOneIsPutBack)
{
    QWidget window;
    auto *field = new QuantityField(&window);
    window.show();
    field->setQuantity(0.75);
    EXPECT_EQ(field->text(), QStringLiteral("0,75"));
    QSignalSpy submitted(field, &QuantityField::quantitySubmitted);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("1,2x"));
    EXPECT_EQ(field->text(), QStringLiteral("1,2"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(submitted.count(), 1);
    EXPECT_DOUBLE_EQ(submitted.at(0).at(0).toDouble(), 1.2);

    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral(","));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(submitted.count(), 1);
    EXPECT_EQ(field->text(), QStringLiteral("1,2"));
    EXPECT_EQ(DecimalInput::quantityText(3.0), QStringLiteral("3"));
    EXPECT_EQ(DecimalInput::quantityText(1500.25), QStringLiteral("1500,25"));
}

TEST(KeypadTest, keysBuildTheInputByTheKeypadRules)
{
    struct Case
    {
        const char *keys;
        const char *input;
    };
    const Case cases[] = {
        { ".", "0." },     { "0.5", "0.5" }, { "05", "5" },  { "12.345", "12.34" },
        { "1..2", "1.2" }, { "100", "100" }, { "12<", "1" }, { "<", "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        Keypad keypad;
        for (const char k : QByteArray(c.keys)) {
            QPushButton *key = keypad.key(k == '<' ? QStringLiteral("⌫") : QString(QChar(k)));
            ASSERT_NE(key, nullptr);
            QTest::mouseClick(key, Qt::LeftButton);
        }
        EXPECT_EQ(keypad.input(), QString::fromUtf8(c.input));
    }
}

TEST(KeypadTest, holdingBackspaceEmptiesTheInput)
{
    Keypad keypad;
    keypad.setInput(QStringLiteral("123.4"));
    QPushButton *back = keypad.key(QStringLiteral("⌫"));
    QTest::mousePress(back, Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return keypad.input().isEmpty(); }))
            << "held long enough, the whole input goes";
    QTest::mouseRelease(back, Qt::LeftButton);
    EXPECT_EQ(keypad.input(), QString());
}

} // namespace
} // namespace korvane
