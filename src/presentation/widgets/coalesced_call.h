#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace korvane {

// Runs a screen's redraw once on the next turn of the event loop however often it was asked
// for in this one: providers report in waves (a rebuild invalidates several at once), and one
// redraw follows. Nothing runs once the owner is gone.
class CoalescedCall
{
public:
    CoalescedCall(QObject *owner, std::function<void()> call)
        : m_owner(owner)
        , m_call(std::move(call))
    { }

    void schedule()
    {
        if (m_pending)
            return;
        m_pending = true;
        QTimer::singleShot(0, m_owner, [this] {
            m_pending = false;
            m_call();
        });
    }

private:
    QObject *m_owner;
    std::function<void()> m_call;
    bool m_pending = false;
};

} // namespace korvane
