#pragma once

#include "platform/container/container.h"

#include <functional>
#include <utility>

namespace korvane {

// Builds the program's state again from its files, as start-up does: every screen and state
// holder that read the databases goes with the root container, and the start-up runs again.
// Needed once a restore has replaced a database under them. Without a program entry (a screen
// shown on its own) there is nothing to rebuild and the call does nothing.
class AppRestart
{
public:
    explicit AppRestart(std::function<void()> restart = {})
        : m_restart(std::move(restart))
    { }

    void restart() const
    {
        if (m_restart)
            m_restart();
    }

private:
    std::function<void()> m_restart;
};

extern const Provider<AppRestart> appRestartProvider;

} // namespace korvane
