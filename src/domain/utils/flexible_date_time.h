#pragma once

// The tolerant date readers every legacy record uses, and the ISO-8601 text the legacy rows store.
// Rows written by older versions, by other workstations and by the server carry times as ISO text
// (with or without a zone, sometimes only a date), as epoch milliseconds or as digit text; these
// readers accept all of them.

#include "platform/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace korvane {

// Reads a time that a record must have: a value that is absent, null, empty or unreadable gives
// the current time (Clock::instance()).
//  - an integer (or a real, truncated) is milliseconds since 1970-01-01 UTC, returned as local
//  time;
//  - a text is trimmed; a decimal integer above 1,000,000,000 is epoch milliseconds, any other text
//    is read as an ISO-8601 date or date-time ("2024-05-01", "20240501", "2024-05-01 10:30",
//    "2024-05-01T10:30:15.250", with an optional "Z" or "+03:00"/"+0300"/"+03" that makes the
//    result UTC; without one it is local time).
// Throws ArgumentError when epoch milliseconds lie more than 8.64e15 from the epoch (outside the
// range of a date), which is corrupt data rather than a missing value.
QDateTime parseFlexibleDateTime(const Json &value);

// The same reading for an optional time: nullopt where parseFlexibleDateTime gives "now".
std::optional<QDateTime> parseFlexibleNullableDateTime(const Json &value);

// An ISO-8601 date or date-time text as the reader above takes it (no epoch digits, no trimming):
// local time without a zone, UTC with one, so the fields are those the text wrote unless an offset
// moved them to UTC; nullopt for any other text.
std::optional<QDateTime> parseIsoDateTimeText(const QString &text);

// The legacy rows' ISO-8601 text: local time without an offset ("2026-12-15T05:26:48.040"),
// UTC with "Z"; always milliseconds. A time with another offset or zone is written as UTC.
// An invalid time gives an empty text.
QString toIso8601String(const QDateTime &when);

} // namespace korvane
