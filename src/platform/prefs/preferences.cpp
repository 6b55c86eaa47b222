#include "platform/prefs/preferences.h"

#include "platform/prefs/in_memory_preferences.h"

namespace korvane {
namespace {

std::shared_ptr<Preferences> &installedPreferences()
{
    static std::shared_ptr<Preferences> prefs = std::make_shared<InMemoryPreferences>();
    return prefs;
}

} // namespace

Preferences &Preferences::instance()
{
    return *installedPreferences();
}

std::shared_ptr<Preferences> Preferences::shared()
{
    return installedPreferences();
}

void Preferences::setInstance(std::shared_ptr<Preferences> prefs)
{
    installedPreferences() = prefs ? std::move(prefs) : std::make_shared<InMemoryPreferences>();
}

ScopedPreferences::ScopedPreferences(std::shared_ptr<Preferences> prefs)
    : m_previous(installedPreferences())
{
    Preferences::setInstance(std::move(prefs));
}

ScopedPreferences::~ScopedPreferences()
{
    Preferences::setInstance(std::move(m_previous));
}

} // namespace korvane
