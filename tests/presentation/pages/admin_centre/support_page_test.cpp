/*
 * Checks the support request form from its rules up to the ticket that arrives. Plain tests cover
 * the functions that build the request body and judge the fields. The fixture then shows the real
 * page against a cloud double running as a process of its own: it reads the demo login from the
 * process output, signs in over HTTP and gives the token to the client before the page is built.
 * Through control requests the tests script an answer, hold it back or release it, and read which
 * requests and tickets the double has seen.
 */
#include "admin_centre_fixture.h"

#include "presentation/pages/about/support_page.h"
#include "support/await_task.h"
#include "support/cloud_double_process.h"
#include "support/widget_screenshot.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace korvane {
namespace {

TEST(SupportTicketBody, TrimsTheEntriesAndNamesWhoAsks)
{
    const AuthUser ayse = test::AdminPageTest::user("u1", "Ayşe Kaya", UserRole::cashier);
    // Built without an address, so the body has to carry an empty user_email instead of leaving
    // the key out.
    AuthUser noMail({ .id = "u2", .name = "Mehmet", .role = UserRole::staff });
    struct Case
    {
        const char *what;
        QString category;
        QString subject;
        QString description;
        QString priority;
        std::optional<AuthUser> user;
        Json body;
    };
    // Expected bodies are spelled out in full. The first one turns "  Yazıcı çıktı vermiyor  "
    // into "[Teknik Sorun] Yazıcı çıktı vermiyor": outer blanks and line breaks go, and the
    // category is put in front in brackets. It takes the first entry of categories(), which
    // therefore has to stay "Teknik Sorun". With nobody signed in the name falls back to
    // "Kullanıcı" and the address to an empty text.
    const Case cases[] = {
        { "defaults and trimming", SupportPage::categories().first(),
          QStringLiteral("  Yazıcı çıktı vermiyor  "), QStringLiteral("\n  Fiş yarım kalıyor.  \n"),
          QStringLiteral("normal"), ayse,
          Json { { "subject", "[Teknik Sorun] Yazıcı çıktı vermiyor" },
                 { "message", "Fiş yarım kalıyor." }, { "priority", "normal" },
                 { "category", "Teknik Sorun" }, { "user_name", "Ayşe Kaya" },
                 { "user_email", "u1@example.com" } } },
        { "nobody signed in", QStringLiteral("Diğer"), QStringLiteral("Soru"),
          QStringLiteral("Nasıl yapılır acaba?"), QStringLiteral("urgent"), std::nullopt,
          Json { { "subject", "[Diğer] Soru" }, { "message", "Nasıl yapılır acaba?" },
                 { "priority", "urgent" }, { "category", "Diğer" }, { "user_name", "Kullanıcı" },
                 { "user_email", "" } } },
        { "a user without an address", QStringLiteral("Özellik İsteği"), QStringLiteral("Rapor"),
          QStringLiteral("Haftalık rapor olsun"), QStringLiteral("low"), noMail,
          Json { { "subject", "[Özellik İsteği] Rapor" }, { "message", "Haftalık rapor olsun" },
                 { "priority", "low" }, { "category", "Özellik İsteği" }, { "user_name", "Mehmet" },
                 { "user_email", "" } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Json body = SupportPage::ticketBody(c.category, c.subject, c.description, c.priority, c.user);
        // Comparing the dumped text makes a key in the wrong place fail just like a wrong value.
        EXPECT_EQ(body.dump(), c.body.dump()) << "keys in this order";
    }
}

TEST(SupportTicketBody, TheFieldsAreCheckedAfterTrimming)
{
    // An empty expected error means the field is accepted; QString treats null and empty as equal.
    // The last two rows pin the limit: "  123456789  " has 13 characters but 9 after trimming and
    // is refused, while ten digits in the same blanks pass.
    const struct
    {
        QString subject;
        QString description;
        QString subjectError;
        QString descriptionError;
    } cases[] = {
        { QString(), QString(), QStringLiteral("Konu başlığı zorunludur"),
          QStringLiteral("Açıklama zorunludur") },
        { QStringLiteral("   "), QStringLiteral("  \n "), QStringLiteral("Konu başlığı zorunludur"),
          QStringLiteral("Açıklama zorunludur") },
        { QStringLiteral("Konu"), QStringLiteral("  123456789  "), QString(),
          QStringLiteral("Lütfen sorunu en az 10 karakterle açıklayın") },
        { QStringLiteral("Konu"), QStringLiteral("  1234567890  "), QString(), QString() },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SupportPage::subjectError(c.subject), c.subjectError) << c.subject;
        EXPECT_EQ(SupportPage::descriptionError(c.description), c.descriptionError) << c.description;
    }
}

// The page against the loopback cloud, signed in as the demo company's owner.
class SupportPageTest : public test::AdminCentreTest
{
protected:
    void SetUp() override
    {
        // If the double did not start, this leaves SetUp; googletest then skips the test body but
        // still runs TearDown, where the page pointer is simply empty.
        ASSERT_TRUE(cloud.isRunning());
        // The address and password come from one line the double prints. Each group ends at the
        // first blank, so neither value may contain one.
        const QRegularExpressionMatch match
                = QRegularExpression(QStringLiteral("email=(\\S+) password=(\\S+)")).match(cloud.readLine());
        api = std::make_shared<ApiClient>(cloud.baseUrl());
        api->setAppVersion(QStringLiteral("1.0.0"));
        const Json login = test::awaitTask(api->post(QStringLiteral("/auth/login"),
                                               Json { { "email", match.captured(1) },
                                                      { "password", match.captured(2) } }))
                                   .json();
        // The token is on the client before the page exists, so the page's first request already
        // carries it.
        api->setJwtToken(login["access_token"].get<QString>());
        AdminCentreTest::SetUp();
        // The ids come from the login answer, so the local user is the same one the token stands
        // for. The name is the test's own and comes back as user_name in the stored ticket.
        signIn(AuthUser({ .id = login["user"]["id"].get<QString>(),
                          .companyId = login["user"]["company_id"].get<QString>(),
                          .name = QStringLiteral("Demo Sahibi"),
                          .email = match.captured(1),
                          .role = UserRole::owner }));
        // The page has two owners, this pointer and its Qt parent. Deleting it first takes it out
        // of the parent's children, so the pointer has to be reset while the host still exists, as
        // TearDown does.
        page = std::make_unique<SupportPage>(*box, &host);
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page.get());
        host.resize(1366, 768);
        host.show();
        test::processEvents();
    }
    void TearDown() override
    {
        page.reset();
        AdminCentreTest::TearDown();
    }
    Json control(const char *name, const Json &args = Json::object())
    {
        return test::awaitTask(controlClient->post(QStringLiteral("/__control/") + QLatin1String(name), args))
                .json();
    }
    // Asks the double what it stored, independently of what the page reports.
    Json tickets() { return control("support/tickets")["tickets"]; }
    void fill(const QString &subject, const QString &description)
    {
        page->subjectEdit()->setText(subject);
        page->descriptionEdit()->setPlainText(description);
    }

    // Started as the fixture is constructed, so it is up by the time SetUp checks it. googletest
    // builds a new fixture for each test, so tickets and scripted answers do not carry over.
    test::CloudDoubleProcess cloud { QStringList { "--seed-demo" } };
    // Uses the bare origin because the control paths begin at /__control/, outside the base
    // address of the page's own client.
    std::shared_ptr<ApiClient> controlClient = std::make_shared<ApiClient>(cloud.origin());
    std::unique_ptr<SupportPage> page;
};

TEST_F(SupportPageTest, AnInvalidFormSendsNothingAndShowsWhyUnderTheFields)
{
    // Blank after trimming, and nine characters after trimming: both fields fail, each for its own
    // reason.
    fill(QStringLiteral("  "), QStringLiteral(" 123456789 "));
    page->submitButton()->click();
    EXPECT_EQ(page->shownSubjectError(), QStringLiteral("Konu başlığı zorunludur"));
    EXPECT_EQ(page->shownDescriptionError(),
              QStringLiteral("Lütfen sorunu en az 10 karakterle açıklayın"));
    EXPECT_FALSE(page->isSubmitting());
    for (const auto &[size, name] : { std::pair { QSize(1366, 768), "support_invalid_1366" },
                                      std::pair { QSize(800, 600), "support_invalid_800" },
                                      std::pair { QSize(390, 780), "support_invalid_390" } })
        test::grabToPng(&host, size, QString::fromLatin1(name));
    // Gives a request sent by mistake the chance to leave before the double is asked for what it
    // received.
    test::processEvents();
    EXPECT_TRUE(control("received", Json { { "path", "/api/v1/support/tickets" } })["requests"].empty());
}

TEST_F(SupportPageTest, ASentTicketArrivesWithItsBodyAndClosesThePage)
{
    QSignalSpy closed(page.get(), &SupportPage::closeRequested);
    for (const auto &[size, name] : { std::pair { QSize(1366, 768), "support_empty_1366" },
                                      std::pair { QSize(800, 600), "support_empty_800" },
                                      std::pair { QSize(390, 780), "support_empty_390" } })
        test::grabToPng(&host, size, QString::fromLatin1(name));
    page->categoryBox()->setCurrentText(QStringLiteral("Yazıcı / Donanım"));
    QTest::mouseClick(page->priorityButton(QStringLiteral("high")), Qt::LeftButton);
    fill(QStringLiteral("  Etiket kayıyor "), QStringLiteral("  Etiketler 2 mm sağa kayıyor.  "));
    // With the answer held back the page stays in its sending state until "release", so the checks
    // in between do not race a fast reply.
    control("script", Json { { "path", "/api/v1/support/tickets" }, { "hold", true } });
    page->submitButton()->click();
    EXPECT_TRUE(page->isSubmitting());
    EXPECT_FALSE(page->submitButton()->isEnabled());
    // Calls the method directly, past the disabled button, so it is the page's own guard against a
    // second sending that is tested. The counts of one ticket and one request below depend on it.
    page->submit();
    control("release");
    test::waitForState([&] { return !page->isSubmitting(); });
    ASSERT_EQ(closed.size(), 1);
    EXPECT_EQ(notice(), QStringLiteral("✅ Destek talebiniz yönetici ekibine iletildi. En kısa "
                                       "sürede dönüş yapılacaktır."));
    const Json stored = tickets();
    ASSERT_EQ(stored.size(), 1u) << "a second press while sending sent nothing";
    EXPECT_EQ(stored[0]["subject"], "[Yazıcı / Donanım] Etiket kayıyor");
    EXPECT_EQ(stored[0]["message"], "Etiketler 2 mm sağa kayıyor.");
    EXPECT_EQ(stored[0]["priority"], "high");
    EXPECT_EQ(stored[0]["category"], "Yazıcı / Donanım");
    EXPECT_EQ(stored[0]["user_name"], "Demo Sahibi");
    const Json sent = control("received", Json { { "path", "/api/v1/support/tickets" } })["requests"];
    ASSERT_EQ(sent.size(), 1u);
    // The double may list a body as raw text or as parsed JSON; both are brought to JSON before
    // the comparison.
    const Json body = sent[0]["body"].is_string() ? *json::parse(sent[0]["body"].get<std::string>())
                                                  : sent[0]["body"];
    // ticketBody() gets the entries already trimmed, yet the result has to equal what was sent
    // from the untrimmed ones.
    EXPECT_EQ(body.dump(),
              SupportPage::ticketBody(QStringLiteral("Yazıcı / Donanım"),
                                      QStringLiteral("Etiket kayıyor"),
                                      QStringLiteral("Etiketler 2 mm sağa kayıyor."),
                                      QStringLiteral("high"),
                                      *box->read(currentUserProvider))
                      .dump());
}

TEST_F(SupportPageTest, AFailedRequestKeepsThePageAndItsEntries)
{
    QSignalSpy closed(page.get(), &SupportPage::closeRequested);
    fill(QStringLiteral("Kasa"), QStringLiteral("Kasa çekmecesi açılmıyor."));
    // The scripted 500 answers in place of the normal handling, so the double stores no ticket, as
    // the last check confirms.
    control("script", Json { { "path", "/api/v1/support/tickets" }, { "status", 500 },
                             { "body", Json { { "message", "Sunucu hatası" } } } });
    page->submitButton()->click();
    test::waitForState([&] { return !page->isSubmitting(); });
    EXPECT_TRUE(notice().startsWith(QStringLiteral("Talebiniz iletilirken hata oluştu: "))) << notice();
    EXPECT_EQ(closed.size(), 0);
    // The entries have to survive the failure, and the button has to work again, so that the user
    // can retry without typing everything anew.
    EXPECT_EQ(page->subjectEdit()->text(), QStringLiteral("Kasa"));
    EXPECT_EQ(page->descriptionEdit()->toPlainText(), QStringLiteral("Kasa çekmecesi açılmıyor."));
    EXPECT_TRUE(page->submitButton()->isEnabled());
    EXPECT_TRUE(tickets().empty());
}

} // namespace
} // namespace korvane
