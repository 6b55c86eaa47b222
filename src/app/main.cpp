#include "config/app_info.h"
#include "presentation/app_entry.h"
#include "presentation/app_theme_installer.h"
#include "presentation/korvane_application.h"
#include "presentation/main_window.h"

#include <QApplication>
#include <QLocale>
#include <QTimer>

int main(int argc, char *argv[])
{
    korvane::KorvaneApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvane"));
    QApplication::setApplicationDisplayName(korvane::AppInfo::applicationName());
    QApplication::setApplicationVersion(korvane::AppInfo::version());
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));

    korvane::installAppTheme(app);

    korvane::MainWindow window;
    korvane::AppEntry entry(window);
    window.show();
    QTimer::singleShot(0, &entry, [&entry] { entry.start(); });
    return QApplication::exec();
}
