#include "platform/spreadsheet/csv_reader.h"

#include <array>
#include <utility>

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
    CsvRecords reader(text, separator);
    while (reader.next()) {
        QStringList record;
        record.reserve(reader.fields().size());
        for (const QStringView field : reader.fields())
            record << (field.isEmpty() ? QString() : field.toString());
        records << std::move(record);
    }
    return records;
}

CsvRecords::CsvRecords(QStringView text, QChar separator)
    : m_text(text)
    , m_separator(separator)
{ }

void CsvRecords::addRun(qsizetype begin, qsizetype end)
{
    if (begin == end)
        return;
    if (m_join) {
        m_join->append(m_text.sliced(begin, end - begin));
    } else if (m_runBegin == m_runEnd) {
        m_runBegin = begin;
        m_runEnd = end;
    } else if (begin == m_runEnd) {
        m_runEnd = end;
    } else {
        if (m_joinedUsed == m_joined.size())
            m_joined.emplaceBack();
        m_join = &m_joined[m_joinedUsed++];
        m_join->truncate(0);
        m_join->append(m_text.sliced(m_runBegin, m_runEnd - m_runBegin));
        m_join->append(m_text.sliced(begin, end - begin));
    }
}

void CsvRecords::clearField()
{
    if (m_join)
        m_join->truncate(0);
    m_runBegin = m_runEnd = 0;
}

void CsvRecords::endField()
{
    m_fields.append(m_join ? QStringView(*m_join)
                           : m_text.sliced(m_runBegin, m_runEnd - m_runBegin));
    m_join = nullptr;
    m_runBegin = m_runEnd = 0;
}

void CsvRecords::startRecord()
{
    m_fields.clear();
    m_joinedUsed = 0;
    m_join = nullptr;
    m_runBegin = m_runEnd = 0;
}

bool CsvRecords::next()
{
    startRecord();
    // The field has begun with a quote and its closing quote is still ahead.
    bool quoted = false;
    // Anything but blanks has been seen in the field, so a quote no longer opens it.
    bool started = false;
    // The record has content: a line with nothing on it yields no record.
    bool recordStarted = false;
    const qsizetype size = m_text.size();
    while (m_pos < size) {
        const qsizetype i = m_pos;
        if (quoted) {
            const qsizetype quote = m_text.indexOf(u'"', i);
            if (quote < 0) {
                addRun(i, size);
                m_pos = size;
                break;
            }
            addRun(i, quote);
            if (quote + 1 < size && m_text.at(quote + 1) == u'"') {
                // The first quote of the pair stands for the one it means.
                addRun(quote, quote + 1);
                m_pos = quote + 2;
            } else {
                quoted = false;
                m_pos = quote + 1;
            }
            continue;
        }
        const QChar c = m_text.at(i);
        if (c == m_separator) {
            endField();
            started = false;
            recordStarted = true;
            m_pos = i + 1;
        } else if (c == u'\r' || c == u'\n') {
            m_pos = i + 1;
            if (c == u'\r' && m_pos < size && m_text.at(m_pos) == u'\n')
                ++m_pos;
            if (recordStarted) {
                endField();
                return true;
            }
            startRecord();
            started = false;
        } else if (c == u'"' && !started) {
            clearField();
            quoted = true;
            started = true;
            recordStarted = true;
            m_pos = i + 1;
        } else {
            // Up to the next separator, line end or quote that would open the field; once
            // the field has begun, a quote is no longer looked for.
            qsizetype end = i;
            if (!started) {
                for (; end < size; ++end) {
                    const QChar d = m_text.at(end);
                    if (d == m_separator || d == u'\r' || d == u'\n' || d == u'"')
                        break;
                    if (d != u' ' && d != u'\t') {
                        started = true;
                        ++end;
                        break;
                    }
                }
            }
            if (started) {
                // Most characters are above the line ends: one comparison tells them apart.
                const char16_t *chars = m_text.utf16();
                const char16_t separator = m_separator.unicode();
                for (; end < size; ++end) {
                    const char16_t d = chars[end];
                    if (d <= u'\r' ? d == u'\r' || d == u'\n' || d == separator : d == separator)
                        break;
                }
            }
            addRun(i, end);
            recordStarted = true;
            m_pos = end;
        }
    }
    if (!recordStarted)
        return false;
    endField();
    return true;
}

} // namespace korvane
