#pragma once

#include <QString>

namespace korvane {

// The three standard folders the program keeps its files in. When KORVANE_HOME is set, all three
// live under it (support/, documents/, tmp/), so tests and development runs never touch the
// user's real folders. Every folder is created when asked for; the answer is always absolute.
class AppPaths
{
public:
    // Databases, preferences, product pictures, update backups.
    static QString applicationSupport();
    // Telemetry log, backups, exported photos and data sets the user may look at.
    static QString documents();
    // Exported files handed to the user, scaled picks.
    static QString temporary();

    // The KORVANE_HOME folder when the variable is set and not empty; empty otherwise.
    static QString homeOverride();
};

} // namespace korvane
