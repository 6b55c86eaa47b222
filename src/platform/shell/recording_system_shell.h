#pragma once

#include "platform/shell/system_shell.h"

#include <QList>
#include <QMap>

#include <functional>
#include <optional>
#include <utility>

namespace korvane {

// Records every query with its time limit and answers what was set for it: a result, or the
// failure of a command that did not start or ran out of time. A query with nothing set fails as
// a command that is not installed. Detached starts and opened files are recorded and succeed
// unless told otherwise; `onStartDetached` may run the program for real.
class RecordingSystemShell final : public SystemShell
{
public:
    QCoro::Task<SystemShellResult> run(SystemShellQuery query, int timeoutMs) override
    {
        m_calls.append({ query, timeoutMs });
        if (const auto failure = m_failures.find(query); failure != m_failures.end())
            throw SystemShellError(*failure, QStringLiteral("scripted failure"));
        if (const auto result = m_results.find(query); result != m_results.end()) {
            // A copy: QCoro moves from the lvalue it is given, which would empty the answer
            // for the next call.
            SystemShellResult answer = *result;
            co_return answer;
        }
        throw SystemShellError(SystemShellError::Kind::notStarted,
                               QStringLiteral("no such command"));
    }

    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        m_started.append({ program, arguments });
        if (onStartDetached)
            return onStartDetached(program, arguments);
        return m_startSucceeds;
    }

    bool openFile(const QString &path) override
    {
        m_opened.append(path);
        return m_openSucceeds;
    }

    void setStartSucceeds(bool succeeds) { m_startSucceeds = succeeds; }
    void setOpenSucceeds(bool succeeds) { m_openSucceeds = succeeds; }
    const QList<std::pair<QString, QStringList>> &started() const { return m_started; }
    const QStringList &opened() const { return m_opened; }

    std::function<bool(const QString &, const QStringList &)> onStartDetached;

    void answer(SystemShellQuery query, SystemShellResult result)
    {
        m_failures.remove(query);
        m_results.insert(query, std::move(result));
    }
    void fail(SystemShellQuery query, SystemShellError::Kind kind)
    {
        m_results.remove(query);
        m_failures.insert(query, kind);
    }

    const QList<std::pair<SystemShellQuery, int>> &calls() const { return m_calls; }

private:
    QMap<SystemShellQuery, SystemShellResult> m_results;
    QMap<SystemShellQuery, SystemShellError::Kind> m_failures;
    QList<std::pair<SystemShellQuery, int>> m_calls;
    QList<std::pair<QString, QStringList>> m_started;
    QStringList m_opened;
    bool m_startSucceeds = true;
    bool m_openSucceeds = true;
};

} // namespace korvane
