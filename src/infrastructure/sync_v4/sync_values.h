#pragma once

// Lenient reading of the values the sync protocol exchanges: numbers that arrive as text, ids
// that arrive as numbers, lists that may be missing.

#include "platform/errors/app_error.h"
#include "platform/json/json.h"

#include <QString>

namespace korvane {

// A sync message that cannot be read (a bad cursor, a list that is not a list).
class SyncFormatError final : public AppError
{
public:
    using AppError::AppError;
};

// A number's integer part; null gives 0; any other value is read from its text form as a
// decimal integer, 0 when that fails.
qint64 syncInt(const Json &value);

// A number's real value; null gives 0; any other value is read from its text form as a finite
// real, 0 when that fails.
double syncDouble(const Json &value);

// Revisions and cursors: missing or null gives `fallback`; a number its integer part; a text,
// trimmed, a decimal integer. Anything else (a fraction of text, a boolean, a value beyond 64
// bits) throws SyncFormatError "Sync cursor must be an integer.".
qint64 syncCursor(const Json &value, qint64 fallback = 0);

// The text form of any value ("7" for the number 7); missing or null gives `fallback`.
QString syncText(const Json &value, const QString &fallback = {});

// The field `key` of an object, or null.
const Json &syncField(const Json &object, const char *key);

// A list field of an answer: missing or null is empty; anything but a list throws
// SyncFormatError. Entries are returned as they are.
const Json &syncList(const Json &object, const char *key);

// Throws SyncFormatError unless the answer is a JSON object.
void requireSyncObject(const Json &answer);

} // namespace korvane
