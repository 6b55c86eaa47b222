#pragma once

#include "platform/prefs/in_memory_preferences.h"

namespace korvane::test {

// A preference store whose writes fail while `failing` is set (a full or read-only disk), keeping
// what it had.
class FailingPreferences final : public JsonObjectPreferences
{
public:
    bool failing = false;

protected:
    void persist(const Json &) override
    {
        if (failing)
            throw PreferencesWriteError("disk full");
    }
};

} // namespace korvane::test
