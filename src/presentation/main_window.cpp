#include "presentation/main_window.h"

#include "config/app_info.h"

#include <QLabel>
#include <QScreen>

namespace korvane {

namespace {

// The title bar and borders the window manager adds around the window's content.
constexpr QSize kFrameAllowance { 16, 40 };

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(AppInfo::applicationName());
    auto *placeholder = new QLabel(AppInfo::applicationName(), this);
    placeholder->setAlignment(Qt::AlignCenter);
    setCentralWidget(placeholder);
}

MainWindow::Placement MainWindow::placementOn(QRect available)
{
    if (available.width() <= kDesignSize.width() || available.height() <= kDesignSize.height())
        return { available, true };
    const QSize size = kDesignSize.boundedTo(available.size() - kFrameAllowance);
    QRect geometry(QPoint(), size);
    geometry.moveCenter(available.center());
    return { geometry, false };
}

void MainWindow::showPlaced()
{
    const QScreen *on = screen();
    const Placement placement
            = placementOn(on ? on->availableGeometry() : QRect(QPoint(), kDesignSize));
    setGeometry(placement.geometry);
    if (placement.maximised)
        showMaximized();
    else
        show();
}

} // namespace korvane
