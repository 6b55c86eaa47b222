// The main of the benchmarks of the program's screens: the program's own application object on
// the offscreen platform (unless another is asked for), set up as the program's main sets it up.

#include "presentation/korvane_application.h"

#include <benchmark/benchmark.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    korvane::KorvaneApplication app(argc, argv);
    app.setUpProgram();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
