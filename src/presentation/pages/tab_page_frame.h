#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace korvane {

class Container;
class PosPageLayout;

// The frame of a main tab as the tabs share it: a PosPageLayout over the whole page, the
// header's settings button for those who may see the settings, the sync chip, and the round
// floating button of the list tabs.
struct TabPageFrame
{
    // A frame titled `title` over `page`, edge to edge.
    static PosPageLayout *fill(QWidget *page, const QString &title);
    // Offers the settings button to the signed-in user holding the settings permission.
    static void offerSettings(PosPageLayout *frame, Container &container);
    // A container without the sync state shows no chip; why is logged.
    static void showSyncStatus(PosPageLayout *frame, Container &container);
    // `icon` in white on the theme's button, a 56-pixel circle.
    static QPushButton *
    roundFloatingButton(const QString &name, const QString &tip, const QString &icon);
};

} // namespace korvane
