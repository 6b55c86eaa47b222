#include "infrastructure/printing/printing_renderers_layout.h"

#include "domain/utils/number_text.h"
#include "platform/errors/type_error.h"

#include <cmath>
#include <cstdio>

namespace korvane {
namespace escpos_read {

bool has(const Json &map, const char *key)
{
    if (!map.is_object())
        return false;
    const auto it = map.find(key);
    return it != map.end() && !it->is_null();
}

namespace {

QString escposValueText(const Json &value)
{
    if (value.is_null())
        return {};
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string &>());
    if (value.is_number())
        return QString::fromStdString(json::dartNumber(value));
    return QString::fromStdString(value.dump());
}

} // namespace

QString rawText(const Json &map, const char *key)
{
    return has(map, key) ? escposValueText(map.at(key)) : QString();
}

QString text(const Json &map, const char *key)
{
    return rawText(map, key).trimmed();
}

double decimal(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_null())
        return 0;
    return parseFiniteReal(escposValueText(value)).value_or(0);
}

double decimal(const Json &map, const char *key)
{
    return has(map, key) ? decimal(map.at(key)) : 0;
}

Json map(const Json &parent, const char *key)
{
    if (!has(parent, key))
        return Json::object();
    const Json &value = parent.at(key);
    if (!value.is_object())
        throw TypeError(QStringLiteral("'%1' is not a map.").arg(QLatin1String(key)));
    return value;
}

Json mapList(const Json &parent, const char *key)
{
    if (!has(parent, key))
        return Json::array();
    const Json &value = parent.at(key);
    if (!value.is_array())
        throw TypeError(QStringLiteral("'%1' is not a list.").arg(QLatin1String(key)));
    for (const Json &entry : value) {
        if (!entry.is_object())
            throw TypeError(
                    QStringLiteral("An entry of '%1' is not a map.").arg(QLatin1String(key)));
    }
    return value;
}

bool isTrue(const Json &design, const char *key)
{
    return has(design, key) && design.at(key).is_boolean() && design.at(key).get<bool>();
}

bool notFalse(const Json &design, const char *key)
{
    return !(has(design, key) && design.at(key).is_boolean() && !design.at(key).get<bool>());
}

int integer(const Json &value)
{
    if (value.is_number())
        return int(std::clamp<double>(std::trunc(value.get<double>()), INT_MIN, INT_MAX));
    if (value.is_null())
        return 58;
    const auto parsed = parseDecimalInteger(escposValueText(value));
    return parsed ? int(std::clamp<qint64>(*parsed, INT_MIN, INT_MAX)) : 58;
}

} // namespace escpos_read

namespace escpos_layout {

QString fit(const QString &text, int budget)
{
    if (text.size() <= budget)
        return text;
    if (budget < 3)
        return text.left(std::max(budget, 0));
    return text.left(budget - 3) + QStringLiteral("...");
}

QString columns(const QString &left, const QString &right, int width)
{
    const QString fitted
            = fit(left, std::clamp(width - int(right.size()) - 1, 1, std::max(width, 1)));
    const qsizetype gap = width - fitted.size() - right.size();
    return fitted + QString(std::max<qsizetype>(gap, 0), u' ') + right;
}

QString columns4(const QString &quantity,
                 const QString &name,
                 const QString &unitPrice,
                 const QString &total)
{
    return quantity.leftJustified(3) + name.left(13).leftJustified(13) + unitPrice.rightJustified(7)
            + total.rightJustified(9);
}

QString productRow(const QString &name,
                   const QString &quantity,
                   const QString &unitPrice,
                   const QString &total)
{
    return name.trimmed().left(kProductNameColumn).leftJustified(23)
            + quantity.trimmed().rightJustified(5) + unitPrice.trimmed().rightJustified(8)
            + total.trimmed().rightJustified(12);
}

QString metaGridRow(const QString &left, const QString &label, const QString &value, int width)
{
    const int valueWidth = std::clamp(width - 32 - 8, 4, 20);
    QString name = label.trimmed();
    if (name.endsWith(u':'))
        name = name.chopped(1).trimmed().leftJustified(5) + u':';
    const QString row = left.trimmed().left(31).leftJustified(32) + name.leftJustified(8)
            + value.trimmed().rightJustified(valueWidth);
    return row.leftJustified(width).left(width);
}

QStringList wrap(const QString &text, int width)
{
    QStringList words;
    QString word;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (!word.isEmpty())
                words.append(std::exchange(word, QString()));
        } else {
            word.append(c);
        }
    }
    if (!word.isEmpty())
        words.append(word);

    QStringList lines;
    QString current;
    for (const QString &next : words) {
        if (next.size() > width) {
            if (!current.isEmpty())
                lines.append(std::exchange(current, QString()));
            for (qsizetype at = 0; at < next.size(); at += width)
                lines.append(next.mid(at, width));
            continue;
        }
        if (current.isEmpty()) {
            current = next;
        } else if (current.size() + 1 + next.size() <= width) {
            current += u' ' + next;
        } else {
            lines.append(std::exchange(current, next));
        }
    }
    if (!current.isEmpty())
        lines.append(current);
    return lines;
}

QString quantity(double value)
{
    if (std::isfinite(value) && value == std::trunc(value))
        return QString::number(value, 'f', 0);
    return realText(value);
}

QString fixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return realText(value);
    if (value < 0)
        return u'-' + fixed(-value, decimals);
    // glibc prints the exact binary value; rounding it here by the first dropped digit gives
    // half away from zero (12.25 → 12.3), where printf itself would round ties to even.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals + 30, value);
    QByteArray digits(buffer);
    const qsizetype point = digits.indexOf('.');
    const bool up = digits.at(point + 1 + decimals) >= '5';
    QByteArray kept = digits.left(point) + digits.mid(point + 1, decimals);
    if (up) {
        qsizetype i = kept.size() - 1;
        while (i >= 0 && kept[i] == '9')
            kept[i--] = '0';
        if (i < 0)
            kept.prepend('1');
        else
            ++kept[i];
    }
    const qsizetype whole = kept.size() - decimals;
    QString out = QString::fromLatin1(kept.left(whole));
    if (decimals > 0)
        out += u'.' + QString::fromLatin1(kept.mid(whole));
    return out;
}

} // namespace escpos_layout

void EscPosReceiptWriter::align(int mode)
{
    m_bytes.append("\x1b\x61", 2);
    m_bytes.append(char(mode));
}

void EscPosReceiptWriter::line(const QString &text, bool bold)
{
    if (bold)
        m_bytes.append("\x1b\x45\x01", 3);
    m_bytes.append(m_mode.encode(text));
    m_bytes.append('\n');
    if (bold)
        m_bytes.append("\x1b\x45\x00", 3);
}

void EscPosReceiptWriter::wrapped(const QString &text, bool bold)
{
    for (const QString &part : escpos_layout::wrap(text, m_width))
        line(part, bold);
}

void EscPosReceiptWriter::blank()
{
    m_bytes.append('\n');
}

void EscPosReceiptWriter::dashes()
{
    line(QString(m_width, u'-'));
}

void EscPosReceiptWriter::pair(const QString &left, const QString &right, bool bold)
{
    line(escpos_layout::columns(left, right, m_width), bold);
}

} // namespace korvane
