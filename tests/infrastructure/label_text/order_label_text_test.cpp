/*
 * Tests the order label by reading the TSPL bytes that generateOrderLabelBytes returns. The tests
 * take the sample order of orderOnFiftyByForty, change what they need, and then compare the output
 * with a stored golden, search its command lines, or rebuild the boxes of the printed texts to
 * find overlaps. A gap of 0 means continuous media, where one page grows with the order; otherwise
 * a long order can run over several numbered pages, with the total and the QR code on the last.
 */
#include "infrastructure/printing/labels/order_label_text_engine.h"
#include "platform/errors/app_error.h"
#include "platform/errors/type_error.h"

#include <QFile>
#include <QMap>
#include <QRect>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

#include "infrastructure/label_text/label_test_lines.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

using namespace Qt::StringLiterals;

// Gives neither a total nor a unit, so the engine has to multiply for itself and to choose pieces
// or kilograms from the quantity.
Json orderLine(const QString &name, double quantity, double unitPrice)
{
    return { { "product_name", name }, { "quantity", quantity }, { "unit_price", unitPrice } };
}

OrderLabelTextInput orderOnFiftyByForty()
{
    // The size is not set here: the 50 x 40 mm of the name are the defaults of the input type, and
    // a change to those would shift the goldens.
    OrderLabelTextInput in;
    in.customerName = u"Ayşe Demir"_s;
    in.customerPhone = u"05551234567"_s;
    in.orderNo = u"SP-1042"_s;
    in.paymentStatus = u"Kısmi Ödeme"_s;
    in.createdAt = QDateTime(QDate(2026, 8, 4), QTime(12, 34));
    // Agrees with the two lines below, 2 * 12.5 + 12.5. Tests that replace the items leave this
    // figure as it is.
    in.totalAmount = 37.5;
    in.items = QList<Json> { orderLine(u"Fındık ezmesi"_s, 2, 12.5), orderLine(u"Çay"_s, 1, 12.5) };
    in.note = u"Kapıya bırakın"_s;
    // The smallest debt that still prints its line; 0.001 is tested further down and prints none.
    in.debtAmount = 0.01;
    return in;
}

QByteArray orderGolden(const char *name)
{
    QFile file(QStringLiteral(KORVANE_TEST_SOURCE_DIR "/infrastructure/label_text/goldens/%1")
                       .arg(QLatin1String(name)));
    // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT. If the
    // file is missing, the empty result makes the caller's comparison fail as well.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

TEST(OrderLabelText, Goldens)
{
    struct Case
    {
        const char *golden;
        std::function<void(OrderLabelTextInput &)> change;
    };
    const Case cases[] = {
        { "order_single_50x40.tspl",
          [](OrderLabelTextInput &) {
          } },
        { "order_growing_gap0_30_lines.tspl",
          [](OrderLabelTextInput &in) {
              // Gap 0 selects continuous media, so thirty lines must come out as one long page.
              in.gapMm = 0;
              in.items->clear();
              for (int i = 1; i <= 30; ++i)
                  in.items->append(orderLine(u"Ürün %1"_s.arg(i), i, 1.25));
          } },
        { "order_paged_50x40.tspl",
          [](OrderLabelTextInput &in) {
              // Added to the two lines already there, so eight in all, too many for a label of 40
              // mm.
              for (int i = 1; i <= 6; ++i)
                  in.items->append(orderLine(u"Kavrulmuş iç fındık %1 kg"_s.arg(i), 1, 100));
          } },
    };
    for (const Case &c : cases) {
        OrderLabelTextInput in = orderOnFiftyByForty();
        c.change(in);
        const QByteArray bytes = OrderLabelTextEngine::generateOrderLabelBytes(in);
        // Set the variable to rewrite the goldens after an intended change of layout. The
        // comparison below then reads back what was just written and passes, so the new files have
        // to be checked by eye and the test run again without it. The block closes the file, and
        // so flushes it, before orderGolden opens it. Both open it without text mode, which keeps
        // the CR LF intact.
        if (qEnvironmentVariableIsSet("KORVANE_WRITE_LABEL_GOLDENS")) {
            QFile out(
                    QStringLiteral(KORVANE_TEST_SOURCE_DIR "/infrastructure/label_text/goldens/%1")
                            .arg(QLatin1String(c.golden)));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        EXPECT_EQ(bytes, orderGolden(c.golden)) << c.golden;
    }
}

TEST(OrderLabelText, WidthDecidesFontsMarginsAndTheQrPlace)
{
    struct Case
    {
        int widthMm;
        QByteArray qrLine;
        QByteArray firstBar;
    };
    // Only the horizontal position is fixed; the rest of the command may change. The comma at the
    // end matters, as "BAR 27" alone would also match a bar at 270.
    const Case cases[] = {
        { 50, "QRCODE 270,", "BAR 27," },
        { 100, "QRCODE 660,", "BAR 40," },
        { 25, "QRCODE 86,", "BAR 24," },
    };
    for (const Case &c : cases) {
        OrderLabelTextInput in = orderOnFiftyByForty();
        in.widthMm = c.widthMm;
        in.paginate = false;
        const auto lines = labelLines(OrderLabelTextEngine::generateOrderLabelBytes(in));
        // True if some line starts with the given bytes, wherever it stands, so neither the order
        // nor the number of such commands is tested.
        const auto has = [&](const QByteArray &start) {
            return std::any_of(lines.begin(), lines.end(), [&](const QByteArray &l) {
                return l.startsWith(start);
            });
        };
        EXPECT_TRUE(has(c.qrLine)) << c.widthMm << " " << lines.join('|').toStdString();
        EXPECT_TRUE(has(c.firstBar)) << c.widthMm;
    }
    OrderLabelTextInput narrow = orderOnFiftyByForty();
    // Below the narrowest width that works here, 25 mm, the engine refuses with ArgumentError
    // instead of printing a broken label.
    narrow.widthMm = 20;
    EXPECT_THROW(OrderLabelTextEngine::generateOrderLabelBytes(narrow), ArgumentError);
}

TEST(OrderLabelText, LinesCustomerDebtAndCopies)
{
    OrderLabelTextInput in = orderOnFiftyByForty();
    // Three ways a line can be priced: a unit price is multiplied out, a total is printed as
    // given, and with neither only the quantity appears. The name is taken from product_name or
    // name. B names no unit and has a fraction, so it is weighed; quantities use a decimal comma
    // and amounts a point.
    in.items = QList<Json> {
        orderLine(u"A"_s, 2, 12.5),
        Json { { "name", "B" }, { "quantity", 1.5 }, { "total", 30 } },
        Json { { "product_name", "C" }, { "quantity", 3 } },
    };
    // A name of blanks counts as no name and prints as the general customer.
    in.customerName = u"  "_s;
    in.copies = 0;
    in.paginate = false;
    auto lines = labelLines(OrderLabelTextEngine::generateOrderLabelBytes(in));
    for (const QByteArray &expected : { QByteArray("\"2x 12.50 TL = 25.00 TL\""),
                                        QByteArray("\"1,5 kg = 30.00 TL\""),
                                        QByteArray("\"3 adet\""),
                                        QByteArray("\"Genel Musteri\""),
                                        QByteArray("\"Brc: TL 0.01\"") }) {
        EXPECT_TRUE(std::any_of(lines.begin(),
                                lines.end(),
                                [&](const QByteArray &l) { return l.endsWith(expected); }))
                << expected.toStdString() << " in " << lines.join('|').toStdString();
    }
    // Copies of 0 are raised to 1, and 50 below is lowered to 20. The engine limits the number
    // silently, whereas the printing service refuses 21.
    EXPECT_EQ(lines.last(), "PRINT 1,1");

    in.copies = 50;
    in.debtAmount = 0.001;
    const QByteArray bytes = OrderLabelTextEngine::generateOrderLabelBytes(in);
    EXPECT_TRUE(bytes.endsWith("PRINT 20,1\r\n"));
    EXPECT_FALSE(bytes.contains("Brc:"));

    // A quantity given as text is refused, not converted.
    in.items = QList<Json> { Json { { "product_name", "A" }, { "quantity", "2" } } };
    EXPECT_THROW(OrderLabelTextEngine::generateOrderLabelBytes(in), TypeError);
}

// Each line counts in its own unit: pieces as they always printed, a weighed line in kilograms
// with its decimals (a line naming no unit is weighed when its quantity has a fraction). When the
// unit price does not fit the label's width, the quantity and the total stay.
TEST(OrderLabelText, LinesCountInTheirOwnUnits)
{
    // 1.75 * 120 = 210. The same line is used on both widths to show that only the unit price goes
    // when space is short.
    const Json cheese {
        { "product_name", "Kaşar" }, { "quantity", 1.75 }, { "unit", "kg" }, { "unit_price", 120 }
    };
    const struct
    {
        const char *label;
        int widthMm;
        Json line;
        const char *detail;
    } cases[] = {
        { "a weighed line on 100 mm", 100, cheese, "1,75 kg x 120.00 TL = 210.00 TL" },
        { "the same on 50 mm", 50, cheese, "1,75 kg = 210.00 TL" },
        { "a weighed line with its total",
          50,
          { { "name", "Zeytin" }, { "quantity", 0.5 }, { "unit", "kg" }, { "total", 60 } },
          "0,5 kg = 60.00 TL" },
        { "a weighed line without prices",
          50,
          { { "name", "Zeytin" }, { "quantity", 0.25 }, { "unit", "kg" } },
          "0,25 kg" },
        { "a fraction without a unit",
          50,
          { { "name", "Zeytin" }, { "quantity", 0.25 } },
          "0,25 kg" },
        { "pieces",
          50,
          { { "name", "Çay" }, { "quantity", 2 }, { "unit", "adet" }, { "unit_price", 12.5 } },
          "2x 12.50 TL = 25.00 TL" },
        { "pieces without prices", 50, { { "name", "Çay" }, { "quantity", 3 } }, "3 adet" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        OrderLabelTextInput in = orderOnFiftyByForty();
        in.widthMm = c.widthMm;
        in.paginate = false;
        in.items = QList<Json> { c.line };
        const auto lines = labelLines(OrderLabelTextEngine::generateOrderLabelBytes(in));
        // Both quotes are part of the search, so the detail must be the whole text of its command
        // and not the end of a longer one.
        const QByteArray quoted = '"' + QByteArray(c.detail) + '"';
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QByteArray &l) {
            return l.endsWith(quoted);
        })) << lines.join('|').toStdString();
    }
}

TEST(OrderLabelText, ContinuousMediaGrowsThePageToWholeMillimetres)
{
    OrderLabelTextInput in = orderOnFiftyByForty();
    in.gapMm = 0;
    const auto shortLines = labelLines(OrderLabelTextEngine::generateOrderLabelBytes(in));
    // The growth works in one direction only: a short order keeps the full 40 mm.
    EXPECT_EQ(shortLines.first(), "SIZE 50 mm,40 mm") << "never below the label height";
    in.items->clear();
    for (int i = 1; i <= 30; ++i)
        in.items->append(orderLine(u"Ürün %1"_s.arg(i), 1, 1));
    const auto lines = labelLines(OrderLabelTextEngine::generateOrderLabelBytes(in));
    EXPECT_EQ(lines.first(), "SIZE 50 mm,206 mm");
    // One PRINT means one page: on continuous media the thirty lines are not split.
    EXPECT_EQ(std::count_if(lines.begin(),
                            lines.end(),
                            [](const QByteArray &l) { return l.startsWith("PRINT"); }),
              1);
}

TEST(OrderLabelText, PagingPutsTheFooterOnTheLastPage)
{
    // One tall line that cannot share a page with the header and the footer: page 1 holds the
    // header and the line, page 2 the short header and the footer.
    OrderLabelTextInput in = orderOnFiftyByForty();
    // At 25 mm the long name, wrapped over several rows, leaves no room for the footer on the
    // first page.
    in.heightMm = 25;
    in.items = QList<Json> { orderLine(u"Kavrulmuş iç fındık ezmesi kakaolu büyük boy"_s, 1, 100) };
    const QByteArray bytes = OrderLabelTextEngine::generateOrderLabelBytes(in);
    ASSERT_EQ(bytes.count("SIZE "), 2) << bytes.toStdString();
    const auto lines = labelLines(bytes);
    // Each page starts with its own SIZE line, so the last one marks where page 2 begins.
    const qsizetype secondPage = lines.lastIndexOf("SIZE 50 mm,25 mm");
    const QList<QByteArray> first = lines.mid(0, secondPage);
    const QList<QByteArray> second = lines.mid(secondPage);
    // The first header already names the number of pages, so the division into pages must be
    // settled before that header can be written.
    EXPECT_TRUE(first.join('|').contains("Sip #SP-1042 (1/2)"));
    EXPECT_TRUE(first.join('|').contains("Kavrulmus"));
    EXPECT_FALSE(first.join('|').contains("QRCODE"));
    EXPECT_TRUE(second.join('|').contains("Sip #SP-1042 (2/2)")) << second.join('|').toStdString();
    EXPECT_TRUE(second.join('|').contains("QRCODE"));
    EXPECT_TRUE(second.join('|').contains("TOPLAM"));
    EXPECT_FALSE(second.join('|').contains("Kavrulmus"));
}

// The texts of a label as the printer's built-in fonts set them: where each lies and what it says.
struct PrintedText
{
    QRect box;
    QString text;
};

// Groups the texts by label: a SIZE line opens a new group and each TEXT line that matches adds
// its box to the latest one. Only unrotated texts at positions of zero or more match the pattern;
// others are passed over without a failure, so a change to that syntax must be made here too.
QList<QList<PrintedText>> printedTexts(const QByteArray &bytes)
{
    static const QRegularExpression command(
            QString::fromLatin1(R"re(^TEXT (\d+),(\d+),"(\d)",0,(\d+),(\d+),"(.*)"$)re"));
    // Dots a character of each built-in font takes, across and down.
    static const QMap<int, QSize> cells { { 1, { 8, 12 } },  { 2, { 12, 20 } }, { 3, { 16, 24 } },
                                          { 4, { 24, 32 } }, { 5, { 32, 48 } } };
    QList<QList<PrintedText>> labels;
    for (const QByteArray &line : labelLines(bytes)) {
        if (line.startsWith("SIZE "))
            labels.append(QList<PrintedText>());
        // Latin-1 maps each byte to one character, so the length of the text equals the number of
        // cells printed.
        const QRegularExpressionMatch m = command.match(QString::fromLatin1(line));
        if (!m.hasMatch() || labels.isEmpty())
            continue;
        // A font absent from the table would yield an invalid size and a meaningless box, so add
        // its cell before using a new font.
        const QSize cell = cells.value(m.captured(3).toInt());
        const QString text = m.captured(6);
        // Cell size times scale, and times the length across: three characters of font 3 at scale
        // 1 by 2 make a box of 3 * 16 = 48 by 24 * 2 = 48 dots.
        labels.last().append({ QRect(m.captured(1).toInt(), m.captured(2).toInt(),
                                     cell.width() * m.captured(4).toInt() * int(text.size()),
                                     cell.height() * m.captured(5).toInt()),
                               text });
    }
    return labels;
}

// From the narrowest label up, single and paged: the order number, the customer, the date and
// every amount are printed whole, and no text lies on another (bold text is set twice, a dot
// apart, which is not a collision).
TEST(OrderLabelText, EveryHeaderAndAmountIsPrintedWholeAndApart)
{
    for (const int widthMm : { 40, 50, 58, 80, 100 }) {
        for (const bool paged : { false, true }) {
            SCOPED_TRACE(std::to_string(widthMm) + (paged ? " mm, paged" : " mm, one label"));
            OrderLabelTextInput in = orderOnFiftyByForty();
            in.widthMm = widthMm;
            if (paged) {
                for (int i = 1; i <= 6; ++i)
                    in.items->append(orderLine(u"Kavrulmuş iç fındık %1 kg"_s.arg(i), 1, 100));
            }
            const QByteArray bytes = OrderLabelTextEngine::generateOrderLabelBytes(in);
            const QList<QList<PrintedText>> labels = printedTexts(bytes);
            ASSERT_FALSE(labels.isEmpty());
            if (paged)
                ASSERT_GT(labels.size(), 1) << bytes.toStdString();
            for (const QList<PrintedText> &label : labels) {
                for (const PrintedText &a : label) {
                    // Two dots are the mark left by cutting a text, so finding them means that
                    // something was shortened.
                    EXPECT_FALSE(a.text.contains(u".."_s)) << a.text.toStdString();
                    for (const PrintedText &b : label) {
                        // Equal texts are let through because bold is the same text set twice.
                        // Boxes that only touch do not intersect in QRect, so texts may stand
                        // directly side by side.
                        if (&a != &b && a.text != b.text)
                            EXPECT_FALSE(a.box.intersects(b.box))
                                    << a.text.toStdString() << " / " << b.text.toStdString();
                    }
                }
            }
            const QString all = QString::fromLatin1(bytes);
            EXPECT_TRUE(all.contains(u"Sip #SP-1042"_s));
            // The six added names end in "kg", either after a blank or alone on a wrapped row, so
            // six matches show that none lost its end. The two lines of the sample order contain
            // no "kg", hence 0 when not paged.
            EXPECT_EQ(all.count(u" kg\""_s) + all.count(u" kg\r"_s) + all.count(u"\"kg\""_s),
                      paged ? 6 : 0)
                    << "every line's name to its end";
            // The quotes on both sides prove that the name stands whole in one command, neither
            // cut nor wrapped.
            EXPECT_TRUE(all.contains(u"\"Ayse Demir\""_s));
            EXPECT_TRUE(all.contains(u"04.08 12:34"_s));
        }
    }
}

} // namespace
} // namespace korvane::test
