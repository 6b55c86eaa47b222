/*
 * Sets up the application, shows the main window and lets a zero timer start the entry once the
 * event loop runs.
 */
#include "presentation/app_entry.h"
#include "presentation/korvane_application.h"
#include "presentation/main_window.h"

#include <QTimer>

int main(int argc, char *argv[])
{
    korvane::KorvaneApplication app(argc, argv);
    app.setUpProgram();

    korvane::MainWindow window;
    korvane::AppEntry entry(window);
    window.showPlaced();
    QTimer::singleShot(0, &entry, [&entry] { entry.start(); });
    return QApplication::exec();
}
