#include "platform/errors/app_error.h"
#include "platform/json/json.h"
#include "platform/sms/at_modem_sms_platform.h"
#include "support/await_task.h"
#include "support/pty/serial_pty.h"
#include "support/test_support.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace korvane::test {
namespace {

// The modem simulator on one end of a socat pty pair; the platform opens the other end.
class ModemSimPeer
{
public:
    explicit ModemSimPeer(QStringList arguments = {})
    {
        m_socat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_socat.start(QStringLiteral("socat"),
                      { QStringLiteral("pty,raw,echo=0,link=") + m_dir.filePath(QStringLiteral("program")),
                        QStringLiteral("pty,raw,echo=0,link=") + m_dir.filePath(QStringLiteral("modem")) });
        if (!waitUntil([&] { return QFileInfo::exists(m_dir.filePath(QStringLiteral("modem"))); }, 5000))
            return;
        m_sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_sim, &QProcess::readyReadStandardOutput, &m_sim, [this] {
            m_partial += m_sim.readAllStandardOutput();
            qsizetype end;
            while ((end = m_partial.indexOf('\n')) >= 0) {
                m_lines.append(QString::fromUtf8(m_partial.left(end)));
                m_partial.remove(0, end + 1);
            }
        });
        m_sim.start(QStringLiteral(KORVANE_MODEM_SIM_PATH),
                    QStringList { QStringLiteral("--port"), m_dir.filePath(QStringLiteral("modem")) }
                            + arguments);
        m_ready = waitUntil([&] { return m_lines.contains(QStringLiteral("ready")); }, 5000);
    }
    ~ModemSimPeer()
    {
        for (QProcess *process : { &m_sim, &m_socat }) {
            process->disconnect();
            process->kill();
            process->waitForFinished(5000);
        }
    }

    bool isReady() const { return m_ready; }
    QString port() const { return serialPortNameOfPty(m_dir.filePath(QStringLiteral("program"))); }
    // What follows `prefix` on each line that starts with it.
    QStringList lines(const QString &prefix) const
    {
        QStringList found;
        for (const QString &line : m_lines) {
            if (line.startsWith(prefix))
                found << line.mid(prefix.size());
        }
        return found;
    }
    QList<Json> messages() const
    {
        QList<Json> found;
        for (const QString &line : lines(QStringLiteral("SMS ")))
            found << json::parse(line.toUtf8()).value_or(Json());
        return found;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_socat;
    QProcess m_sim;
    QStringList m_lines;
    QByteArray m_partial;
    bool m_ready = false;
};

bool socatMissing()
{
    return QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty();
}

std::shared_ptr<AtModemSmsPlatform> modemOn(const ModemSimPeer &peer,
                                            AtModemTimeouts timeouts = { 3000, 3000 })
{
    const QString port = peer.port();
    return std::make_shared<AtModemSmsPlatform>([port] { return port; }, timeouts);
}

const QString kTurkishText = QString::fromUtf8(
        "Merhaba Çağrı Şahin, 1234 numaralı satış işleminiz tamamlandı. Toplam: 1.250,00 TL. "
        "Kalan vadeli bakiyeniz 3.400,00 TL. Ödeme için işletmemizle iletişime geçebilirsiniz. "
        "İyi günler dileriz, Fındık Dükkânı");

TEST(AtModemSmsPlatform, TurkishTextLongerThanOneSmsReachesTheModemAsUcs2Parts)
{
    if (socatMissing())
        GTEST_SKIP() << "socat is not installed";
    ModemSimPeer modem;
    ASSERT_TRUE(modem.isReady());
    const auto platform = modemOn(modem);
    EXPECT_EQ(awaitTask(platform->sendSmsViaSim(QStringLiteral("+905321234567"), kTurkishText, 1)),
              std::optional<bool>(true));

    const int parts = int(std::ceil(kTurkishText.size() / 67.0));
    ASSERT_GE(parts, 3);
    const QStringList pdus = modem.lines(QStringLiteral("PDU "));
    ASSERT_EQ(pdus.size(), parts);
    EXPECT_TRUE(modem.lines(QStringLiteral("BAD_PDU")).isEmpty());
    QString reference;
    for (int i = 0; i < parts; ++i) {
        const QString hex = pdus[i].section(u' ', 1);
        // No service centre (the SIM's own), SMS-SUBMIT with a header and a status report asked
        // for, the number in swapped digits, UCS-2, and a concatenation header with this part's
        // place.
        EXPECT_TRUE(hex.startsWith(QStringLiteral("0061000C910935123254760008"))) << hex.toStdString();
        const QString header = hex.mid(28, 12);
        EXPECT_TRUE(header.startsWith(QStringLiteral("050003"))) << header.toStdString();
        if (i == 0)
            reference = header.mid(6, 2);
        EXPECT_EQ(header.mid(6, 2), reference);
        EXPECT_EQ(header.mid(8, 2).toInt(nullptr, 16), parts);
        EXPECT_EQ(header.mid(10, 2).toInt(nullptr, 16), i + 1);
    }
    const QList<Json> messages = modem.messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0]["to"], "+905321234567");
    EXPECT_EQ(messages[0]["encoding"], "ucs2");
    EXPECT_EQ(messages[0]["text"].get<QString>(), kTurkishText);

    // A second message has a reference of its own, so the phone does not mix their parts.
    EXPECT_EQ(awaitTask(platform->sendSmsViaSim(QStringLiteral("+905321234567"), kTurkishText, 1)),
              std::optional<bool>(true));
    EXPECT_NE(modem.lines(QStringLiteral("PDU ")).at(parts).section(u' ', 1).mid(34, 2), reference);
}

TEST(AtModemSmsPlatform, TextOfTheGsmAlphabetGoesAsSevenBitParts)
{
    if (socatMissing())
        GTEST_SKIP() << "socat is not installed";
    ModemSimPeer modem;
    ASSERT_TRUE(modem.isReady());
    const auto platform = modemOn(modem);
    const QString shortText = QString::fromUtf8("Sayın Ümit, siparişiniz hazır.").replace(u'ı', u'i').replace(u'ş', u's');
    QString longText;
    while (longText.size() < 320)
        longText += QString::fromUtf8("Ürün @ 12,50 TL; Öğe yok. ").replace(u'ğ', u'g');
    for (const QString &text : { shortText, longText })
        EXPECT_EQ(awaitTask(platform->sendSmsViaSim(QStringLiteral("05321234567"), text, std::nullopt)),
                  std::optional<bool>(true));
    const QList<Json> messages = modem.messages();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0]["text"].get<QString>(), shortText);
    EXPECT_EQ(messages[0]["parts"], 1);
    EXPECT_EQ(messages[1]["text"].get<QString>(), longText);
    EXPECT_EQ(messages[1]["encoding"], "gsm7");
    EXPECT_EQ(messages[1]["parts"], int(std::ceil(longText.size() / 153.0)));
    // A national number goes with the unknown type of number.
    EXPECT_TRUE(modem.lines(QStringLiteral("PDU ")).first().section(u' ', 1).startsWith(
            QStringLiteral("0021000B81")));
    EXPECT_TRUE(modem.lines(QStringLiteral("BAD_PDU")).isEmpty());
}

TEST(AtModemSmsPlatform, RefusalSilenceAndDeliveryReports)
{
    if (socatMissing())
        GTEST_SKIP() << "socat is not installed";
    struct Case
    {
        const char *answers;
        // Per send: 1 accepted, 0 refused, -1 thrown (the modem stayed silent).
        std::vector<int> outcomes;
    };
    const Case cases[] = {
        { "refuse", { 0, 1 } },
        { "silent", { -1 } },
        // A delivery report arriving between two messages is not taken for an answer.
        { "report,report,accept", { 1, 1 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answers);
        ModemSimPeer modem({ QStringLiteral("--answers"), QString::fromLatin1(c.answers) });
        ASSERT_TRUE(modem.isReady());
        const auto platform = modemOn(modem, { 1000, 1000 });
        for (const int expected : c.outcomes) {
            std::optional<bool> accepted;
            bool thrown = false;
            try {
                accepted = awaitTask(platform->sendSmsViaSim(QStringLiteral("+905321234567"),
                                                             QStringLiteral("Merhaba"), 1));
            } catch (const AppError &) {
                thrown = true;
            }
            EXPECT_EQ(thrown ? -1 : int(accepted == true), expected);
        }
    }
}

TEST(AtModemSmsPlatform, SimCardsAndNoModemChosen)
{
    if (socatMissing())
        GTEST_SKIP() << "socat is not installed";
    {
        ModemSimPeer modem({ QStringLiteral("--operator"), QStringLiteral("Türk Telekom") });
        ASSERT_TRUE(modem.isReady());
        const auto platform = modemOn(modem);
        EXPECT_TRUE(platform->hasPermission(SmsPermission::sms));
        const std::optional<QList<SmsSimCard>> cards = awaitTask(platform->getSmsSimCards());
        ASSERT_TRUE(cards);
        EXPECT_EQ(*cards, (QList<SmsSimCard> { { 1, 0, QString::fromUtf8("Türk Telekom") } }));
    }
    {
        ModemSimPeer modem({ QStringLiteral("--no-sim") });
        ASSERT_TRUE(modem.isReady());
        EXPECT_EQ(awaitTask(modemOn(modem)->getSmsSimCards()), QList<SmsSimCard>());
    }
    AtModemSmsPlatform none([] { return QString(); });
    EXPECT_FALSE(none.hasPermission(SmsPermission::phone));
    EXPECT_EQ(awaitTask(none.getSmsSimCards()), std::nullopt);
    EXPECT_THROW(awaitTask(none.sendSmsViaSim(QStringLiteral("+905321234567"), QStringLiteral("x"), 1)),
                 AppError);
}

} // namespace
} // namespace korvane::test
