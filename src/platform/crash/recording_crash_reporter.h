#pragma once

#include "platform/crash/crash_reporter.h"

#include <QList>
#include <QMutex>

namespace korvane {

// Keeps every report, scope tags merged in, for tests to look at.
class RecordingCrashReporter final : public CrashReporter
{
public:
    bool isEnabled() const override { return true; }

    QList<CrashEvent> events() const
    {
        const QMutexLocker lock(&m_eventsMutex);
        return m_events;
    }
    void clear()
    {
        const QMutexLocker lock(&m_eventsMutex);
        m_events.clear();
    }

protected:
    void deliver(const CrashEvent &event) override
    {
        const QMutexLocker lock(&m_eventsMutex);
        m_events.append(event);
    }

private:
    mutable QMutex m_eventsMutex;
    QList<CrashEvent> m_events;
};

} // namespace korvane
