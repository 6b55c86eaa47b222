#include "domain/services/contact_file_parser.h"

#include "platform/errors/app_error.h"
#include "platform/spreadsheet/xlsx_writer.h"

#include <gtest/gtest.h>

#include <variant>

namespace korvane {

void PrintTo(const ParsedContact &c, std::ostream *os)
{
    *os << "{" << c.name.toStdString() << " | " << c.phone.toStdString() << " | "
        << c.email.toStdString() << "}";
}

namespace {

using Contacts = QList<ParsedContact>;

struct TextCase
{
    const char *label;
    QString text;
    Contacts expected;
};

ParsedContact contact(const char *name, const char *phone, const char *email = "")
{
    return { QString::fromUtf8(name), QString::fromUtf8(phone), QString::fromUtf8(email) };
}

TEST(ContactFileParserTest, CsvCases)
{
    const TextCase cases[] = {
        { "semicolons; e-posta names no column",
          QStringLiteral("Ad Soyad;Telefon;E-posta\nAyşe Yılmaz;0532 111 22 33;ayse@ornek.com\n"),
          { contact("Ayşe Yılmaz", "05321112233") } },
        { "both Ad and Soyad hold \"ad\": the last one wins",
          QStringLiteral("Ad,Soyad,Telefon\nAyşe,Yılmaz,0532\n"), { contact("Yılmaz", "0532") } },
        { "Adres counts as a name column",
          QStringLiteral("Adres,Telefon\nİstiklal Cd.,0212 000\n"),
          { contact("İstiklal Cd.", "0212000") } },
        { "no keyword: first, second and third column; the header is no contact",
          QStringLiteral("x,y,z\nŞule,+90 500,s@x.tr\nÇağrı,0500,\n"),
          { contact("Şule", "+90500", "s@x.tr"), contact("Çağrı", "0500") } },
        { "no keyword and two header cells: no e-mail",
          QStringLiteral("x,y\nŞule,0500,s@x.tr\n"), { contact("Şule", "0500") } },
        { "quotes dropped, blanks out of the phone, CR and BOM ignored",
          QStringLiteral("\uFEFFİsim;Tel;Mail\r\n\"Örnek Müşteri\";\"0500 000 00 00\";\" a@b.c \"\r\n"),
          { contact("Örnek Müşteri", "05000000000", "a@b.c") } },
        { "a separator inside quotes still splits",
          QStringLiteral("isim,tel\n\"Kaya, Ali\",0500\n"), { contact("Kaya", "Ali") } },
        { "no phone dropped, no name named İsimsiz, short and empty lines skipped",
          QStringLiteral("name,phone,email\nAli,,a@b\n,0555,\nVeli\n\n   \nCan,0544,c@d\n"),
          { contact("İsimsiz", "0555"), contact("Can", "0544", "c@d") } },
        { "upper-case header keywords", QStringLiteral("NAME;PHONE\nAli;1\n"),
          { contact("Ali", "1") } },
        { "duplicates kept in file order",
          QStringLiteral("ad;tel\nA;1\nB;1\nA;1\n"),
          { contact("A", "1"), contact("B", "1"), contact("A", "1") } },
        { "a line too short for the e-mail column still counts",
          QStringLiteral("ad;tel;mail\nA;1\n"), { contact("A", "1") } },
        { "empty text", QString(), {} },
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ContactFileParser::parseCsv(c.text), c.expected);
    }
}

TEST(ContactFileParserTest, CsvHeaderNamingOnlyOneOfNameAndPhoneFails)
{
    // Only a phone column: nothing to read a name from, so the file is refused as a whole...
    EXPECT_THROW(ContactFileParser::parseCsv(QStringLiteral("Telefon;Not\n0532;x\n")), AppError);
    EXPECT_THROW(ContactFileParser::parseCsv(QStringLiteral("foo,İsim\nx,Ali\n")), AppError);
    // ...but only once a data line reaches the column it found.
    EXPECT_TRUE(ContactFileParser::parseCsv(QStringLiteral("foo,İsim\nx\n")).isEmpty());
    EXPECT_TRUE(ContactFileParser::parseCsv(QStringLiteral("Telefon\n")).isEmpty());
}

TEST(ContactFileParserTest, VcardCases)
{
    const TextCase cases[] = {
        { "TEL parameters, blanks removed",
          QStringLiteral("BEGIN:VCARD\nVERSION:3.0\nFN:Ayşe Yılmaz\nTEL;TYPE=CELL:+90 500 000 00 00\n"
                         "EMAIL;TYPE=INTERNET:ayse@ornek.com \nEND:VCARD\n"),
          { contact("Ayşe Yılmaz", "+905000000000", "ayse@ornek.com") } },
        { "a uri value keeps everything after the first colon",
          QStringLiteral("BEGIN:VCARD\nFN:A\nTEL;VALUE=uri:tel:+90-500\nEND:VCARD"),
          { contact("A", "tel:+90-500") } },
        { "item1.TEL and tel: are not phone lines",
          QStringLiteral("BEGIN:VCARD\nFN:A\nitem1.TEL:0500\ntel:0501\nEND:VCARD"), {} },
        { "N without FN: family name first",
          QStringLiteral("BEGIN:VCARD\nN:Soyad;Ad;;;\nTEL:1\nEND:VCARD"), { contact("Soyad Ad", "1") } },
        { "FN wins over N before it",
          QStringLiteral("BEGIN:VCARD\nN:Soyad;Ad;;;\nFN:Tam Ad\nTEL:1\nEND:VCARD"),
          { contact("Tam Ad", "1") } },
        { "FN wins over N after it",
          QStringLiteral("BEGIN:VCARD\nFN:Tam Ad\nN:Soyad;Ad;;;\nTEL:1\nEND:VCARD"),
          { contact("Tam Ad", "1") } },
        { "the last TEL and EMAIL win",
          QStringLiteral("BEGIN:VCARD\r\nFN:A\r\nTEL:1\r\nTEL:2\r\nEMAIL:x@y\r\nEMAIL:z@w\r\nEND:VCARD\r\n"),
          { contact("A", "2", "z@w") } },
        { "a card without TEL is dropped, without a name gets İsimsiz",
          QStringLiteral("BEGIN:VCARD\nFN:A\nEND:VCARD\nBEGIN:VCARD\nTEL:9\nEND:VCARD\n"),
          { contact("İsimsiz", "9") } },
        { "an unterminated card and text before the first card yield nothing",
          QStringLiteral("TEL:5\nBEGIN:VCARD\nFN:A\nTEL:1\nEND:VCARD\nBEGIN:VCARD\nFN:B\nTEL:2\n"),
          { contact("A", "1") } },
        { "lower-case property names are ignored",
          QStringLiteral("BEGIN:VCARD\nfn:a\nFN:Büyük\nTEL:3\nEND:VCARD"), { contact("Büyük", "3") } },
        { "garbage", QStringLiteral("\uFFFD\uFFFDnot a card"), {} },
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ContactFileParser::parseVcf(c.text), c.expected);
    }
}

using Cell = std::variant<QString, double>;
using Sheet = QList<QList<Cell>>;

QByteArray contactWorkbook(const QList<std::pair<QString, Sheet>> &sheets)
{
    XlsxWriter writer;
    for (const auto &[name, rows] : sheets) {
        writer.addSheet(name);
        for (int r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < rows[r].size(); ++c) {
                if (const auto *text = std::get_if<QString>(&rows[r][c])) {
                    if (!text->isEmpty())
                        writer.writeText(r, c, *text);
                } else {
                    writer.writeNumber(r, c, std::get<double>(rows[r][c]));
                }
            }
        }
    }
    return writer.finish();
}

TEST(ContactFileParserTest, WorkbookCases)
{
    const auto t = [](const char *s) { return Cell(QString::fromUtf8(s)); };
    struct WorkbookCase
    {
        const char *label;
        QList<std::pair<QString, Sheet>> sheets;
        Contacts expected;
    };
    const WorkbookCase cases[] = {
        { "three sheets in workbook order; a header-only sheet skipped",
          { { QStringLiteral("Bir"), { { t("Ad Soyad"), t("Telefon"), t("E-mail") },
                                       { t(" Ayşe "), t("0532 111"), t("a@b.c ") } } },
            { QStringLiteral("Boş"), { { t("isim"), t("tel") } } },
            { QStringLiteral("İki"), { { t("x"), t("y"), t("z") }, { t("Şule"), t("0500"), t("s@t") } } },
            { QStringLiteral("Üç"), { { t("Telefon"), t("İsim") }, { t("0544"), t("Çağrı") } } } },
          { contact("Ayşe", "0532111", "a@b.c"), contact("Şule", "0500", "s@t"),
            contact("Çağrı", "0544") } },
        { "phones typed as numbers keep their digits",
          { { QStringLiteral("S"), { { t("isim"), t("tel") }, { t("Ali"), 5321112233.0 } } } },
          { contact("Ali", "5321112233") } },
        { "empty name cells become İsimsiz, empty phones drop",
          { { QStringLiteral("S"),
              { { t("isim"), t("tel") }, { t(""), t("1") }, { t("Veli"), t("") } } } },
          { contact("İsimsiz", "1") } },
        { "a header naming only a phone column ends the parse; earlier sheets stay",
          { { QStringLiteral("A"), { { t("isim"), t("tel") }, { t("Ali"), t("1") } } },
            { QStringLiteral("B"), { { t("Telefon") }, { t("2") } } },
            { QStringLiteral("C"), { { t("isim"), t("tel") }, { t("Can"), t("3") } } } },
          { contact("Ali", "1") } },
    };
    for (const WorkbookCase &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ContactFileParser::parseExcel(contactWorkbook(c.sheets)), c.expected);
    }
}

TEST(ContactFileParserTest, FilesThatAreNoWorkbookYieldNothing)
{
    // An older-format workbook starts with the compound-document signature.
    QByteArray xls = QByteArray::fromHex("D0CF11E0A1B11AE1");
    xls.append(QByteArray(504, '\0'));
    const QByteArray inputs[] = { xls, QByteArrayLiteral("Ad;Telefon\nAli;1\n"), QByteArray() };
    for (const QByteArray &bytes : inputs)
        EXPECT_TRUE(ContactFileParser::parseExcel(bytes).isEmpty());
    QByteArray truncated = contactWorkbook(
            { { QStringLiteral("S"), { { QStringLiteral("isim"), QStringLiteral("tel") } } } });
    truncated.truncate(truncated.size() / 2);
    EXPECT_TRUE(ContactFileParser::parseExcel(truncated).isEmpty());
}

TEST(ContactFileParserTest, MapFormHasExactlyTheThreeKeys)
{
    const Json map = contact("Ayşe", "1", "").toMap();
    EXPECT_EQ(map.dump(), std::string(R"({"name":"Ayşe","phone":"1","email":""})"));
}

} // namespace
} // namespace korvane
