#include "infrastructure/earchive/portal_fixture.h"
#include "platform/clock/clock.h"
#include "support/await_task.h"
#include "support/captured_log.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::awaitTask;
using test::PortalDouble;

GibInvoiceItem gibClientItem(QString name, double quantity, double unitPrice, double vatRate,
                             double discount = 0, QString unit = QStringLiteral("C62"))
{
    GibInvoiceItem item;
    item.name = std::move(name);
    item.quantity = quantity;
    item.unitPrice = unitPrice;
    item.vatRate = vatRate;
    item.discountAmount = discount;
    item.unit = std::move(unit);
    return item;
}

template<typename Exception>
QString gibClientFailure(auto &&run)
{
    try {
        run();
    } catch (const Exception &error) {
        return error.message();
    }
    return QStringLiteral("(no failure)");
}

TEST(GibEArsivClientFormat, AmountsAreTwoDecimalTextsWithTiesAwayFromZero)
{
    const std::pair<double, const char *> cases[] = {
        { 20, "20.00" },     { 0.125, "0.13" },  { -0.125, "-0.13" }, { 2.675, "2.67" },
        { 1.005, "1.00" },   { 17.0, "17.00" },  { 0.0, "0.00" },     { 1234567.891, "1234567.89" },
        { -3.5, "-3.50" },   { 0.004, "0.00" },
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(GibEArsivClient::amountText(value), QString::fromUtf8(text)) << value;
}

TEST(GibEArsivClientFormat, UnitCodesMapWithoutTurkishCasing)
{
    const std::pair<const char *, const char *> cases[] = {
        { "kg", "KGM" },   { "Kilogram", "KGM" }, { "gr", "GRM" },  { "gram", "GRM" },
        { "lt", "LTR" },   { "litre", "LTR" },    { "Paket", "PK" }, { "pk", "PK" },
        { "adet", "C62" }, { "C62", "C62" },      { "", "C62" },     { "kutu", "C62" },
    };
    for (const auto &[unit, code] : cases)
        EXPECT_EQ(GibEArsivClient::unitCode(QString::fromUtf8(unit)), QString::fromUtf8(code)) << unit;
}

TEST(GibEArsivClientFormat, RecipientNameSplitsByKind)
{
    struct Case
    {
        const char *identifier;
        GibRecipientType type;
        const char *name;
        const char *first, *surname, *title;
    };
    const Case cases[] = {
        { "11111111111", GibRecipientType::consumer, "Nihai Tüketici", "Nihai", "Tüketici", "" },
        { "11111111111", GibRecipientType::consumer, "Ahmet", "Ahmet", "Tüketici", "" },
        { "11111111111", GibRecipientType::individual, "Ali", "Ali", "Tüketici", "" },
        { "12345678901", GibRecipientType::individual, "Ayşe Nur Demir", "Ayşe", "Nur Demir", "" },
        { "12345678901", GibRecipientType::individual, "Ayşe", "Ayşe", "", "" },
        { "1234567890", GibRecipientType::corporate, " Demir Gıda Ltd. ", "", "", " Demir Gıda Ltd. " },
    };
    for (const Case &c : cases) {
        GibInvoiceRecipient recipient;
        recipient.identifier = c.identifier;
        recipient.type = c.type;
        recipient.titleOrName = QString::fromUtf8(c.name);
        const auto names = GibEArsivClient::splitRecipient(recipient);
        EXPECT_EQ(names.firstName, QString::fromUtf8(c.first)) << c.name;
        EXPECT_EQ(names.surname, QString::fromUtf8(c.surname)) << c.name;
        EXPECT_EQ(names.title, QString::fromUtf8(c.title)) << c.name;
    }
}

TEST(GibEArsivClientFormat, LineObjectsCarryTheArithmeticAndExemptions)
{
    const Json discounted = GibEArsivClient::lineObject(gibClientItem("Çay", 2, 10, 10, 3));
    EXPECT_EQ(discounted["fiyat"], "20.00");
    EXPECT_EQ(discounted["iskontoOrani"], 15);
    EXPECT_TRUE(discounted["iskontoOrani"].is_number_integer());
    EXPECT_EQ(discounted["malHizmetTutari"], "17.00");
    EXPECT_EQ(discounted["kdvTutari"], "1.70");
    EXPECT_EQ(discounted["iskontoNedeni"], "İskonto");
    EXPECT_FALSE(discounted.contains("vergiMuafiyetKodu"));

    const Json single = GibEArsivClient::lineObject(gibClientItem("Ekmek", 1, 5, 0));
    EXPECT_EQ(json::dump(single["miktar"]), "1.0");
    EXPECT_EQ(single["iskontoOrani"], 0);
    EXPECT_EQ(single["iskontoNedeni"], "");
    EXPECT_EQ(single["vergiMuafiyetKodu"], "351");
    EXPECT_EQ(single["vergiMuafiyetSebebi"], "KDV Kanunu 17/4-g İstisna");
    EXPECT_EQ(GibEArsivClient::lineObject(gibClientItem("Su", 1, 5, 0.5))["vergiMuafiyetKodu"], "351");
    EXPECT_EQ(GibEArsivClient::lineObject(gibClientItem("Su", 1, 5, 0.5))["kdvOrani"], 0);
}

TEST(GibEArsivClientFormat, InvoiceObjectPassesThePortalsChecksInKeyOrder)
{
    GibInvoiceRecipient recipient;
    const QDateTime at(QDate(2026, 3, 7), QTime(9, 5, 3));
    const Json invoice = GibEArsivClient::invoiceObject(
            { gibClientItem("Çay", 2, 10, 10, 3), gibClientItem("Peynir", 0.75, 200, 1, 0, "kg") },
            std::nullopt, "3f2b8c1e-4d5a-4b6c-9d7e-0a1b2c3d4e5f", recipient, 3.2, 170.2, 167.0, at);
    EXPECT_EQ(portal_double::checkInvoice(invoice), QString());
    EXPECT_EQ(invoice.begin().key(), "faturaUuid");
    EXPECT_EQ(invoice["faturaTarihi"], "07/03/2026");
    EXPECT_EQ(invoice["saat"], "09:05:03");
    EXPECT_EQ(invoice["aliciAdi"], "Nihai");
    EXPECT_EQ(invoice["aliciSoyadi"], "Tüketici");
    EXPECT_EQ(invoice["sehir"], "Türkiye");
    EXPECT_EQ(invoice["malhizmetToplamTutari"], "170.00");
    EXPECT_EQ(invoice["toplamIskonto"], "3.00");
    EXPECT_EQ(invoice["not"], "Korvane OS ile düzenlenmiştir.");
    EXPECT_EQ(invoice["ozelMatrahOrani"], 0);
    EXPECT_EQ(invoice["fisSaati"], " ");
    EXPECT_EQ(invoice["malHizmetTable"][1]["birim"], "KGM");
    const Json noted = GibEArsivClient::invoiceObject({ gibClientItem("Çay", 1, 1, 20) }, QString("  "),
                                                      "u", recipient, 0.2, 1.2, 1, at);
    EXPECT_EQ(noted["not"], "");
}

TEST(GibEArsivClientFormat, FormValuesArePercentEncodedInFieldOrder)
{
    const QByteArray body = GibEArsivClient::formBody("CMD", "ab", "PAGE", "t+k",
                                                      Json { { "sifre", "a+b &ü" } });
    EXPECT_EQ(body, "cmd=CMD&callid=ab&pageName=PAGE&token=t%2Bk&jp="
                    "%7B%22sifre%22%3A%22a%2Bb%20%26%C3%BC%22%7D");
}

TEST(GibEArsivClientFormat, SuccessWordsAndFailureForms)
{
    struct Case
    {
        const char *answer;
        bool draft;
        bool signing;
    };
    const Case cases[] = {
        { R"({"data":"Faturanız başarıyla oluşturulmuştur."})", true, true },
        { R"({"data":"FATURA BAŞARIYLA"})", false, false }, // plain lower-casing makes "başarıyla" unreachable
        { R"({"data":"Fatura oluşturulamadı"})", false, false },
        { R"({"data":"unsuccessful"})", false, false },
        { R"({"data":"","metadata":{"optime":"1"}})", true, false },
        { R"({"metadata":{"optime":"1"}})", true, false },
        { R"({"data":"bekleniyor","metadata":{"optime":"1"}})", false, false },
        { R"({"data":"İşlem tamamlandı"})", false, true },
        { R"({"data":"imzalandi"})", false, true },
        { R"({"data":"başarıyla","error":"1"})", false, false },
        { R"({"data":{"sonuc":"success"}})", true, true },
        { R"({})", false, false },
    };
    for (const Case &c : cases) {
        const Json answer = *json::parse(c.answer);
        EXPECT_EQ(GibEArsivClient::draftSucceeded(answer), c.draft) << c.answer;
        EXPECT_EQ(GibEArsivClient::signingSucceeded(answer), c.signing) << c.answer;
    }
}

TEST(GibEArsivClientSession, TokenIsKeptForItsCredentialsUntilTwoMinutesBeforeExpiry)
{
    PortalDouble portal;
    portal.service.addUser("kasa02", "baska");
    auto clock = std::make_shared<ManualClock>();
    ScopedClock pinned(clock);
    const auto client = portal.client();

    const QString first = awaitTask(client->login(" kasa01 ", "Gizli+1 "));
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(portal.service.requests().size(), 1);
    clock->advanceMs(1379 * 1000);
    // Served from the kept token more than once: serving it must not use it up.
    EXPECT_EQ(awaitTask(client->login("kasa01", "Gizli+1")), first);
    EXPECT_EQ(awaitTask(client->login("kasa01", "Gizli+1")), first);
    EXPECT_EQ(portal.service.requests().size(), 1);
    clock->advanceMs(1000);
    const QString second = awaitTask(client->login("kasa01", "Gizli+1"));
    EXPECT_NE(second, first);
    EXPECT_EQ(portal.service.requests().size(), 2);

    awaitTask(client->login("kasa02", "baska"));
    EXPECT_EQ(portal.service.requests().size(), 3);
    // The other portal's client keeps its own session.
    const auto testPortal = portal.client(true);
    awaitTask(testPortal->login("kasa02", "baska"));
    EXPECT_EQ(portal.service.requests().size(), 4);
    EXPECT_EQ(portal.service.requests().last().jp["assoscmd"], "ANONIM_GIRIS");
    EXPECT_EQ(portal.service.requests().first().jp["assoscmd"], "LOGIN");
    EXPECT_EQ(portal.violations(), QStringList());
}

TEST(GibEArsivClientSession, SignInFailuresAreAuthErrors)
{
    using Kind = portal_double::PortalScript::Kind;
    struct Case
    {
        Kind kind;
        const char *text;
        int status;
        const char *message;
    };
    const Case cases[] = {
        { Kind::Error, "Hesabınız kilitlendi", 0, "GİB Giriş Hatası: Hesabınız kilitlendi" },
        { Kind::EmptyToken, "Şifre süresi doldu", 0, "GİB Giriş Hatası: Şifre süresi doldu" },
        { Kind::EmptyToken, "", 0,
          "GİB Giriş Hatası: Giriş yapılamadı. Kullanıcı kodu veya şifre hatalı." },
        { Kind::Status, "", 503, "GİB Giriş Hatası: Sunucu yanıt vermedi (HTTP 503)" },
        { Kind::NotJson, "", 0, "GİB Giriş Hatası: GİB portalına bağlanılamadı: " },
    };
    for (const Case &c : cases) {
        PortalDouble portal;
        portal.service.script({ "EARSIV_PORTAL_GIRIS", c.kind, QString::fromUtf8(c.text), c.status });
        const auto client = portal.client();
        const QString message = gibClientFailure<GibAuthException>(
                [&] { awaitTask(client->login("kasa01", "Gizli+1")); });
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.message))) << message.toStdString();
    }
    PortalDouble portal;
    const auto client = portal.client();
    EXPECT_EQ(gibClientFailure<GibAuthException>([&] { awaitTask(client->login("kasa01", "yanlis")); }),
              "GİB Giriş Hatası: Kullanıcı adı veya şifre hatalı.");
}

TEST(GibEArsivClientCommands, DraftSmsSigningAndDocumentAgainstThePortal)
{
    PortalDouble portal;
    QStringList announced;
    portal.service.announceCodes([&](const QString &code) { announced << code; });
    test::CapturedLog log;
    const auto client = portal.client();
    const QString token = awaitTask(client->login("kasa01", "Gizli+1"));
    GibInvoiceRecipient recipient;
    recipient.phone = QStringLiteral("0532 111 22 33");
    const QString uuid = QStringLiteral("3f2b8c1e-4d5a-4b6c-9d7e-0a1b2c3d4e5f");
    awaitTask(client->createDraftInvoice(GibInvoiceType::satis, { gibClientItem("Çay", 1, 100, 18) },
                                         std::nullopt, uuid, recipient, 18, 118, 100, token));
    EXPECT_EQ(portal.service.draftState(uuid), "draft");
    EXPECT_EQ((*portal.service.draft(uuid))["tel"], "0532 111 22 33");
    EXPECT_EQ(awaitTask(client->requestSmsCode(token)), "532*****67");
    const QString code = *portal.service.pendingCode(token);
    // The code a tester reads from the run's output is the one the portal waits for.
    EXPECT_EQ(announced, QStringList { code });

    EXPECT_EQ(gibClientFailure<GibInvoiceException>(
                      [&] { awaitTask(client->verifySmsCodeAndSignBatch({ uuid }, "000000x", token)); }),
              "GİB Fatura Hatası: Girilen SMS şifresi hatalı.");
    EXPECT_EQ(portal.service.draftState(uuid), "draft");
    EXPECT_TRUE(awaitTask(client->verifySmsCodeAndSignBatch({ uuid }, " " + code + " ", token)));
    EXPECT_EQ(portal.service.draftState(uuid), "signed");
    EXPECT_TRUE(awaitTask(client->getInvoiceHtml(uuid, token)).contains(uuid));

    const qsizetype sent = portal.service.requests().size();
    EXPECT_TRUE(awaitTask(client->verifySmsCodeAndSignBatch({}, code, token)));
    EXPECT_EQ(portal.service.requests().size(), sent);
    EXPECT_EQ(portal.violations(), QStringList());
    // Neither the session token, the password nor the code reaches the console.
    const QString all = test::CapturedLog::lines().join('\n');
    EXPECT_FALSE(all.contains(token));
    EXPECT_FALSE(all.contains("Gizli+1"));
    EXPECT_FALSE(all.contains(code));
    EXPECT_TRUE(all.contains("[GibEArsivClient] Fatura Taslağı Oluşturuldu: " + uuid));
}

TEST(GibEArsivClientCommands, RefusalsAndSilenceOfTheDraftCommand)
{
    using Kind = portal_double::PortalScript::Kind;
    struct Case
    {
        Kind kind;
        const char *text;
        int status;
        const char *message;
    };
    const Case cases[] = {
        { Kind::Error, "Alıcı bilgisi eksik", 0, "GİB Fatura Hatası: Alıcı bilgisi eksik" },
        { Kind::Status, "", 502, "GİB Fatura Hatası: Fatura oluşturulamadı (HTTP 502)" },
        { Kind::NoSuccessWord, "Fatura oluşturulamadı", 0,
          "GİB Fatura Hatası: GİB Fatura Taslak Yanıtı: Fatura oluşturulamadı" },
        { Kind::Stall, "", 0, "GİB portalı zamanında yanıt vermedi" },
        { Kind::Drop, "", 0, "GİB portalına ulaşılamadı" },
    };
    for (const Case &c : cases) {
        PortalDouble portal;
        const auto client = portal.client(false, 300);
        const QString token = awaitTask(client->login("kasa01", "Gizli+1"));
        // Twice: Qt sends a request again once when a kept-alive connection closes under it.
        portal.service.script({ "EARSIV_PORTAL_FATURA_OLUSTUR", c.kind, QString::fromUtf8(c.text),
                                c.status, 0, 2 });
        const QString message = gibClientFailure<AppError>([&] {
            awaitTask(client->createDraftInvoice(GibInvoiceType::satis,
                                                 { gibClientItem("Çay", 1, 100, 18) }, std::nullopt,
                                                 "3f2b8c1e-4d5a-4b6c-9d7e-0a1b2c3d4e5f", {}, 18, 118,
                                                 100, token));
        });
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.message))) << message.toStdString();
        EXPECT_EQ(portal.violations(), QStringList());
    }
}

} // namespace
} // namespace korvane
