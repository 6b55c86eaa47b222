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

} // namespace korvane
