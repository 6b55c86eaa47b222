/*
 * Ends the program through a single-shot timer on the event loop: exit() returns first, and the
 * request lapses if the application object is destroyed before it fires.
 */
#include "platform/lifecycle/app_exit.h"

#include <QCoreApplication>
#include <QTimer>

namespace korvane {
namespace {

class CoreApplicationExit final : public AppExit
{
public:
    void exit(int code, int delayMs) override
    {
        QTimer::singleShot(delayMs, qApp, [code] { QCoreApplication::exit(code); });
    }
};

} // namespace

std::shared_ptr<AppExit> AppExit::system()
{
    static const auto exit = std::make_shared<CoreApplicationExit>();
    return exit;
}

} // namespace korvane
