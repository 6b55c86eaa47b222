#pragma once

// What the Core Next file looked like when a full integrity check last passed on it. A full
// check of a shop's file takes longer than the start may wait, so an unchanged file is not
// checked again: the stamp names the file, its size and change time, the header's change
// counter and page count, and the size and change time of its write-ahead log. In WAL mode the
// header is not rewritten on every commit, which is why the log's figures belong to it; an
// empty or absent log adds nothing, so a clean close that only removes an empty log keeps the
// stamp.

#include <QString>

namespace korvane {
class Preferences;
}

namespace korvane::core_next {

class TargetIntegrityStamp
{
public:
    static inline const QString kKey = QStringLiteral("core_next_target_integrity_stamp");

    // Empty when there is no file at `path` or it cannot be read.
    static QString of(const QString &path);

    // Whether the recorded stamp describes the file at `path` as it is now.
    static bool matches(const Preferences &prefs, const QString &path);

    // `stamp` was taken before the full check that passed; it is kept only when the file is
    // still the same afterwards (a write during the check would otherwise be trusted unseen).
    static bool recordIfUnchanged(Preferences &prefs, const QString &path, const QString &stamp);

    // Moves the log's pages into the file and empties the log, so that the stamp outlives the
    // close of the last connection (which folds the log in and changes the file). Best effort.
    static void checkpoint(const QString &path);
};

} // namespace korvane::core_next
