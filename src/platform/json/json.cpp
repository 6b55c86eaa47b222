#include "platform/json/json.h"

#include "platform/clock/clock.h"

#include <QTimeZone>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace korvane::json {
namespace {

// Dart's DateTime holds ±100,000,000 days around the epoch; outside that it cannot exist.
constexpr qint64 kMaxEpochMs = 8'640'000'000'000'000;
// Below this magnitude a number may be epoch seconds (see readDateTime).
constexpr double kEpochSecondsLimit = 1e11;
constexpr int kMaxDepth = 512;

template<typename Int>
void appendInteger(std::string &out, Int value)
{
    char buf[24];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, result.ptr);
}

void appendDartNumber(std::string &out, double value)
{
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-Infinity" : "Infinity";
        return;
    }
    if (value == 0) {
        out += std::signbit(value) ? "-0.0" : "0.0";
        return;
    }
    // The shortest round-trip digits, laid out the way Dart (and JavaScript) lays them out.
    char buf[32];
    const char *end
            = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific).ptr;
    const char *p = buf;
    if (*p == '-') {
        out += '-';
        ++p;
    }
    char digits[20];
    int count = 0;
    digits[count++] = *p++;
    if (*p == '.') {
        for (++p; *p != 'e'; ++p)
            digits[count++] = *p;
    }
    ++p; // 'e'
    if (*p == '+')
        ++p;
    int exponent = 0;
    std::from_chars(p, end, exponent);

    if (exponent >= -6 && exponent < 21) {
        const int before = exponent + 1; // digits before the decimal point
        if (before <= 0) {
            out += "0.";
            out.append(std::size_t(-before), '0');
            out.append(digits, std::size_t(count));
        } else if (before >= count) {
            out.append(digits, std::size_t(count));
            out.append(std::size_t(before - count), '0');
            out += ".0";
        } else {
            out.append(digits, std::size_t(before));
            out += '.';
            out.append(digits + before, std::size_t(count - before));
        }
        return;
    }
    out += digits[0];
    if (count > 1) {
        out += '.';
        out.append(digits + 1, std::size_t(count - 1));
    }
    out += exponent < 0 ? "e-" : "e+";
    appendInteger(out, std::abs(exponent));
}

// Length of the well-formed UTF-8 sequence at p (Unicode table 3-7), 0 when it is not one.
std::size_t utf8SequenceLength(const unsigned char *p, std::size_t left)
{
    const unsigned char c = p[0];
    auto cont = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return i < left && p[i] >= lo && p[i] <= hi;
    };
    if (c >= 0xC2 && c <= 0xDF)
        return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = c == 0xED ? 0x9F : 0xBF;
        return cont(1, lo, hi) && cont(2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
        return cont(1, lo, hi) && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}

// What a byte of a text is written as: itself (0), with a backslash before its letter (the
// letter), as \u00XX ('u'), or, 0x80 and up, the start of a sequence to check ('8').
constexpr std::array<char, 256> kEscape = [] {
    std::array<char, 256> escape {};
    for (int c = 0; c < 0x20; ++c)
        escape[std::size_t(c)] = 'u';
    for (int c = 0x80; c < 0x100; ++c)
        escape[std::size_t(c)] = '8';
    escape['"'] = '"';
    escape['\\'] = '\\';
    escape['\b'] = 'b';
    escape['\f'] = 'f';
    escape['\n'] = 'n';
    escape['\r'] = 'r';
    escape['\t'] = 't';
    return escape;
}();

// Written byte by byte into room made ahead, grown when a byte could overrun it: a long text
// (a saved cart is one, with a quote every few bytes) is not appended to piece by piece.
void appendString(std::string &out, std::string_view s)
{
    static constexpr char hex[] = "0123456789abcdef";
    const auto *bytes = reinterpret_cast<const unsigned char *>(s.data());
    const std::size_t n = s.size();
    std::size_t at = out.size();
    out.resize(at + n + n / 4 + 16);
    out[at++] = '"';
    std::size_t i = 0;
    while (i < n) {
        // Six bytes are the most one byte of the text becomes (\u00XX), four the longest
        // sequence copied.
        if (at + 6 > out.size())
            out.resize(out.size() * 2);
        const unsigned char c = bytes[i];
        const char escape = kEscape[c];
        if (escape == 0) {
            out[at++] = char(c);
            ++i;
            continue;
        }
        if (escape == '8') {
            if (const std::size_t len = utf8SequenceLength(bytes + i, n - i)) {
                std::memcpy(out.data() + at, bytes + i, len);
                at += len;
                i += len;
                continue;
            }
            out[at++] = '\xEF';
            out[at++] = '\xBF';
            out[at++] = '\xBD';
        } else if (escape == 'u') {
            out[at++] = '\\';
            out[at++] = 'u';
            out[at++] = '0';
            out[at++] = '0';
            out[at++] = hex[c >> 4];
            out[at++] = hex[c & 0xF];
        } else {
            out[at++] = '\\';
            out[at++] = escape;
        }
        ++i;
    }
    if (at + 1 > out.size())
        out.resize(at + 1);
    out[at++] = '"';
    out.resize(at);
}

// JSON carries no NaN or infinity.
void appendReal(std::string &out, double value)
{
    if (std::isfinite(value))
        appendDartNumber(out, value);
    else
        out += "null";
}

void appendValue(std::string &out, const Json &value)
{
    using Type = Json::value_t;
    switch (value.type()) {
    case Type::null:
    case Type::discarded:
        out += "null";
        break;
    case Type::boolean:
        out += *value.get_ptr<const Json::boolean_t *>() ? "true" : "false";
        break;
    case Type::number_integer:
        appendInteger(out, *value.get_ptr<const Json::number_integer_t *>());
        break;
    case Type::number_unsigned:
        appendInteger(out, *value.get_ptr<const Json::number_unsigned_t *>());
        break;
    case Type::number_float:
        appendReal(out, *value.get_ptr<const Json::number_float_t *>());
        break;
    case Type::string:
        appendString(out, *value.get_ptr<const Json::string_t *>());
        break;
    case Type::binary: {
        out += '[';
        bool first = true;
        for (const auto byte : *value.get_ptr<const Json::binary_t *>()) {
            if (!first)
                out += ',';
            first = false;
            appendInteger(out, unsigned(byte));
        }
        out += ']';
        break;
    }
    case Type::array: {
        out += '[';
        bool first = true;
        for (const auto &element : *value.get_ptr<const Json::array_t *>()) {
            if (!first)
                out += ',';
            first = false;
            appendValue(out, element);
        }
        out += ']';
        break;
    }
    case Type::object: {
        out += '{';
        bool first = true;
        for (const auto &[key, element] : *value.get_ptr<const Json::object_t *>()) {
            if (!first)
                out += ',';
            first = false;
            appendString(out, key);
            out += ':';
            appendValue(out, element);
        }
        out += '}';
        break;
    }
    }
}

// Whether arrays and objects nest deeper than kMaxDepth; strings are skipped so brackets inside
// them do not count. Malformed text is left for the parser to refuse.
bool nestsTooDeep(std::string_view text)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// --- time --------------------------------------------------------------------------------

// Dart counts years astronomically (year 0 is 1 BC); Qt has no year 0 and calls 1 BC -1.
int dartYear(int qtYear)
{
    return qtYear < 0 ? qtYear + 1 : qtYear;
}
int qtYear(int dartYear)
{
    return dartYear <= 0 ? dartYear - 1 : dartYear;
}

char *putDigits(char *p, int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        p[i] = char('0' + value % 10);
        value /= 10;
    }
    return p + width;
}

// 0001-01-01T00:00:00.000Z and 9999-12-31T23:59:59.999Z.
constexpr qint64 kFirstFourDigitYearMs = -62'135'596'800'000;
constexpr qint64 kLastFourDigitYearMs = 253'402'300'799'999;

std::optional<QDateTime> fromEpochMs(qint64 ms)
{
    if (ms < -kMaxEpochMs || ms > kMaxEpochMs)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

std::optional<QDateTime> fromEpoch(qint64 n, bool allowEpochSeconds)
{
    if (allowEpochSeconds && std::abs(double(n)) < kEpochSecondsLimit)
        n *= 1000;
    return fromEpochMs(n);
}

std::optional<QDateTime> fromEpoch(double n, bool allowEpochSeconds)
{
    if (!std::isfinite(n))
        return std::nullopt;
    if (allowEpochSeconds && std::abs(n) < kEpochSecondsLimit)
        n *= 1000;
    n = std::trunc(n);
    if (std::abs(n) > double(kMaxEpochMs))
        return std::nullopt;
    return fromEpochMs(qint64(n));
}

// A cursor over ASCII text held as char (UTF-8) or char16_t (QString); anything outside ASCII
// simply fails to match.
template<typename Ch>
class Scanner
{
public:
    Scanner(const Ch *begin, const Ch *end)
        : m_p(begin)
        , m_end(end)
    { }

    bool atEnd() const { return m_p == m_end; }
    char32_t peek(std::ptrdiff_t ahead = 0) const
    {
        return m_end - m_p > ahead ? char32_t(m_p[ahead]) : 0;
    }
    bool take(char c)
    {
        if (peek() != char32_t(c))
            return false;
        ++m_p;
        return true;
    }
    static bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }
    int digitRun() const
    {
        int n = 0;
        while (isDigit(peek(n)))
            ++n;
        return n;
    }
    // Reads exactly `count` digits, or fails without moving.
    bool number(int count, int &value)
    {
        if (digitRun() < count)
            return false;
        value = 0;
        for (int i = 0; i < count; ++i)
            value = value * 10 + int(*m_p++ - '0');
        return true;
    }
    void skip(std::ptrdiff_t n) { m_p += n; }

private:
    const Ch *m_p;
    const Ch *m_end;
};

struct Fields
{
    int year = 0; // astronomical, as written
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int ms = 0;
    bool zoned = false;
    int offsetSeconds = 0;
};

// Everything after the year, following Dart's DateTime.parse grammar:
//   -?MM-?DD([ T]hh(:?mm(:?ss([.,]f+)?)?)?( ?[zZ]| ?[+-]hh(:?mm)?)?)?
template<typename Ch>
bool scanAfterYear(Scanner<Ch> s, Fields &f)
{
    s.take('-');
    if (!s.number(2, f.month))
        return false;
    s.take('-');
    if (!s.number(2, f.day))
        return false;
    if (s.atEnd())
        return true;
    if (!s.take('T') && !s.take(' '))
        return false;
    if (!s.number(2, f.hour))
        return false;
    auto twoDigitsAfterColon = [&s](int &value) {
        const std::ptrdiff_t colon = s.peek() == ':' ? 1 : 0;
        if (!Scanner<Ch>::isDigit(s.peek(colon)) || !Scanner<Ch>::isDigit(s.peek(colon + 1)))
            return false;
        s.skip(colon);
        return s.number(2, value);
    };
    if (twoDigitsAfterColon(f.minute) && twoDigitsAfterColon(f.second)
        && (s.peek() == '.' || s.peek() == ',') && Scanner<Ch>::isDigit(s.peek(1))) {
        s.skip(1);
        const int run = s.digitRun();
        int ms = 0;
        s.number(std::min(run, 3), ms);
        for (int i = std::min(run, 3); i < 3; ++i)
            ms *= 10;
        f.ms = ms;
        s.skip(run - std::min(run, 3));
    }
    if (s.atEnd())
        return true;
    s.take(' ');
    f.zoned = true;
    if (s.take('Z') || s.take('z'))
        return s.atEnd();
    const char32_t sign = s.peek();
    if (sign != '+' && sign != '-')
        return false;
    s.skip(1);
    int hours = 0;
    int minutes = 0;
    if (!s.number(2, hours))
        return false;
    if (!s.atEnd() && !twoDigitsAfterColon(minutes))
        return false;
    if (!s.atEnd() || hours > 23 || minutes > 59)
        return false;
    f.offsetSeconds = (sign == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    return true;
}

template<typename Ch>
std::optional<QDateTime> fromIsoText(Scanner<Ch> s)
{
    int sign = 1;
    if (s.take('-'))
        sign = -1;
    else
        s.take('+');
    const int run = s.digitRun();
    if (run < 4)
        return std::nullopt;
    // The year takes four to six digits, as many as leave a date behind them.
    Fields f;
    bool matched = false;
    for (int width = std::min(run, 6); width >= 4 && !matched; --width) {
        Scanner<Ch> rest = s;
        int year = 0;
        rest.number(width, year);
        f = Fields {};
        f.year = sign * year;
        matched = scanAfterYear(rest, f);
    }
    if (!matched || f.month < 1 || f.month > 12 || f.hour > 23 || f.minute > 59 || f.second > 59)
        return std::nullopt;
    const QDate date(qtYear(f.year), f.month, f.day);
    if (!date.isValid())
        return std::nullopt;
    const QTime time(f.hour, f.minute, f.second, f.ms);
    QDateTime result;
    if (f.zoned)
        result = QDateTime(date, time, Qt::UTC).addSecs(-f.offsetSeconds).toLocalTime();
    else
        result = QDateTime(date, time, Qt::LocalTime);
    if (!result.isValid())
        return std::nullopt;
    const qint64 ms = result.toMSecsSinceEpoch();
    if (ms < -kMaxEpochMs || ms > kMaxEpochMs)
        return std::nullopt;
    return result;
}

bool isSpace(char32_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

template<typename Ch>
std::optional<QDateTime> readText(const Ch *begin, const Ch *end, bool allowEpochSeconds)
{
    while (begin != end && isSpace(char32_t(*begin)))
        ++begin;
    while (end != begin && isSpace(char32_t(end[-1])))
        --end;
    if (begin == end)
        return std::nullopt;

    // A text of digits is epoch time.
    const Ch *digits = begin + (*begin == Ch('-') ? 1 : 0);
    bool allDigits = digits != end;
    for (const Ch *p = digits; p != end && allDigits; ++p)
        allDigits = *p >= Ch('0') && *p <= Ch('9');
    if (allDigits) {
        if (end - digits > 18) // beyond any epoch time, and beyond qint64 soon after
            return std::nullopt;
        qint64 n = 0;
        for (const Ch *p = digits; p != end; ++p)
            n = n * 10 + (*p - Ch('0'));
        return fromEpoch(digits == begin ? n : -n, allowEpochSeconds);
    }
    return fromIsoText(Scanner<Ch>(begin, end));
}

} // namespace

std::string dartNumber(double value)
{
    std::string out;
    appendDartNumber(out, value);
    return out;
}

std::string dartNumber(const Json &number)
{
    switch (number.type()) {
    case Json::value_t::number_float:
        return dartNumber(number.get<double>());
    case Json::value_t::number_integer:
        return std::to_string(number.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return std::to_string(number.get<std::uint64_t>());
    default:
        throw std::invalid_argument("dartNumber: the value is not a number");
    }
}

QString nowIso8601()
{
    return toIso8601(Clock::instance().now());
}

QString toIso8601(const QDateTime &when)
{
    if (!when.isValid())
        return {};
    // Dart has only local and UTC times, and reads an offset as UTC: any other spec is written so.
    const bool utc = when.timeSpec() != Qt::LocalTime;
    const QDateTime wall = utc ? when.toUTC() : when;
    const QDate date = wall.date();
    const QTime time = wall.time();

    char buf[40];
    char *p = buf;
    const int year = dartYear(date.year());
    const int absYear = std::abs(year);
    if (year >= -9999 && year <= 9999) {
        if (year < 0)
            *p++ = '-';
        p = putDigits(p, absYear, 4);
    } else {
        *p++ = year < 0 ? '-' : '+';
        int width = 6;
        for (int rest = absYear / 1'000'000; rest > 0; rest /= 10)
            ++width;
        p = putDigits(p, absYear, width);
    }
    *p++ = '-';
    p = putDigits(p, date.month(), 2);
    *p++ = '-';
    p = putDigits(p, date.day(), 2);
    *p++ = 'T';
    p = putDigits(p, time.hour(), 2);
    *p++ = ':';
    p = putDigits(p, time.minute(), 2);
    *p++ = ':';
    p = putDigits(p, time.second(), 2);
    *p++ = '.';
    p = putDigits(p, time.msec(), 3);
    if (utc)
        *p++ = 'Z';
    return QString::fromLatin1(buf, p - buf);
}

QString utcIso8601(qint64 msecsSinceEpoch)
{
    if (msecsSinceEpoch < kFirstFourDigitYearMs || msecsSinceEpoch > kLastFourDigitYearMs)
        return toIso8601(QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, QTimeZone::utc()));
    constexpr qint64 kMsPerDay = 86'400'000;
    qint64 days = msecsSinceEpoch / kMsPerDay;
    qint64 ms = msecsSinceEpoch % kMsPerDay;
    if (ms < 0) {
        ms += kMsPerDay;
        --days;
    }
    // The proleptic Gregorian date of a day count from 1970-01-01, in 400-year eras from
    // 0000-03-01 (H. Hinnant's civil_from_days).
    const qint64 z = days + 719'468;
    const qint64 era = (z >= 0 ? z : z - 146'096) / 146'097;
    const qint64 dayOfEra = z - era * 146'097;
    const qint64 yearOfEra
            = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 shifted = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * shifted + 2) / 5 + 1);
    const int month = int(shifted < 10 ? shifted + 3 : shifted - 9);
    const int year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));

    char buf[24];
    char *p = putDigits(buf, year, 4);
    *p++ = '-';
    p = putDigits(p, month, 2);
    *p++ = '-';
    p = putDigits(p, day, 2);
    *p++ = 'T';
    p = putDigits(p, int(ms / 3'600'000), 2);
    *p++ = ':';
    p = putDigits(p, int(ms / 60'000 % 60), 2);
    *p++ = ':';
    p = putDigits(p, int(ms / 1000 % 60), 2);
    *p++ = '.';
    p = putDigits(p, int(ms % 1000), 3);
    *p++ = 'Z';
    return QString::fromLatin1(buf, p - buf);
}

std::optional<QDateTime> readDateTime(const Json &value, bool allowEpochSeconds)
{
    switch (value.type()) {
    case Json::value_t::string: {
        const auto &s = *value.get_ptr<const Json::string_t *>();
        return readText(s.data(), s.data() + s.size(), allowEpochSeconds);
    }
    case Json::value_t::number_integer:
        return fromEpoch(qint64(value.get<std::int64_t>()), allowEpochSeconds);
    case Json::value_t::number_unsigned: {
        const auto n = value.get<std::uint64_t>();
        if (n > std::uint64_t(kMaxEpochMs))
            return std::nullopt;
        return fromEpoch(qint64(n), allowEpochSeconds);
    }
    case Json::value_t::number_float:
        return fromEpoch(value.get<double>(), allowEpochSeconds);
    default:
        return std::nullopt;
    }
}

std::optional<QDateTime> readDateTime(const QString &text, bool allowEpochSeconds)
{
    const auto *begin = reinterpret_cast<const char16_t *>(text.utf16());
    return readText(begin, begin + text.size(), allowEpochSeconds);
}

std::string dump(const Json &value)
{
    std::string out;
    appendValue(out, value);
    return out;
}

void appendDump(std::string &out, const Json &value)
{
    appendValue(out, value);
}

void appendDumpString(std::string &out, std::string_view utf8)
{
    appendString(out, utf8);
}

void appendDumpText(std::string &out, const QString &text)
{
    // Ids and codes are plain ASCII: copied as they stand, without a UTF-8 copy of the text.
    const std::size_t at = out.size();
    out.resize(at + std::size_t(text.size()) + 2);
    char *to = out.data() + at;
    *to++ = '"';
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit >= 0x80 || kEscape[unit] != 0) {
            out.resize(at);
            const QByteArray utf8 = text.toUtf8();
            appendString(out, std::string_view(utf8.constData(), std::size_t(utf8.size())));
            return;
        }
        *to++ = char(unit);
    }
    *to = '"';
}

void appendDumpScaled(std::string &out, qint64 units, int decimals)
{
    static constexpr qint64 kScale[] = { 1, 10, 100, 1000 };
    // Up to 15 significant digits every decimal reads back to a real of its own, so no shorter
    // text can name the same real.
    constexpr qint64 kExact = 1'000'000'000'000'000;
    const qint64 scale = kScale[decimals];
    if (units <= -kExact || units >= kExact) {
        appendDartNumber(out, double(units) / double(scale));
        return;
    }
    if (units < 0) {
        out += '-';
        units = -units;
    }
    appendInteger(out, units / scale);
    out += '.';
    qint64 fraction = units % scale;
    if (fraction == 0) {
        out += '0';
        return;
    }
    char digits[3];
    for (int i = decimals - 1; i >= 0; --i) {
        digits[i] = char('0' + fraction % 10);
        fraction /= 10;
    }
    int length = decimals;
    while (digits[length - 1] == '0')
        --length;
    out.append(digits, std::size_t(length));
}

void appendDumpReal(std::string &out, double value)
{
    appendReal(out, value);
}

void appendDumpInteger(std::string &out, qint64 value)
{
    appendInteger(out, value);
}

std::optional<Json> parse(std::string_view text)
{
    if (nestsTooDeep(text))
        return std::nullopt;
    try {
        Json value = Json::parse(text.data(), text.data() + text.size(), nullptr, false);
        if (value.is_discarded())
            return std::nullopt;
        return value;
    } catch (const Json::exception &) {
        return std::nullopt;
    }
}

std::optional<Json> parse(const QByteArray &text)
{
    return parse(std::string_view(text.constData(), std::size_t(text.size())));
}

QString text(const Json &object, const char *key, const QString &fallback)
{
    if (!object.is_object())
        return fallback;
    const auto it = object.find(key);
    if (it == object.end())
        return fallback;
    switch (it->type()) {
    case Json::value_t::string:
        return it->get<QString>();
    case Json::value_t::boolean:
        return it->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return QString::fromStdString(dartNumber(*it));
    default:
        return fallback;
    }
}

} // namespace korvane::json

namespace nlohmann {

void adl_serializer<QDateTime>::to_json(ordered_json &j, const QDateTime &d)
{
    if (d.isValid())
        j = korvane::json::toIso8601(d).toStdString();
    else
        j = nullptr;
}

void adl_serializer<QDateTime>::from_json(const ordered_json &j, QDateTime &d)
{
    d = korvane::json::readDateTime(j).value_or(QDateTime());
}

} // namespace nlohmann
