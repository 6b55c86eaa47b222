#pragma once

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace korvane {

// The pieces of the grouped, card-style settings list.
struct SettingsPageUiHelpers
{
    // A 36 × 36 pale green square, corners of radius 8, the icon at 18 in green.
    static QWidget *iOSIconBadge(const QString &icon);
    // Badge, title (15 semi-bold ink) and a grey chevron; a tap anywhere on the row runs `onTap`.
    static QWidget *
    buildCategoryRow(const QString &icon, const QString &title, std::function<void()> onTap);
    // "Satışta Sesli Bildirim" with a switch showing `value`; turning it reports the new value.
    static QWidget *buildSwitchRow(bool value, std::function<void(bool)> onChanged);
    // A group caption as given, grey 11 bold with wide letter spacing.
    static QWidget *buildSectionHeader(const QString &caption);
    // A white card with a #DFE6E1 border and corners of radius 12 stacking `rows` at full width,
    // an IOSDivider between each two.
    static QWidget *buildRoundedCard(const QList<QWidget *> &rows);
};

} // namespace korvane
