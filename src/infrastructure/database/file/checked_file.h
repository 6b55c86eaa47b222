#pragma once

// A database file whose full "PRAGMA integrity_check" answered "ok", as it lay when it was checked:
// its place, its size and change time, the header's change counter and page count, and the size
// and change time of its write-ahead log. A full check of a shop's file takes longer than an
// opening or a start should wait, so whoever ran one hands this on — to the next opening of the
// file in memory, or to a later start through the preferences — and the file is not read whole
// again while it is still the one checked. In WAL mode the header is not rewritten on every
// commit, which is why the log's figures belong to it; an empty or absent log adds nothing, so a
// clean close that only removes an empty log keeps the description.

#include "infrastructure/database/file/database_file_checks.h"

#include <QString>

#include <optional>

namespace korvane {

class Preferences;

struct CheckedFile
{
    // Absolute.
    QString path;
    // -1: the file was missing or unreadable, and nothing is described.
    qint64 size = -1;
    qint64 modifiedNs = 0;
    quint32 changeCounter = 0;
    quint32 pageCount = 0;
    // 0: no log, or an empty one.
    qint64 logSize = 0;
    qint64 logModifiedNs = 0;
    // A byte-for-byte copy of the checked file, made after its check, that the opening may keep
    // as the file's safety copy instead of writing one; empty when there is none.
    QString copy;
    // What the foreign-key check found on the checked file, when its checker ran that one too;
    // the opening reports it instead of reading the file for it again. Never kept in the
    // preferences: a later start checks the keys itself.
    std::optional<ForeignKeyFinding> foreignKeys;

    // `path` as it lies now. Taken before the check (a write during it then shows), or right after
    // a check of a file nobody else writes.
    static CheckedFile describe(const QString &path);
    // The same file, renamed to `path` (a rename keeps its figures).
    CheckedFile movedTo(const QString &path) const;
    // Whether the file at `path` is still the one checked: same place and the same figures.
    bool stillDescribes(const QString &path) const;
    bool describesAFile() const { return size >= 0; }
    bool hasLog() const { return logSize > 0; }

    // The description as one line of text; empty when it describes nothing.
    QString toText() const;

    // Whether the description kept under `key` still describes the file at `path`.
    static bool isRecorded(const Preferences &prefs, const QString &key, const QString &path);
    // Keeps this description under `key` only while it still describes its file (a write during
    // the check would otherwise be trusted unseen); false when it was not kept.
    bool recordIfUnchanged(Preferences &prefs, const QString &key) const;

    // Moves the log's pages into the file and empties the log, so that a description outlives
    // the close of the last connection (which folds the log in and changes the file). Best
    // effort.
    static void foldLog(const QString &path);
};

} // namespace korvane
