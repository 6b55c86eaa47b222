// korvane_modem_sim --port PATH [--answers LIST] [--operator NAME] [--no-sim]
//
// Opens PATH (one end of a socat pty pair; the program opens the other) and answers as a GSM
// modem in PDU mode: AT, ATE0/ATE1, AT+CMGF, AT+CNMI, AT+CIMI, AT+COPS? and AT+CMGS. LIST names,
// comma separated, how each AT+CMGS part in turn is answered: "accept", "report" (accept, then a
// delivery report), "refuse" (+CMS ERROR: 500) or "silent" (no answer at all); past its end
// every part is accepted. --no-sim answers AT+CIMI as a modem without SIM.
//
// It prints one line each: "ready", "COMMAND <line>", "PDU <length> <hex>" for every part taken,
// "BAD_PDU <why>" for one it could not read or whose length disagreed with AT+CMGS, and, once
// every part of a message came in, "SMS " followed by a JSON object {"to", "text", "encoding",
// "parts"}.
#include "sms_pdu_reader.h"

#include "platform/json/json.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace korvane;
using namespace korvane::modem_sim;

namespace {

void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class ModemSim
{
public:
    ModemSim(int fd, QStringList answers, QString operatorName, bool sim)
        : m_fd(fd)
        , m_answers(std::move(answers))
        , m_operator(std::move(operatorName))
        , m_sim(sim)
        , m_notifier(fd, QSocketNotifier::Read)
    {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, [this] { readSome(); });
    }

private:
    void send(const QByteArray &bytes) { (void)!::write(m_fd, bytes.constData(), size_t(bytes.size())); }
    void reply(const QByteArray &line) { send("\r\n" + line + "\r\n"); }

    void readSome()
    {
        char buffer[4096];
        const ssize_t count = ::read(m_fd, buffer, sizeof buffer);
        if (count <= 0) {
            // The program's end closed; a pty pair answers that until it is opened again.
            m_notifier.setEnabled(false);
            QTimer::singleShot(50, [this] { m_notifier.setEnabled(true); });
            return;
        }
        for (ssize_t i = 0; i < count; ++i)
            take(buffer[i]);
    }

    void take(char c)
    {
        if (m_pduLength >= 0) {
            if (c == 0x1A) {
                part(m_line.trimmed());
                m_line.clear();
                m_pduLength = -1;
            } else if (c == 0x1B) {
                m_line.clear();
                m_pduLength = -1;
                reply("OK");
            } else {
                m_line += c;
            }
            return;
        }
        if (c == '\n')
            return;
        if (c != '\r') {
            m_line += c;
            return;
        }
        const QByteArray line = m_line.trimmed();
        m_line.clear();
        if (line.isEmpty())
            return;
        if (m_echo)
            send(line + "\r");
        command(line);
    }

    void command(const QByteArray &line)
    {
        say("COMMAND " + line);
        const QByteArray upper = line.toUpper();
        if (upper == "AT" || upper.startsWith("AT+CNMI") || upper == "AT+CMGF=0") {
            reply("OK");
        } else if (upper == "ATE0" || upper == "ATE1") {
            m_echo = upper == "ATE1";
            reply("OK");
        } else if (upper == "AT+CIMI") {
            if (m_sim)
                reply("286010123456789\r\n\r\nOK");
            else
                reply("+CME ERROR: 10");
        } else if (upper == "AT+COPS?") {
            reply(m_sim ? QByteArray("+COPS: 0,0,\"" + m_operator.toUtf8() + "\",7\r\n\r\nOK")
                        : QByteArray("+COPS: 0\r\n\r\nOK"));
        } else if (upper.startsWith("AT+CMGS=")) {
            bool ok = false;
            m_pduLength = upper.mid(8).toInt(&ok);
            if (!ok || m_pduLength <= 0) {
                m_pduLength = -1;
                reply("+CMS ERROR: 304");
                return;
            }
            send("\r\n> ");
        } else {
            reply("ERROR");
        }
    }

    void part(const QByteArray &hex)
    {
        const int expected = m_pduLength;
        say("PDU " + QByteArray::number(expected) + ' ' + hex);
        const QString answer = m_answers.isEmpty() ? QStringLiteral("accept") : m_answers.takeFirst();
        if (answer == u"silent")
            return;
        if (answer == u"refuse") {
            reply("+CMS ERROR: 500");
            return;
        }
        QString error;
        const std::optional<SubmitRead> read = readSubmit(hex, &error);
        if (read && read->tpduLength != expected)
            error = QStringLiteral("AT+CMGS gave %1 octets, the PDU has %2").arg(expected).arg(read->tpduLength);
        if (!error.isEmpty()) {
            say("BAD_PDU " + error.toUtf8());
            reply("+CMS ERROR: 304");
            return;
        }
        const int reference = ++m_messageReference & 0xFF;
        reply("+CMGS: " + QByteArray::number(reference) + "\r\n\r\nOK");
        if (answer == u"report")
            QTimer::singleShot(20, [this, reference] { deliveryReport(reference); });
        collect(*read);
    }

    // An SMS-STATUS-REPORT saying the part reached the phone.
    void deliveryReport(int reference)
    {
        const QByteArray tpdu = QByteArray("06") + QByteArray::number(reference, 16).rightJustified(2, '0')
                + "0C91" + "095040302010" + "52106011000040" + "52106011000540" + "00";
        reply("+CDS: " + QByteArray::number(tpdu.size() / 2) + "\r\n00" + tpdu.toUpper());
    }

    void collect(const SubmitRead &read)
    {
        const QString key = read.to + u'/' + QString::number(read.reference);
        QMap<int, QString> &parts = m_pending[key];
        parts[read.sequence] = read.text;
        if (parts.size() < read.total)
            return;
        QString text;
        for (const QString &piece : std::as_const(parts))
            text += piece;
        Json sms = Json::object();
        sms["to"] = read.to;
        sms["text"] = text;
        sms["encoding"] = read.encoding;
        sms["parts"] = read.total;
        m_pending.remove(key);
        say("SMS " + QByteArray::fromStdString(json::dump(sms)));
    }

    int m_fd;
    QStringList m_answers;
    QString m_operator;
    bool m_sim;
    QSocketNotifier m_notifier;
    QByteArray m_line;
    bool m_echo = true;
    int m_pduLength = -1;
    int m_messageReference = 0;
    QMap<QString, QMap<int, QString>> m_pending;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString port;
    QStringList answers;
    QString operatorName = QStringLiteral("Turkcell");
    bool sim = true;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == u"--port" && i + 1 < args.size())
            port = args[++i];
        else if (args[i] == u"--answers" && i + 1 < args.size())
            answers = args[++i].split(u',', Qt::SkipEmptyParts);
        else if (args[i] == u"--operator" && i + 1 < args.size())
            operatorName = args[++i];
        else if (args[i] == u"--no-sim")
            sim = false;
    }
    if (port.isEmpty()) {
        std::fprintf(stderr, "usage: korvane_modem_sim --port PATH [--answers LIST] [--operator NAME] [--no-sim]\n");
        return 2;
    }
    const int fd = ::open(QFile::encodeName(port).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        std::perror("open");
        return 1;
    }
    termios raw {};
    if (::tcgetattr(fd, &raw) == 0) {
        ::cfmakeraw(&raw);
        ::tcsetattr(fd, TCSANOW, &raw);
    }
    ModemSim modem(fd, answers, operatorName, sim);
    say("ready");
    return app.exec();
}
