#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace korvane {

struct AppNotificationAction
{
    QString label;
    std::function<void()> handler;
    std::optional<QColor> textColor;
};

// One message for the notification strip. Its text is what duplicate detection compares; the
// icon, when set, leads it. With a background colour the text and icons are white; without one
// the strip takes the theme's inverse colours. A zero duration keeps it until it is closed.
struct AppNotification
{
    QString text;
    QIcon icon;
    std::optional<QColor> backgroundColor;
    std::optional<AppNotificationAction> action;
    std::chrono::milliseconds duration { 4000 };
};

} // namespace korvane
