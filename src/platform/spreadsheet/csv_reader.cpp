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

    // Most fields are one run of text: it is copied at its own size, not grown into.
    const auto add = [&](QStringView run) {
        if (run.isEmpty())
            return;
        if (field.isEmpty())
            field = run.toString();
        else
            field.append(run);
    };
    const auto endField = [&] {
        record << std::move(field);
        field = QString();
        started = false;
    };
    const auto endRecord = [&] {
        endField();
        // The next record is likely as wide: its fields go in without the list growing.
        const qsizetype width = record.size();
        if (recordStarted)
            records << std::move(record);
        record = QStringList();
        record.reserve(width);
        recordStarted = false;
    };

    // Runs of plain characters are appended at once: a file has as many fields as characters
    // have been appended one by one, each growing its string again.
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            const qsizetype quote = text.indexOf(u'"', i);
            if (quote < 0) {
                add(text.mid(i));
                break;
            }
            add(text.mid(i, quote - i));
            if (quote + 1 < size && text.at(quote + 1) == u'"') {
                field.append(QChar(u'"'));
                i = quote + 1;
            } else {
                quoted = false;
                i = quote;
            }
            continue;
        }
        if (c == separator) {
            endField();
            recordStarted = true;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n')
                ++i;
            endRecord();
        } else if (c == u'"' && !started) {
            field.clear();
            quoted = true;
            started = true;
            recordStarted = true;
        } else {
            // Up to the next separator, line end or quote that would open the field.
            qsizetype end = i;
            for (; end < size; ++end) {
                const QChar d = text.at(end);
                if (d == separator || d == u'\r' || d == u'\n' || (d == u'"' && !started))
                    break;
                if (d != u' ' && d != u'\t')
                    started = true;
            }
            add(text.mid(i, end - i));
            recordStarted = true;
            i = end - 1;
        }
    }
    if (recordStarted || !field.isEmpty())
        endRecord();
    return records;
}

} // namespace korvane
