#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace korvane {

// Comma-separated text as RFC 4180 writes it, read the tolerant way spreadsheets read it: a field
// in double quotes may hold the separator, line breaks and doubled quotes ("" for "); records
// end at CRLF, LF or a lone CR. A quote inside an unquoted field is an ordinary character, and
// text after a closing quote is kept; blanks before an opening quote are dropped. Lines with
// nothing on them are no records.
struct CsvReader
{
    // The separator of the first record: whichever of ";", "," and tab occurs most often in it
    // outside quotes, in that order on a tie; "," when none does.
    static QChar guessSeparator(QStringView text);

    static QList<QStringList> read(QStringView text, QChar separator);
};

// The records of a CSV text read one at a time, by CsvReader's rules. A field is a view of the
// text where it stands there whole, else of room this reader keeps (a doubled quote, text after
// a closing quote); the views of a record hold until the next one is read. A reader that keeps
// only a few fields of each record then copies only those, and a record costs no allocation.
class CsvRecords
{
public:
    CsvRecords(QStringView text, QChar separator);

    // Reads the next record; false at the end of the text.
    bool next();
    const QList<QStringView> &fields() const { return m_fields; }

private:
    void addRun(qsizetype begin, qsizetype end);
    void clearField();
    void endField();
    void startRecord();

    QStringView m_text;
    QChar m_separator;
    qsizetype m_pos = 0;
    QList<QStringView> m_fields;
    // Fields that are no one run of the text are put together here, one string each, their
    // room kept from record to record.
    QList<QString> m_joined;
    qsizetype m_joinedUsed = 0;
    // The field so far: a run of the text, unless `m_join` holds it.
    qsizetype m_runBegin = 0;
    qsizetype m_runEnd = 0;
    QString *m_join = nullptr;
};

} // namespace korvane
