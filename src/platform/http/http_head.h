#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>
#include <utility>

namespace korvane::http {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// The strict reading of an HTTP/1.1 head that both ends of the program's connections share. A
// lenient reader lets one message pass for another (a header line it skips, a length it guesses),
// so what does not follow the grammar is refused, never repaired.

bool isToken(QByteArrayView text);
QByteArrayView trimmedSpaces(QByteArrayView text);
// Whether the text holds no control character but tabs: others end a line or a field for some
// readers and not for others.
bool isFieldText(QByteArrayView text);
// Whether every CR in the head starts a CRLF and every LF ends one.
bool hasOnlyCrlfLineEnds(QByteArrayView head);
// The first header of that name (names compare without case); empty when absent.
QByteArray headerValue(const HeaderList &headers, QByteArrayView name);
bool hasHeader(const HeaderList &headers, QByteArrayView name);

// Reads one header line (without its CRLF) into `header`. Answers why it is refused (a folded
// line, a name that is not a token or lacks its colon, a control character in the value), or
// nullptr.
const char *readHeaderLine(QByteArrayView line, std::pair<QByteArray, QByteArray> &header);

// The body length that the Content-Length headers give (each may be a list): none without one.
// Every value must be the same run of digits, or another reader of the stream could take another
// length; `refusal` says why they are not.
std::optional<qint64> contentLength(const HeaderList &headers, const char *&refusal);

} // namespace korvane::http
