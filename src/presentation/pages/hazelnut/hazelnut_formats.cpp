/*
 * Turns numbers into screen text, reads typed numbers back, and raises coloured notices on the
 * notification strip. The functions keep no state. Typed text passes through parseTyped, which
 * finiteOr narrows to finite values for callers that need a usable figure.
 */
#include "presentation/pages/hazelnut/hazelnut_formats.h"

#include "domain/utils/fixed_decimals.h"
#include "domain/utils/number_formatting.h"
#include "platform/container/async_value.h"
#include "presentation/widgets/app_notification_host.h"

#include <QLocale>
#include <QWidget>

#include <cmath>
#include <exception>
#include <limits>

namespace korvane {

QString HazelnutFormats::kg(double kg)
{
    return NumberFormatting::toTurkishQuantity(kg);
}

QString HazelnutFormats::kgWithUnit(double value)
{
    return kg(value) + QStringLiteral(" kg");
}

QString HazelnutFormats::rendiment(double rendiment)
{
    return fixedDecimals(rendiment, 1) + QStringLiteral(" R");
}

QString HazelnutFormats::plainDecimal(double value)
{
    // QString::number writes a point whatever the locale, so a missing point means a whole number:
    // 3 gives "3" and then "3.0".
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

double HazelnutFormats::finiteOr(const QString &text, double fallback)
{
    const std::optional<double> value = parseTyped(text);
    return value && std::isfinite(*value) ? *value : fallback;
}

std::optional<double> HazelnutFormats::parseTyped(const QString &text)
{
    QString cleaned = text.trimmed();
    // Thousands separators are not removed: "1.234,5" becomes "1.234.5", which fails to convert
    // and gives no value.
    cleaned.replace(u',', u'.');
    if (cleaned.isEmpty())
        return std::nullopt;
    const QString folded = cleaned.toLower();
    if (folded == QLatin1String("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (folded == QLatin1String("infinity") || folded == QLatin1String("+infinity"))
        return std::numeric_limits<double>::infinity();
    if (folded == QLatin1String("-infinity"))
        return -std::numeric_limits<double>::infinity();
    bool ok = false;
    const double value = cleaned.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

void HazelnutFormats::notifySuccess(const QString &text)
{
    AppNotification notification;
    notification.text = text;
    notification.backgroundColor = successGreen;
    AppNotificationHost::show(std::move(notification));
}

void HazelnutFormats::notifyFailure(const QString &errorText)
{
    notifyFailureText(QStringLiteral("Hata: ") + errorText);
}

void HazelnutFormats::notifyFailureText(const QString &text)
{
    AppNotification notification;
    notification.text = text;
    notification.backgroundColor = failureRed;
    AppNotificationHost::show(std::move(notification));
}

QString HazelnutFormats::currentErrorText()
{
    // Call this inside a catch block; elsewhere there is no current exception to describe.
    return exceptionMessage(std::current_exception());
}

// Climbs from the widget until it meets the direct child of a notification host. The widget must
// not be null, because the fallback asks it for its window.
QWidget *HazelnutFormats::dialogHost(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *host = qobject_cast<AppNotificationHost *>(w->parentWidget()))
            if (host->child() == w)
                return w;
    }
    return widget->window();
}

} // namespace korvane
