// Runs the tests inside a Qt application so timers, the event loop and signals behave as in the
// program. GUI areas get the program's own application object on the offscreen platform.
#include <gtest/gtest.h>

#ifdef KORVANE_TEST_GUI
#include "presentation/app_theme_installer.h"
#include "presentation/korvane_application.h"
#include "presentation/widgets/kit_motion.h"
using TestApplication = korvane::KorvaneApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <QLocale>
#include <QThreadPool>

#include <openssl/crypto.h>

int main(int argc, char **argv)
{
    // OpenSSL frees a thread's own state (its error queue) when that thread ends, but only until
    // its exit-time cleanup has run; a Qt thread that ends later (one destroyed with Qt's
    // globals) would leave its state behind and the leak check would report it. Without that
    // cleanup every thread frees its own at its end, and what stays is still reachable at exit.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                 : qgetenv("QT_QPA_PLATFORM"));
    TestApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
#ifdef KORVANE_TEST_GUI
    // Screens are tested as the program shows them.
    korvane::installAppTheme(app);
    // Transitions end as they start, so a test looks at the final state instead of waiting.
    korvane::KitMotion::setTransitionsEnabled(false);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Pool threads are joined here, not left to expire while the leak check stops the world.
    QThreadPool::globalInstance()->waitForDone();
    return result;
}
