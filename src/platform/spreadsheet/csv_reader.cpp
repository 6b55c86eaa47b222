#include "platform/spreadsheet/csv_reader.h"

#include <array>

namespace korvane {

QChar CsvReader::guessSeparator(QStringView text)
{
    constexpr std::array<char16_t, 3> candidates { u';', u',', u'\t' };
    std::array<qsizetype, 3> counts {};
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && (c == u'\n' || c == u'\r')) {
            break;
        } else if (!quoted) {
            for (std::size_t i = 0; i < candidates.size(); ++i) {
                if (c == candidates[i])
                    ++counts[i];
            }
        }
    }
    std::size_t best = 1;
    qsizetype most = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (counts[i] > most) {
            most = counts[i];
            best = i;
        }
    }
    return QChar(candidates[best]);
}

QList<QStringList> CsvReader::read(QStringView text, QChar separator)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    // The field has begun with a quote and its closing quote is still ahead.
    bool quoted = false;
    // Anything but blanks has been seen in the field, so a quote no longer opens it.
    bool started = false;
    // The record has content: a line with nothing on it yields no record.
    bool recordStarted = false;

    const auto endField = [&] {
        record << field;
        field.clear();
        started = false;
    };
    const auto endRecord = [&] {
        endField();
        if (recordStarted)
            records << record;
        record.clear();
        recordStarted = false;
    };

    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c != u'"') {
                field += c;
            } else if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += c;
                ++i;
            } else {
                quoted = false;
            }
            continue;
        }
        if (c == separator) {
            endField();
            recordStarted = true;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            endRecord();
        } else if (c == u'"' && !started) {
            field.clear();
            quoted = true;
            started = true;
            recordStarted = true;
        } else {
            field += c;
            if (c != u' ' && c != u'\t')
                started = true;
            recordStarted = true;
        }
    }
    if (recordStarted || !field.isEmpty())
        endRecord();
    return records;
}

} // namespace korvane
