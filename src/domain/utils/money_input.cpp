#include "domain/utils/money_input.h"

#include "domain/utils/number_formatting.h"
#include "domain/utils/safe_money.h"

namespace korvane {
namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

MoneyInput::Reading refused(const char *why)
{
    return { std::nullopt, QString::fromUtf8(why) };
}

// "1.500.000" and "1500" are lira; "1.50", ".500", "1..500" and "1.500." are not, nor "0.500",
// which is more likely half a lira written with a point than five hundred.
bool validGroups(const QString &whole)
{
    const QStringList groups = whole.split(QLatin1Char('.'));
    if (groups.size() == 1)
        return true;
    if (groups.front().isEmpty() || groups.front().size() > 3
        || groups.front().startsWith(QLatin1Char('0')))
        return false;
    for (qsizetype i = 1; i < groups.size(); ++i) {
        if (groups[i].size() != 3)
            return false;
    }
    return true;
}

} // namespace

MoneyInput::Reading MoneyInput::read(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(u'−'))
        return refused("Tutar eksi olamaz.");
    for (const QChar c : t) {
        if (!isDigit(c) && c != QLatin1Char('.') && c != QLatin1Char(','))
            return refused("Tutar yalnızca rakam, binlik ayırıcı nokta ve kuruş için virgül "
                           "içerebilir (örn. 1.250,50).");
    }
    const qsizetype comma = t.indexOf(QLatin1Char(','));
    if (comma >= 0 && t.indexOf(QLatin1Char(','), comma + 1) >= 0)
        return refused("Tutarda yalnızca bir virgül olabilir (örn. 1.250,50).");
    QString whole = comma >= 0 ? t.left(comma) : t;
    const QString kurus = comma >= 0 ? t.mid(comma + 1) : QString();
    if (kurus.contains(QLatin1Char('.')) || !validGroups(whole))
        return refused("Nokta yalnızca binlikleri üçerli ayırır; kuruşu virgülle yazın "
                       "(örn. 1.250,50).");
    if (kurus.size() > 2)
        return refused("Virgülden sonra en fazla iki hane (kuruş) yazılabilir.");
    whole.remove(QLatin1Char('.'));
    if (whole.isEmpty() && kurus.isEmpty())
        return refused("Geçerli bir tutar giriniz (örn. 1.250,50).");
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    if (whole.size() > 12)
        return refused("Tutar en fazla 999.999.999.999,99 ₺ olabilir.");
    const qint64 lira = whole.isEmpty() ? 0 : whole.toLongLong();
    const qint64 cents
            = kurus.isEmpty() ? 0 : kurus.leftJustified(2, QLatin1Char('0')).toLongLong();
    return { lira * 100 + cents, QString() };
}

double MoneyInput::liraOrZero(const QString &text)
{
    return read(text).lira();
}

QString MoneyInput::leadingText(const QString &text)
{
    qsizetype end = 0;
    bool comma = false;
    int decimals = 0;
    for (const QChar c : text) {
        if (isDigit(c)) {
            if (comma && decimals++ == 2)
                break;
        } else if (c == QLatin1Char(',') && !comma) {
            comma = true;
        } else if (c != QLatin1Char('.') || comma) {
            break;
        }
        ++end;
    }
    return text.left(end);
}

QString MoneyInput::kurusEntryText(qint64 kurus)
{
    const quint64 magnitude = kurus < 0 ? 0 - quint64(kurus) : quint64(kurus);
    const QString digits = NumberFormatting::kurusDigits(magnitude, false);
    return kurus < 0 ? QLatin1Char('-') + digits : digits;
}

QString MoneyInput::entryText(double lira)
{
    return kurusEntryText(SafeMoney::toCents(lira));
}

} // namespace korvane
