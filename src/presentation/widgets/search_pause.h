#pragma once

#include "platform/async/timer_source.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QObject;

namespace korvane {

// Applies a list's search text once typing has paused: every edit starts the wait again, and
// a search the screen applies at once (a scan, a closed field) drops the waiting one. Nothing
// is applied once the owner is gone.
class SearchPause
{
public:
    SearchPause(QObject *owner,
                TimerSource &timers,
                int pauseMs,
                std::function<void(const QString &text)> apply);

    void edited(const QString &text);
    void cancel() { m_pending.reset(); }

private:
    QPointer<QObject> m_owner;
    TimerSource &m_timers;
    int m_pauseMs;
    std::function<void(const QString &)> m_apply;
    std::unique_ptr<TimerSource::Handle> m_pending;
};

} // namespace korvane
