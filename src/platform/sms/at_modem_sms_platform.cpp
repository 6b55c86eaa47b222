#include "platform/sms/at_modem_sms_platform.h"

#include "platform/async/timer_source.h"
#include "platform/errors/app_error.h"
#include "platform/logging/log_categories.h"
#include "platform/prefs/preferences.h"
#include "platform/serial/serial_port.h"
#include "platform/sms/sms_pdu.h"

#include <QRegularExpression>

namespace korvane {
namespace {

constexpr int kModemReadSliceMs = 100;
const SerialPortSettings kModemLine { 115200, 8, 1, SerialParity::none };

struct AtAnswer
{
    bool ok = false;
    // The final result line ("OK", "ERROR", "+CMS ERROR: 500", …).
    QString result;
    // The lines before it that answer the command itself.
    QStringList lines;
};

bool atModemIsFinal(const QString &line)
{
    return line == u"OK" || line == u"ERROR" || line.startsWith(u"+CMS ERROR")
            || line.startsWith(u"+CME ERROR");
}

// One open port and the lines read from it. Lines the modem sends on its own (delivery reports,
// incoming-message notices, the echo of a command) are set aside, so they never pass for the
// answer of the command under way.
class AtModemLink
{
public:
    AtModemLink(const QString &name, TimerSource &timers)
        : m_timers(timers)
    {
        try {
            m_port = std::make_shared<SerialPort>(name);
            m_port->openReadWrite();
            m_port->configure(kModemLine);
        } catch (const SerialPortError &error) {
            throw AppError(QStringLiteral("SMS modemi açılamadı (") + name + QStringLiteral("): ")
                           + error.message());
        }
        m_reader = std::make_unique<SerialPortReader>(m_port, kModemReadSliceMs);
        QObject::connect(m_reader.get(), &SerialPortReader::chunkReceived, m_reader.get(),
                         [this](const QByteArray &chunk) { take(chunk); });
        QObject::connect(m_reader.get(), &SerialPortReader::readFailed, m_reader.get(),
                         [this](const QString &message) {
                             m_failure = message.isEmpty() ? QStringLiteral("okuma hatası") : message;
                             wake();
                         });
    }

    QCoro::Task<> close()
    {
        m_reader->disconnect();
        QCoro::Task<> closing = m_reader->close();
        co_await std::move(closing);
        try {
            m_port->close();
        } catch (const SerialPortError &) {
            // The port is released with the object either way.
        }
    }

    // Sends one command line and waits for its final result; `prefix` names the lines that
    // answer it ("+CMGS:"), an empty one takes any line that is not the modem's own.
    QCoro::Task<AtAnswer> command(QByteArray line, QString prefix, int timeoutMs)
    {
        write(line + '\r');
        co_return co_await answer(std::move(prefix), timeoutMs);
    }

    QCoro::Task<AtAnswer> answer(QString prefix, int timeoutMs)
    {
        AtAnswer answer;
        const bool answered = co_await waitFor(
                [&] {
                    while (!m_lines.isEmpty()) {
                        const QString line = m_lines.takeFirst();
                        if (atModemIsFinal(line)) {
                            answer.ok = line == u"OK";
                            answer.result = line;
                            return true;
                        }
                        if (prefix.isEmpty() ? !line.startsWith(u'+') : line.startsWith(prefix))
                            answer.lines.append(line);
                    }
                    return false;
                },
                timeoutMs);
        if (!answered)
            throw AppError(QStringLiteral("SMS modemi yanıt vermedi."));
        co_return answer;
    }

    // Waits for the "> " that asks for the PDU; false when the modem refused instead.
    QCoro::Task<AtAnswer> prompt(int timeoutMs)
    {
        AtAnswer refusal;
        const bool answered = co_await waitFor(
                [&] {
                    while (!m_lines.isEmpty()) {
                        const QString line = m_lines.takeFirst();
                        if (atModemIsFinal(line)) {
                            refusal.result = line;
                            return true;
                        }
                    }
                    if (m_partial.trimmed().startsWith('>')) {
                        m_partial.clear();
                        refusal.ok = true;
                        return true;
                    }
                    return false;
                },
                timeoutMs);
        if (!answered)
            throw AppError(QStringLiteral("SMS modemi yanıt vermedi."));
        co_return refusal;
    }

    void write(const QByteArray &bytes)
    {
        qsizetype written = 0;
        try {
            written = m_port->writeNonBlocking(bytes);
        } catch (const SerialPortError &error) {
            throw AppError(QStringLiteral("SMS modemine yazılamadı: ") + error.message());
        }
        if (written != bytes.size())
            throw AppError(QStringLiteral("SMS modemine yazılamadı."));
    }

private:
    void take(const QByteArray &chunk)
    {
        m_partial += chunk;
        qsizetype end;
        while ((end = m_partial.indexOf('\n')) >= 0 || (end = m_partial.indexOf('\r')) >= 0) {
            const QString line = QString::fromUtf8(m_partial.left(end)).trimmed();
            m_partial.remove(0, end + 1);
            if (line.isEmpty())
                continue;
            if (m_skipReportPdu) {
                m_skipReportPdu = false;
                qCInfo(lcPlatform).noquote() << "[AtModemSmsPlatform] delivery report" << line;
                continue;
            }
            // A status report in PDU mode is its header line and then its PDU on a line.
            if (line.startsWith(u"+CDS:")) {
                m_skipReportPdu = true;
                continue;
            }
            if (line.startsWith(u"AT"))
                continue;
            m_lines.append(line);
        }
        wake();
    }

    void wake()
    {
        // The waiter resumes inside complete() and drops m_wake; the copy keeps the state alive.
        if (m_wake) {
            Completer<bool> waiting = *m_wake;
            waiting.complete(true);
        }
    }

    // True once `ready` holds; false when `timeoutMs` passed first. A read failure is thrown.
    QCoro::Task<bool> waitFor(const std::function<bool()> &ready, int timeoutMs)
    {
        bool timedOut = false;
        const auto limit = m_timers.startSingleShot(timeoutMs, [this, &timedOut] {
            timedOut = true;
            wake();
        });
        while (true) {
            if (ready())
                co_return true;
            if (!m_failure.isEmpty())
                throw AppError(QStringLiteral("SMS modemi okunamadı: ") + m_failure);
            if (timedOut)
                co_return false;
            m_wake.emplace();
            co_await m_wake->future();
            m_wake.reset();
        }
    }

    TimerSource &m_timers;
    std::shared_ptr<SerialPort> m_port;
    std::unique_ptr<SerialPortReader> m_reader;
    QByteArray m_partial;
    QStringList m_lines;
    bool m_skipReportPdu = false;
    QString m_failure;
    std::optional<Completer<bool>> m_wake;
};

// Opens the link, runs `talk` on it and closes it again whatever happened.
template<typename T>
QCoro::Task<T> atModemSession(QString name, TimerSource &timers,
                              std::function<QCoro::Task<T>(AtModemLink &)> talk)
{
    AtModemLink link(name, timers);
    std::exception_ptr failure;
    std::optional<T> result;
    try {
        QCoro::Task<T> talking = talk(link);
        result.emplace(co_await std::move(talking));
    } catch (...) {
        failure = std::current_exception();
    }
    co_await link.close();
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*result);
}

} // namespace

AtModemSmsPlatform::AtModemSmsPlatform(std::function<QString()> portName, AtModemTimeouts timeouts,
                                       TimerSource *timers)
    : m_portName(portName ? std::move(portName) : std::function<QString()>(&chosenPort))
    , m_timeouts(timeouts)
    , m_timers(timers ? timers : &TimerSource::system())
{ }

QString AtModemSmsPlatform::chosenPort()
{
    return Preferences::instance().getString(kModemPortKey).value_or(QString()).trimmed();
}

AtModemSmsPlatform::~AtModemSmsPlatform() = default;

QCoro::Task<> AtModemSmsPlatform::waitForTurn()
{
    if (!m_busy) {
        m_busy = true;
        co_return;
    }
    Completer<> turn;
    m_waiting.append(turn);
    co_await turn.future();
}

void AtModemSmsPlatform::releaseTurn()
{
    if (m_waiting.isEmpty()) {
        m_busy = false;
        return;
    }
    Completer<> next = m_waiting.takeFirst();
    next.complete();
}

QCoro::Task<std::optional<bool>>
AtModemSmsPlatform::sendSmsViaSim(QString phone, QString message, std::optional<int>)
{
    const QString name = m_portName();
    if (name.isEmpty())
        throw AppError(QStringLiteral("SMS modemi seçilmedi."));
    const QList<SmsSubmitPdu> pdus = smsSubmitPdus(phone, message, ++m_reference);
    const AtModemTimeouts timeouts = m_timeouts;
    co_await waitForTurn();
    std::exception_ptr failure;
    bool accepted = false;
    try {
        QCoro::Task<bool> sending = atModemSession<bool>(
                name, *m_timers, [pdus, timeouts](AtModemLink &link) -> QCoro::Task<bool> {
                    co_await link.command("ATE0", QString(), timeouts.commandMs);
                    const AtAnswer mode = co_await link.command("AT+CMGF=0", QString(),
                                                                timeouts.commandMs);
                    if (!mode.ok)
                        throw AppError(QStringLiteral("SMS modemi PDU kipine geçmedi: ") + mode.result);
                    for (const SmsSubmitPdu &pdu : pdus) {
                        link.write("AT+CMGS=" + QByteArray::number(pdu.tpduLength) + '\r');
                        const AtAnswer ready = co_await link.prompt(timeouts.commandMs);
                        if (!ready.ok) {
                            qCWarning(lcPlatform).noquote()
                                    << "[AtModemSmsPlatform] modem refused the message:" << ready.result;
                            co_return false;
                        }
                        link.write(pdu.hex + '\x1A');
                        const AtAnswer sent = co_await link.answer(QStringLiteral("+CMGS:"),
                                                                   timeouts.sendMs);
                        if (!sent.ok) {
                            qCWarning(lcPlatform).noquote()
                                    << "[AtModemSmsPlatform] network refused the message:" << sent.result;
                            co_return false;
                        }
                    }
                    co_return true;
                });
        accepted = co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    releaseTurn();
    if (failure)
        std::rethrow_exception(failure);
    co_return accepted;
}

QCoro::Task<std::optional<QList<SmsSimCard>>> AtModemSmsPlatform::getSmsSimCards()
{
    const QString name = m_portName();
    if (name.isEmpty())
        co_return std::nullopt;
    const int timeoutMs = m_timeouts.commandMs;
    co_await waitForTurn();
    std::exception_ptr failure;
    QList<SmsSimCard> cards;
    try {
        QCoro::Task<QList<SmsSimCard>> listing = atModemSession<QList<SmsSimCard>>(
                name, *m_timers, [timeoutMs](AtModemLink &link) -> QCoro::Task<QList<SmsSimCard>> {
                    co_await link.command("ATE0", QString(), timeoutMs);
                    // The subscriber identity answers only with a SIM inserted and unlocked.
                    const AtAnswer imsi = co_await link.command("AT+CIMI", QString(), timeoutMs);
                    if (!imsi.ok)
                        co_return QList<SmsSimCard>();
                    const AtAnswer network = co_await link.command("AT+COPS?", QStringLiteral("+COPS:"),
                                                                   timeoutMs);
                    SmsSimCard card { kSubscriptionId, 0, QString() };
                    static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
                    if (network.ok && !network.lines.isEmpty()) {
                        const QRegularExpressionMatch match = quoted.match(network.lines.first());
                        if (match.hasMatch())
                            card.displayName = match.captured(1);
                    }
                    co_return QList<SmsSimCard> { card };
                });
        cards = co_await std::move(listing);
    } catch (...) {
        failure = std::current_exception();
    }
    releaseTurn();
    if (failure)
        std::rethrow_exception(failure);
    co_return cards;
}

bool AtModemSmsPlatform::hasPermission(SmsPermission) const
{
    return !m_portName().isEmpty();
}

QCoro::Task<std::optional<bool>> AtModemSmsPlatform::requestPermission(SmsPermission permission)
{
    co_return hasPermission(permission);
}

} // namespace korvane
