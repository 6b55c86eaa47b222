#pragma once

#include "platform/prefs/json_object_preferences.h"

namespace korvane {

// A store that lives only as long as the process: the default until a file store is installed,
// and the store tests install.
class InMemoryPreferences final : public JsonObjectPreferences
{
public:
    InMemoryPreferences() = default;

protected:
    void persist(const Json &) override { }
};

} // namespace korvane
