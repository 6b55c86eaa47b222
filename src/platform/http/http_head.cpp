#include "platform/http/http_head.h"

#include <algorithm>

namespace korvane::http {
namespace {

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

} // namespace

bool isFieldText(QByteArrayView text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7f;
    });
}

bool isToken(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

QByteArrayView trimmedSpaces(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

bool hasOnlyCrlfLineEnds(QByteArrayView head)
{
    for (qsizetype i = 0; i < head.size(); ++i) {
        if (head[i] == '\n' && (i == 0 || head[i - 1] != '\r'))
            return false;
        if (head[i] == '\r' && i + 1 < head.size() && head[i + 1] != '\n')
            return false;
    }
    return true;
}

QByteArray headerValue(const HeaderList &headers, QByteArrayView name)
{
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool hasHeader(const HeaderList &headers, QByteArrayView name)
{
    return std::any_of(headers.begin(), headers.end(), [name](const auto &header) {
        return QByteArrayView(header.first).compare(name, Qt::CaseInsensitive) == 0;
    });
}

const char *readHeaderLine(QByteArrayView line, std::pair<QByteArray, QByteArray> &header)
{
    if (line.startsWith(' ') || line.startsWith('\t'))
        return "folded header line";
    const qsizetype colon = line.indexOf(':');
    if (colon < 0 || !isToken(line.first(colon)))
        return "malformed header name";
    const QByteArrayView value = trimmedSpaces(line.sliced(colon + 1));
    if (!isFieldText(value))
        return "control character in a header value";
    header = { line.first(colon).toByteArray(), value.toByteArray() };
    return nullptr;
}

std::optional<qint64> contentLength(const HeaderList &headers, const char *&refusal)
{
    refusal = nullptr;
    std::optional<qint64> agreed;
    for (const auto &[name, value] : headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &item : value.split(',')) {
            const QByteArrayView digits = trimmedSpaces(item);
            const bool numeric = !digits.isEmpty() && digits.size() <= 18
                    && std::all_of(digits.begin(), digits.end(), [](char c) {
                           return c >= '0' && c <= '9';
                       });
            if (!numeric) {
                refusal = "malformed Content-Length";
                return std::nullopt;
            }
            if (agreed && digits.toLongLong() != *agreed) {
                refusal = "differing Content-Length values";
                return std::nullopt;
            }
            agreed = digits.toLongLong();
        }
    }
    return agreed;
}

} // namespace korvane::http
