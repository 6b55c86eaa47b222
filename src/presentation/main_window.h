#pragma once

#include <QMainWindow>
#include <QRect>

namespace korvane {

// The program's one window; the shell installs its screens into it.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // The size the screens are drawn for.
    static constexpr QSize kDesignSize { 1366, 768 };

    struct Placement
    {
        QRect geometry;
        bool maximised = false;

        bool operator==(const Placement &) const = default;
    };

    explicit MainWindow(QWidget *parent = nullptr);

    // Where the window opens within a screen's `available` area (the screen less its task bars):
    // maximised where that area is not larger than the design size, else the design size
    // centred, room left for the window's frame.
    static Placement placementOn(QRect available);

    // Shows the window placed on the screen it is on.
    void showPlaced();
};

} // namespace korvane
