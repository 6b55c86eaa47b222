#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace korvane::test {

// Collects Qt's console lines (qDebug to qFatal) while it lives; they are not printed.
class CapturedLog
{
public:
    CapturedLog()
    {
        lines().clear();
        m_previous = qInstallMessageHandler(&CapturedLog::handle);
    }
    ~CapturedLog() { qInstallMessageHandler(m_previous); }
    CapturedLog(const CapturedLog &) = delete;
    CapturedLog &operator=(const CapturedLog &) = delete;

    static QStringList &lines()
    {
        static QStringList all;
        return all;
    }
    // The lines that start with `prefix`.
    static QStringList startingWith(const QString &prefix)
    {
        QStringList found;
        for (const QString &line : lines()) {
            if (line.startsWith(prefix))
                found << line;
        }
        return found;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        lines().append(text);
    }
    QtMessageHandler m_previous = nullptr;
};

} // namespace korvane::test
