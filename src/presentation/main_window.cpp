#include "presentation/main_window.h"

#include "config/app_info.h"

#include <QLabel>

namespace korvane {

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(AppInfo::applicationName());
    resize(1280, 800);
    auto *placeholder = new QLabel(AppInfo::applicationName(), this);
    placeholder->setAlignment(Qt::AlignCenter);
    setCentralWidget(placeholder);
}

} // namespace korvane
