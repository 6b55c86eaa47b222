#pragma once

// The line layout of queued ESC/POS receipts, shared by the general receipt and the installment
// and hazelnut sections: reading payload values, the fixed-width columns and the writer that
// turns lines into printer bytes.

#include "infrastructure/printing/printing_renderers_codecs.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace korvane {

// How payload values are read: null counts as missing, texts are trimmed where a caller asks,
// numbers that do not parse are 0.
namespace escpos_read {

bool has(const Json &map, const char *key);
// The value's text form (a number as the payload wrote it, "150.0" for a real), untrimmed;
// empty when missing.
QString rawText(const Json &map, const char *key);
QString text(const Json &map, const char *key);
// A number, or the number a text holds; 0 when missing or unreadable.
double decimal(const Json &value);
double decimal(const Json &map, const char *key);
// `key` as a map: empty when missing; a TypeError when it is something else.
Json map(const Json &parent, const char *key);
// `key` as a list of maps: empty when missing; a TypeError when it or an entry is something else.
Json mapList(const Json &parent, const char *key);
// A design flag set only by exactly true, and an option on by default cleared only by false.
bool isTrue(const Json &design, const char *key);
bool notFalse(const Json &design, const char *key);
// The paper width: a number truncated, a text parsed as an integer, else 58.
int integer(const Json &value);

} // namespace escpos_read

namespace escpos_layout {

// A text over `budget` characters becomes its start and "..."; a budget under 3 keeps the first
// `budget` characters.
QString fit(const QString &text, int budget);
// `left` fitted so that `right` ends the line at `width`.
QString columns(const QString &left, const QString &right, int width);
// The 32-column item row: quantity 3, name cut to 13, unit price 7, total 9.
QString columns4(const QString &quantity,
                 const QString &name,
                 const QString &unitPrice,
                 const QString &total);
// How much of a name the 48-column item row keeps; a receipt wraps a longer one to this width.
inline constexpr int kProductNameColumn = 22;
// The 48-column item row: name cut to kProductNameColumn in 23, quantity 5, unit price 8,
// total 12.
QString productRow(const QString &name,
                   const QString &quantity,
                   const QString &unitPrice,
                   const QString &total);
// The 48-column header row: 32 for the left text, 8 for the label, 8 for the value.
QString metaGridRow(const QString &left, const QString &label, const QString &value, int width);
// Greedy word wrap; a word longer than the line is cut into pieces of `width`.
QStringList wrap(const QString &text, int width);
// 2 for 2.0, 1.5 for 1.5.
QString quantity(double value);
// Exactly `decimals` digits after the point, rounded half away from zero on the exact binary
// value; a leading minus for negative values.
QString fixed(double value, int decimals);

} // namespace escpos_layout

// Collects the bytes of one receipt: every text goes through the code-page mode's codec.
class EscPosReceiptWriter
{
public:
    EscPosReceiptWriter(EscPosTextMode mode, int width)
        : m_mode(mode)
        , m_width(width)
    { }

    int width() const { return m_width; }
    void raw(const QByteArray &bytes) { m_bytes.append(bytes); }
    void align(int mode);
    void line(const QString &text, bool bold = false);
    void wrapped(const QString &text, bool bold = false);
    void blank();
    void dashes();
    void pair(const QString &left, const QString &right, bool bold = false);
    QByteArray take() { return std::move(m_bytes); }

private:
    EscPosTextMode m_mode;
    int m_width;
    QByteArray m_bytes;
};

// What the receipt sections read of one job.
struct EscPosReceiptInput
{
    Json payload;
    Json business;
    Json document;
    Json design;
    // Lower-cased, trimmed `document.kind`.
    QString kind;
    // Printed after amounts ("TL" when the payload names none).
    QString currency;
    int width = 32;
    // Of the document's `date`: dd.MM.yy and HH:mm:ss, or the text's own parts.
    QString date;
    QString time;
};

// The sections of the installment and hazelnut documents.
namespace escpos_sections {

bool isHazelnut(const QString &kind);
bool isInstallment(const QString &kind);
void hazelnutHeader(EscPosReceiptWriter &out, const EscPosReceiptInput &in);
void kindSection(EscPosReceiptWriter &out, const EscPosReceiptInput &in);
void closingBlock(EscPosReceiptWriter &out, const EscPosReceiptInput &in);

} // namespace escpos_sections

} // namespace korvane
