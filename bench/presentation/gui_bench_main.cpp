// The main of the benchmarks of the program's screens: the program's own application object on
// the offscreen platform (unless another is asked for), set up as the program's main sets it up.

#include "config/app_info.h"
#include "presentation/app_theme_installer.h"
#include "presentation/korvane_application.h"

#include <benchmark/benchmark.h>

#include <QLocale>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    korvane::KorvaneApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvane"));
    QApplication::setApplicationDisplayName(korvane::AppInfo::applicationName());
    QApplication::setApplicationVersion(korvane::AppInfo::version());
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    korvane::installAppTheme(app);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
