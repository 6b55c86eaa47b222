/*
 * Pins down how contacts are read from CSV text, vCard text, xlsx workbooks and whole files.
 * Tables pair a labelled input with the list it must give, and whole lists are compared, so order,
 * duplicates and dropped entries all count. Workbooks are built in memory with the XlsxWriter,
 * which makes those tests rely on writer and parser agreeing; the address book exports are read
 * from disk. Further tests cover input that is refused or yields nothing, and the map form of a
 * contact.
 */
#include "domain/services/contact_file_parser.h"

#include "platform/errors/app_error.h"
#include "platform/spreadsheet/xlsx_writer.h"

#include <QFile>

#include <gtest/gtest.h>

#include <variant>

namespace korvane {

// GoogleTest finds this overload by argument-dependent lookup, so it belongs in the type's own
// namespace and outside the unnamed one below. It makes a failed comparison show the fields as
// text.
void PrintTo(const ParsedContact &c, std::ostream *os)
{
    *os << "{" << c.name.toStdString() << " | " << c.phone.toStdString() << " | "
        << c.email.toStdString() << "}";
}

namespace {

using Contacts = QList<ParsedContact>;

// Shared by the CSV and vCard tables; the label goes into the trace and tells which entry failed.
struct TextCase
{
    const char *label;
    QString text;
    Contacts expected;
};

// The literals hold Turkish letters, hence fromUtf8. Leaving out the e-mail demands an empty one,
// so such a case also fails when the parser finds an address it should not.
ParsedContact contact(const char *name, const char *phone, const char *email = "")
{
    return { QString::fromUtf8(name), QString::fromUtf8(phone), QString::fromUtf8(email) };
}

// The separator is not passed in: the same call reads comma and semicolon files, so the parser has
// to work it out from the text. Blanks inside a name stay, while those inside a phone go: "0532
// 111 22 33" becomes "05321112233".
TEST(ContactFileParserTest, CsvCases)
{
    // Column choice is made row by row. With İş Telefonu before Cep Telefonu, Ali has 0212 and
    // 0532 and gets the mobile number, 0532. Veli's mobile cell is empty, so 0216 is used. Ali's
    // first e-mail cell is empty too, so ali@x comes from the second, while Veli keeps v@x from
    // the first. İkinci Ad adds nothing to the name: Ali with Rıza beside it stays Ali.
    const TextCase cases[] = {
        { "semicolons; E-posta is the e-mail column",
          QStringLiteral("Ad Soyad;Telefon;E-posta\nAyşe Yılmaz;0532 111 22 33;ayse@ornek.com\n"),
          { contact("Ayşe Yılmaz", "05321112233", "ayse@ornek.com") } },
        { "Ad and Soyad apart make one name",
          QStringLiteral("Ad,Soyad,Telefon\nAyşe,Yılmaz,0532\n,Kaya,0533\n"),
          { contact("Ayşe Yılmaz", "0532"), contact("Kaya", "0533") } },
        { "header words are whole: Adres and E-mail Address name no one",
          QStringLiteral("İSİM;Adres;TELEFON NO;E-mail Address\nAli;İstiklal Cd.;0212 000;a@b.c\n"),
          { contact("Ali", "0212000", "a@b.c") } },
        { "words end at a capital and at digits: joined headers still match",
          QStringLiteral("AdSoyad;Telefon1;eMail\nAli Kaya;0500;a@b\n"),
          { contact("Ali Kaya", "0500", "a@b") } },
        { "a full-name column beside the parts is not doubled",
          QStringLiteral("Name,Given Name,Family Name,Phone\nAli Kaya,Ali,Kaya,1\n,Can,Er,2\n"),
          { contact("Ali Kaya", "1"), contact("Can Er", "2") } },
        { "the first filled column of a role, mobile phones first",
          QStringLiteral("Ad;İkinci Ad;İş Telefonu;Cep Telefonu;E-posta;E-posta 2\n"
                         "Ali;Rıza;0212;0532;;ali@x\nVeli;;0216;;v@x;v2@x\n"),
          { contact("Ali", "0532", "ali@x"), contact("Veli", "0216", "v@x") } },
        { "the company stands in for a missing name; its title and label columns are no role",
          QStringLiteral("Ad,Firma Adı,Phone 1 - Value,Phone 1 - Type,Organization Title\n"
                         ",Kaya Nalbur,0532,Mobile,Sahibi\nAli,Kaya Nalbur,0533,,\n"),
          { contact("Kaya Nalbur", "0532"), contact("Ali", "0533") } },
        { "no keyword: first, second and third column; the header is no contact",
          QStringLiteral("x,y,z\nŞule,+90 500,s@x.tr\nÇağrı,0500,\n"),
          { contact("Şule", "+90500", "s@x.tr"), contact("Çağrı", "0500") } },
        { "no keyword and two header cells: no e-mail",
          QStringLiteral("x,y\nŞule,0500,s@x.tr\n"), { contact("Şule", "0500") } },
        { "quotes dropped, blanks out of the phone, CR and BOM ignored",
          QStringLiteral("\uFEFFİsim;Tel;Mail\r\n\"Örnek Müşteri\";\"0500 000 00 00\";\" a@b.c \"\r\n"),
          { contact("Örnek Müşteri", "05000000000", "a@b.c") } },
        { "separators, line breaks and quotes inside quoted fields",
          QStringLiteral("isim,tel,not\n\"Kaya, Ali\",0500,\"1\n2;3\"\n\"Su \"\"Usta\"\"\",0501,\n"),
          { contact("Kaya, Ali", "0500"), contact("Su \"Usta\"", "0501") } },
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
        // A phone is required and a name is not: "Ali,,a@b" vanishes, while ",0555," is kept under
        // the name İsimsiz. A company column, where there is one, is tried before that fallback
        // name.
        EXPECT_EQ(ContactFileParser::parseCsv(c.text), c.expected);
    }
}

// Naming one of the two roles turns the positional fallback off. "Telefon;Not" has two columns,
// yet the first is not taken for a name.
TEST(ContactFileParserTest, CsvHeaderNamingOnlyOneOfNameAndPhoneFails)
{
    // Only a phone column: nothing to read a name from, so the file is refused as a whole...
    EXPECT_THROW(ContactFileParser::parseCsv(QStringLiteral("Telefon;Not\n0532;x\n")), AppError);
    // The mirrored case, with a name column and no phone. The name sits in column 1 and "x,Ali"
    // reaches it, so this throws; the line "x" in the next check ends at column 0 and is skipped
    // as too short.
    EXPECT_THROW(ContactFileParser::parseCsv(QStringLiteral("foo,İsim\nx,Ali\n")), AppError);
    // ...but only once a data line reaches the column it found.
    EXPECT_TRUE(ContactFileParser::parseCsv(QStringLiteral("foo,İsim\nx\n")).isEmpty());
    // With no data line at all, even an incomplete header gives an empty list instead of an error.
    EXPECT_TRUE(ContactFileParser::parseCsv(QStringLiteral("Telefon\n")).isEmpty());
}

// The name is sought in a fixed order, whatever the order of the lines: FN, then N with the family
// name first, then ORG without its units, and İsimsiz last. An N made of separators alone counts
// as missing, so "N:;;;;" gives way to a later "N:Soyad;Ad;;;", which reads "Soyad Ad". Once N has
// a value, a further N does not replace it.
TEST(ContactFileParserTest, VcardCases)
{
    // Two ways of continuing a line meet in these cases. In a 3.0 card the next line starts with a
    // blank that is dropped: "Yıl" and " maz" give "Yılmaz", and "Veli" needs two blanks to stay
    // apart from "Ali". In quoted-printable a trailing "=" joins the lines, so "=C3=87a=",
    // "=C4=9F=" and "r=C4=B1" give "Çağrı".
    const TextCase cases[] = {
        { "TEL parameters, blanks removed",
          QStringLiteral("BEGIN:VCARD\nVERSION:3.0\nFN:Ayşe Yılmaz\nTEL;TYPE=CELL:+90 500 000 00 00\n"
                         "EMAIL;TYPE=INTERNET:ayse@ornek.com \nEND:VCARD\n"),
          { contact("Ayşe Yılmaz", "+905000000000", "ayse@ornek.com") } },
        { "a tel: URI gives its number without the scheme and its parameters",
          QStringLiteral("BEGIN:VCARD\nFN:A\nTEL;VALUE=uri:tel:+90-500;ext=12\nEND:VCARD"),
          { contact("A", "+90-500") } },
        { "grouped and lower-case properties are read",
          QStringLiteral("BEGIN:VCARD\nFN:A\nitem1.TEL:0500\ntel:0501\nEND:VCARD"),
          { contact("A", "0500") } },
        { "N without FN: family name first",
          QStringLiteral("BEGIN:VCARD\nN:Soyad;Ad;;;\nTEL:1\nEND:VCARD"), { contact("Soyad Ad", "1") } },
        { "FN wins over N before it",
          QStringLiteral("BEGIN:VCARD\nN:Soyad;Ad;;;\nFN:Tam Ad\nTEL:1\nEND:VCARD"),
          { contact("Tam Ad", "1") } },
        { "FN wins over N after it",
          QStringLiteral("BEGIN:VCARD\nFN:Tam Ad\nN:Soyad;Ad;;;\nTEL:1\nEND:VCARD"),
          { contact("Tam Ad", "1") } },
        { "without a mobile the first TEL; the first EMAIL",
          QStringLiteral("BEGIN:VCARD\r\nFN:A\r\nTEL:1\r\nTEL:2\r\nEMAIL:x@y\r\nEMAIL:z@w\r\nEND:VCARD\r\n"),
          { contact("A", "1", "x@y") } },
        { "the first mobile, by TYPE or a bare 2.1 type, wins over the others",
          QStringLiteral("BEGIN:VCARD\nFN:A\nTEL;TYPE=HOME:1\nTEL;TYPE=voice,CELL:2\nTEL;CELL:3\nEND:VCARD\n"
                         "BEGIN:VCARD\nVERSION:2.1\nFN:B\nTEL;HOME:4\nTEL;VOICE;CELL:5\nEND:VCARD"),
          { contact("A", "2"), contact("B", "5") } },
        { "quoted-printable in the named character set, a bare 2.1 encoding, a soft break",
          QStringLiteral("BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=WINDOWS-1254;ENCODING=QUOTED-PRINTABLE:=DDsmail =\nI=FE=FDk\n"
                         "TEL:1\nEND:VCARD\nBEGIN:VCARD\nFN;QUOTED-PRINTABLE:G=C3=BCl\nTEL:2\nEND:VCARD"),
          { contact("İsmail Işık", "1"), contact("Gül", "2") } },
        { "a soft break and a fold each going on over three lines",
          QStringLiteral("BEGIN:VCARD\nVERSION:2.1\nFN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:=C3=87a=\n=C4=9F=\nr=C4=B1\n"
                         "TEL:1\nEND:VCARD\nBEGIN:VCARD\nVERSION:3.0\nFN:Ali\n  Veli\n  Can\nTEL:2\nEND:VCARD"),
          { contact("Çağrı", "1"), contact("Ali Veli Can", "2") } },
        { "a colon inside a quoted parameter value is no value",
          QStringLiteral("BEGIN:VCARD\nVERSION:4.0\nFN:A\nTEL;TYPE=cell;LABEL=\"İş: merkez\":0500\nEND:VCARD"),
          { contact("A", "0500") } },
        { "escapes in FN and ORG; ORG without its units when nothing names the card",
          QStringLiteral("BEGIN:VCARD\nFN:Kaya\\, Ali\nTEL:1\nEND:VCARD\n"
                         "BEGIN:VCARD\nN:;;;;\nORG:Demir Hırdavat;Satış\nTEL:2\nEND:VCARD"),
          { contact("Kaya, Ali", "1"), contact("Demir Hırdavat", "2") } },
        { "a card without TEL is dropped, without a name gets İsimsiz",
          QStringLiteral("BEGIN:VCARD\nFN:A\nEND:VCARD\nBEGIN:VCARD\nTEL:9\nEND:VCARD\n"),
          { contact("İsimsiz", "9") } },
        { "an unterminated card and text before the first card yield nothing",
          QStringLiteral("TEL:5\nBEGIN:VCARD\nFN:A\nTEL:1\nEND:VCARD\nBEGIN:VCARD\nFN:B\nTEL:2\n"),
          { contact("A", "1") } },
        { "lower-case card marks", QStringLiteral("begin:vcard\nfn:küçük\ntel:3\nend:vcard"),
          { contact("küçük", "3") } },
        { "names and parameters lower-cased the Turkish way, with a dotless ı",
          QStringLiteral("BEGIN:VCARD\nfn:A\nıtem1.tel;type=cell:1\ntel:2\nemaıl:x@y\nEND:VCARD\n"
                         "BEGIN:VCARD\nVERSION:2.1\nFN;quoted-prıntable:G=C3=BCl\nTEL;HOME:3\nTEL;CELL:4\nEND:VCARD"),
          { contact("A", "1", "x@y"), contact("Gül", "4") } },
        { "an N of empty components gives way to a later one; FN after N still wins",
          QStringLiteral("BEGIN:VCARD\nN:;;;;\nN:Soyad;Ad;;;\nN:Öteki;;;;\nTEL:1\nEND:VCARD\n"
                         "BEGIN:VCARD\nN:Soyad;Ad;;;\nTEL:2\nFN:Tam Ad\nEND:VCARD"),
          { contact("Soyad Ad", "1"), contact("Tam Ad", "2") } },
        { "an N folded or quoted-printable is kept past the lines after it",
          QStringLiteral("BEGIN:VCARD\nVERSION:3.0\nN:Yıl\n maz;Ayşe;;;\nNOTE:uzun\n bir not\nTEL:1\nEND:VCARD\n"
                         "BEGIN:VCARD\nVERSION:2.1\nN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:=C3=87elik;Ali\n"
                         "NOTE;ENCODING=QUOTED-PRINTABLE:ba=\n=C5=9Fka\nTEL:2\nEND:VCARD"),
          { contact("Yılmaz Ayşe", "1"), contact("Çelik Ali", "2") } },
        { "garbage", QStringLiteral("\uFFFD\uFFFDnot a card"), {} },
    };
    // Phone choice, traced: HOME:1, then voice,CELL:2, then CELL:3 gives 2, the first mobile
    // rather than the first number. Cards without a mobile keep their first TEL.
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.label);
        // A card counts once it is closed: B has a name and a number but no END:VCARD, so A alone
        // comes back. The same holds for the TEL line before the first BEGIN, which belongs to no
        // card.
        EXPECT_EQ(ContactFileParser::parseVcf(c.text), c.expected);
    }
}

using Cell = std::variant<QString, double>;
using Sheet = QList<QList<Cell>>;

// Positions in the nested lists become row and column numbers from 0, so the first inner list of a
// sheet is its header. The write calls name no sheet, which is why addSheet comes before the cells
// of each one.
QByteArray contactWorkbook(const QList<std::pair<QString, Sheet>> &sheets)
{
    XlsxWriter writer;
    for (const auto &[name, rows] : sheets) {
        writer.addSheet(name);
        for (int r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < rows[r].size(); ++c) {
                // get_if gives null when the cell holds the other alternative, so numbers take the
                // else branch.
                if (const auto *text = std::get_if<QString>(&rows[r][c])) {
                    // An empty text is not written at all. The row with an empty name and phone 1
                    // thus starts at column 1 in the workbook, and the parser has to cope with the
                    // gap.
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
    // Wraps text as a cell. A bare number such as 5321112233.0 becomes the double alternative
    // instead and is written as a numeric cell.
    const auto t = [](const char *s) { return Cell(QString::fromUtf8(s)); };
    struct WorkbookCase
    {
        const char *label;
        QList<std::pair<QString, Sheet>> sheets;
        Contacts expected;
    };
    // The numeric phone has ten digits and must come back as "5321112233". Qt's default formatting
    // of a double keeps six significant digits and would turn it into an exponent form.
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
    // Each sheet is read by its own header. Bir goes by keywords, İki has none and goes by
    // position, and Üç puts the phone before the name; none of these choices carries over to the
    // next sheet.
    for (const WorkbookCase &c : cases) {
        SCOPED_TRACE(c.label);
        // Where parseCsv throws for a header with just a phone column, parseExcel ends quietly:
        // sheet B stops the parse, Ali from A is kept, and Can from C is missing from the result.
        EXPECT_EQ(ContactFileParser::parseExcel(contactWorkbook(c.sheets)), c.expected);
    }
}

// Here the bytes go straight to parseExcel, which answers with an empty list. The refusal with a
// message for older workbooks comes from parseFile and is tested further down.
TEST(ContactFileParserTest, FilesThatAreNoWorkbookYieldNothing)
{
    // An older-format workbook starts with the compound-document signature.
    QByteArray xls = QByteArray::fromHex("D0CF11E0A1B11AE1");
    // The padding is all zeros, so the signature is the one thing that marks the format.
    xls.append(QByteArray(504, '\0'));
    // The second entry is good CSV, which shows that parseExcel does not fall back to reading
    // text.
    const QByteArray inputs[] = { xls, QByteArrayLiteral("Ad;Telefon\nAli;1\n"), QByteArray() };
    for (const QByteArray &bytes : inputs)
        EXPECT_TRUE(ContactFileParser::parseExcel(bytes).isEmpty());
    QByteArray truncated = contactWorkbook(
            { { QStringLiteral("S"), { { QStringLiteral("isim"), QStringLiteral("tel") } } } });
    // An xlsx file is a ZIP archive, whose end record is lost by the cut, although the beginning
    // still looks like a workbook.
    truncated.truncate(truncated.size() / 2);
    EXPECT_TRUE(ContactFileParser::parseExcel(truncated).isEmpty());
}

// The macro has to expand to a string literal, because it is joined with the path after it at
// compile time.
QByteArray contactFixture(const char *name)
{
    QFile file(QStringLiteral(KORVANE_TEST_SOURCE_DIR "/domain/contacts/files/")
               + QString::fromUtf8(name));
    // An ASSERT would need a function returning void, so this one records the failure and goes on.
    // A file that did not open reads as empty bytes, and the caller's comparison then fails too.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// Address books as phones, mail programs and spreadsheets save them, read the way the contact
// screen reads a picked file.
TEST(ContactFileParserTest, AddressBookExports)
{
    struct FileCase
    {
        const char *file;
        Contacts expected;
    };
    // The expected phones show how little is normalised: blanks are removed, but brackets and
    // hyphens stay, as in "+90(532)7778899" and "+90-532-555-0101", and no country code is added
    // or removed.
    const FileCase cases[] = {
        // vCard 2.1: quoted-printable UTF-8 with a soft line break, the mobile among three
        // numbers, N without FN, a fold that keeps its blank, a photo, a company-only card.
        { "android.vcf",
          { contact("Ayşe Yılmaz", "05321112233", "ayse@ornek.com"),
            contact("İsmail Hakkı Öztürk Kuyumculuk Ticaret", "+905332223344"),
            contact("Çelik Gül", "05443334455"), contact("Çağrı Demir", "05050001122"),
            contact("Kaya Nalbur", "02164445566") } },
        // vCard 3.0: grouped properties, a fold that drops its blank, the mobile and the first
        // address, an escaped comma in ORG, lower-case property names.
        { "iphone.vcf",
          { contact("Elif Şahin", "+90(532)7778899", "elif@ornek.com.tr"),
            contact("Mehmet Ali Arslan", "05051234567", "mali@ornek.com"),
            contact("Yıldız Kırtasiye, Fotokopi", "02323210000"),
            contact("Oğuz Tekin", "05427654321", "oguz@ornek.com") } },
        // vCard 4.0: tel: URIs, quoted parameter lists.
        { "vcard4.vcf",
          { contact("Zeynep Koç", "+90-532-555-0101", "zeynep@koc.example"),
            contact("Demir Hırdavat", "+90-262-555-0202") } },
        // Windows-1254 from a Turkish spreadsheet: Adres and E-posta headers, a quoted semicolon.
        { "excel_tr.csv",
          { contact("Ayşe Yılmaz", "05321112233", "ayse@ornek.com"),
            contact("İbrahim Çağlar", "05334445566"),
            contact("Gülşen Öz", "05357778899", "gulsen@ornek.com") } },
        // Outlook: UTF-8 with a BOM, every field quoted, a note over two lines, first and last
        // name apart, a company-only row.
        { "outlook.csv",
          { contact("Hasan Korkmaz", "05329990011", "hasan@korkmaz.com"),
            contact("Başak Fırın", "02161234567", "siparis@basakfirin.com") } },
        // Google: label columns beside the value columns, a quoted address over two lines.
        { "google.csv",
          { contact("Elif Şahin", "+905327778899", "elif@ornek.com"),
            contact("Anadolu Kliniği", "03124440000") } },
        // UTF-16 with a BOM and tabs, as a spreadsheet saves "Unicode text".
        { "unicode.csv",
          { contact("Şükrü Öztürk", "05321234567", "sukru@ornek.com"),
            contact("Ümran Işık", "05337654321") } },
    };
    for (const FileCase &c : cases) {
        SCOPED_TRACE(c.file);
        const QString name = QString::fromUtf8(c.file);
        // Just a name and raw bytes go in, so parseFile has to work out the character set itself:
        // the CSV fixtures alone span Windows-1254, UTF-8 and UTF-16.
        EXPECT_EQ(ContactFileParser::parseFile(name, contactFixture(c.file)), c.expected);
    }
}

// A workbook of the older binary format is refused with what to do instead; what decides is the
// file's content, not its extension.
TEST(ContactFileParserTest, OlderWorkbooksAreRefusedWithAReason)
{
    QByteArray xls = QByteArray::fromHex("D0CF11E0A1B11AE1");
    xls.append(QByteArray(504, '\0'));
    // A small valid workbook, offered below under the older extension to show that it is still
    // read.
    const QByteArray xlsx = contactWorkbook(
            { { QStringLiteral("S"), { { QStringLiteral("isim"), QStringLiteral("tel") },
                                       { QStringLiteral("Ali"), QStringLiteral("1") } } } });
    // Shown to the user and compared in full, so a change of wording in the parser has to be
    // repeated here.
    const QString refusal = QStringLiteral(
            "Eski Excel biçimindeki (.xls) dosyalar okunamıyor. Dosyayı Excel'de .xlsx ya da CSV "
            "olarak kaydedip yeniden seçin.");
    struct Case
    {
        const char *file;
        QByteArray bytes;
        Contacts expected;
        QString error;
    };
    // A case expects either contacts or a refusal: an empty error means parseFile must return, and
    // a filled one means it must throw.
    const Case cases[] = {
        { "eski.XLS", xls, {}, refusal },
        { "yeniden-adlandirilmis.xlsx", xls, {}, refusal },
        { "aslinda-xlsx.xls", xlsx, { contact("Ali", "1") }, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        try {
            EXPECT_EQ(ContactFileParser::parseFile(QString::fromUtf8(c.file), c.bytes), c.expected);
            // Reached when parseFile returned, so a case that was due a refusal fails here instead
            // of passing unnoticed.
            EXPECT_TRUE(c.error.isEmpty());
        } catch (const AppError &e) {
            // A valid case that throws fails here, since its expected text is empty.
            EXPECT_EQ(QString::fromUtf8(e.what()), c.error);
        }
    }
}

TEST(ContactFileParserTest, MapFormHasExactlyTheThreeKeys)
{
    const Json map = contact("Ayşe", "1", "").toMap();
    // Comparing the dumped text also fixes the key order, which is not alphabetical, the presence
    // of an empty e-mail, and ş being written as it is instead of as an escape.
    EXPECT_EQ(map.dump(), std::string(R"({"name":"Ayşe","phone":"1","email":""})"));
}

} // namespace
} // namespace korvane
