#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace korvane::test {

// Starts a loopback peer of the tests (cloud double, printer sink) as a child that dies with
// the test, its stderr in the test's log, and waits for its first line "listening 127.0.0.1:PORT".
// Answers the port, or 0 with the reason in `error`.
quint16 startListeningChild(QProcess &process, const QString &program, const QStringList &arguments,
                            const QString &name, QString &error);

// The child's next stdout line, trimmed; empty when none comes within the limit.
QString readChildLine(QProcess &process, int timeoutMs);

// Asks the child to stop, and kills it when it does not.
void stopChild(QProcess &process);

} // namespace korvane::test
