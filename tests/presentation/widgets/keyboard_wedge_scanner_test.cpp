#include "presentation/widgets/keyboard_wedge_scanner.h"

#include "platform/clock/clock.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

namespace korvane {
namespace {

// One key of a sequence: pressed `gapMs` after the previous one.
struct Key
{
    int key;
    const char *text;
    qint64 gapMs;
};

Key ch(char c, qint64 gap = 10)
{
    static char texts[128][2];
    texts[int(c)][0] = c;
    texts[int(c)][1] = 0;
    const int key
            = (c >= 'a' && c <= 'z') ? Qt::Key_A + (c - 'a') : int(QChar(c).toUpper().unicode());
    return { key, texts[int(c)], gap };
}

Key enter(qint64 gap = 10)
{
    return { Qt::Key_Return, "\r", gap };
}

std::vector<Key> typed(const char *text, qint64 gap = 10)
{
    std::vector<Key> keys;
    for (const char *p = text; *p; ++p)
        keys.push_back(ch(*p, gap));
    return keys;
}

// A window with a focused line edit, as a screen with a search field would be; keys go to the
// window, as the platform delivers them, and reach the field unless the scanner takes them.
class KeyboardWedgeScannerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clock->set(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
        auto *column = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        column->addWidget(field);
        scanner = new KeyboardWedgeScanner(&window, [this] { return gateOpen; });
        window.resize(400, 200);
        window.show();
        field->setFocus();
        test::processEvents();
    }

    // Sends the keys with the fake clock moved by each gap; the number of Enters that reached
    // the field.
    int play(const std::vector<Key> &keys)
    {
        int enters = 0;
        const auto connection
                = QObject::connect(field, &QLineEdit::returnPressed, field, [&] { ++enters; });
        for (const Key &k : keys) {
            clock->advanceMs(k.gapMs);
            QKeyEvent press(QEvent::KeyPress, k.key, Qt::NoModifier, QString::fromLatin1(k.text));
            QApplication::sendEvent(window.windowHandle(), &press);
            QKeyEvent release(
                    QEvent::KeyRelease, k.key, Qt::NoModifier, QString::fromLatin1(k.text));
            QApplication::sendEvent(window.windowHandle(), &release);
        }
        QObject::disconnect(connection);
        return enters;
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    ScopedClock scopedClock { clock };
    QWidget window;
    QLineEdit *field = nullptr;
    KeyboardWedgeScanner *scanner = nullptr;
    bool gateOpen = true;
};

TEST_F(KeyboardWedgeScannerTest, TellsScansFromTypingByTheGapsBetweenKeys)
{
    struct Case
    {
        const char *name;
        std::vector<Key> keys;
        QStringList scans;
        int entersPassed;
    };
    auto seq = [](std::initializer_list<std::vector<Key>> parts) {
        std::vector<Key> all;
        for (const auto &part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const Case cases[] = {
        { "a scanner burst",
          seq({ typed("8690000000011"), { enter() } }),
          { QStringLiteral("8690000000011") },
          0 },
        { "three characters are enough",
          seq({ typed("123"), { enter() } }),
          { QStringLiteral("123") },
          0 },
        { "two are typing", seq({ typed("12"), { enter() } }), {}, 1 },
        { "gaps of exactly 80 ms still belong to the burst",
          seq({ typed("4711", 80), { enter(80) } }),
          { QStringLiteral("4711") },
          0 },
        { "a gap of 81 ms starts a new burst",
          seq({ typed("999"), { ch('1', 81), ch('2') }, { enter() } }),
          {},
          1 },
        { "the keys after the pause make their own scan",
          seq({ typed("77"), { ch('5', 200), ch('6'), ch('7') }, { enter() } }),
          { QStringLiteral("567") },
          0 },
        { "an Enter long after a quick run is the user's",
          seq({ typed("12345"), { enter(500) } }),
          {},
          1 },
        { "two scans in a row",
          seq({ typed("111"), { enter() }, typed("222", 10), { enter() } }),
          { QStringLiteral("111"), QStringLiteral("222") },
          0 },
        { "a key without text adds its label",
          seq({ typed("ab"), { Key { Qt::Key_C, "", 10 } }, { enter() } }),
          { QStringLiteral("abC") },
          0 },
        { "keys without a code label are skipped",
          seq({ typed("12"), { Key { Qt::Key_Shift, "", 10 } }, typed("3"), { enter() } }),
          { QStringLiteral("123") },
          0 },
        { "numpad Enter ends a scan too",
          seq({ typed("5555"), { Key { Qt::Key_Enter, "\r", 10 } } }),
          { QStringLiteral("5555") },
          0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clock->advanceMs(1000);
        QSignalSpy spy(scanner, &KeyboardWedgeScanner::scanned);
        EXPECT_EQ(play(c.keys), c.entersPassed);
        QStringList scans;
        for (const QList<QVariant> &args : spy)
            scans << args.at(0).toString();
        EXPECT_EQ(scans, c.scans);
    }
}

TEST_F(KeyboardWedgeScannerTest, CharactersStillReachTheFocusedField)
{
    play(typed("8690"));
    EXPECT_EQ(field->text(), QStringLiteral("8690"));
}

TEST_F(KeyboardWedgeScannerTest, AClosedGateLetsEveryKeyPass)
{
    gateOpen = false;
    QSignalSpy spy(scanner, &KeyboardWedgeScanner::scanned);
    std::vector<Key> keys = typed("8690000000011");
    keys.push_back(enter());
    EXPECT_EQ(play(keys), 1);
    EXPECT_TRUE(spy.isEmpty());
}

TEST_F(KeyboardWedgeScannerTest, ListensOnTheWindowOfTheScreen)
{
    EXPECT_EQ(scanner->window(), window.windowHandle());
    // A screen moved into another window follows it.
    QWidget other;
    other.resize(300, 100);
    auto *screen = new QWidget;
    auto *moving = new KeyboardWedgeScanner(screen, [] { return true; });
    (new QVBoxLayout(&other))->addWidget(screen);
    other.show();
    test::processEvents();
    EXPECT_EQ(moving->window(), other.windowHandle());
}

} // namespace
} // namespace korvane
