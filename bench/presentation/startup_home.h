#pragma once

#include "screen_bench.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace korvane {
class ScopedEnvironmentConfig;
namespace test {
class CloudDoubleProcess;
}
} // namespace korvane

namespace korvane::bench {

// What the program finds on disk the day after its owner signed in: a home folder with the
// large shop's database and the preferences holding a session the loopback cloud issued, left
// as a clean start and shutdown leave them. Prepared once per run; every start gets a copy. The
// cloud double keeps running, and the program talks to it, for as long as the home exists.
class StartupHome
{
public:
    // The run's home, prepared on first use: the large shop copied in, the cloud double's demo
    // owner signed in through the program's sign-in service, then one untimed start of the
    // program. Throws std::runtime_error when any of it fails. Goes with the application object.
    static StartupHome &shared();

    ~StartupHome();
    StartupHome(const StartupHome &) = delete;
    StartupHome &operator=(const StartupHome &) = delete;

    // The database of the prepared home.
    QString databasePath() const;
    // A new folder with a copy of the whole home in it.
    std::unique_ptr<QTemporaryDir> copy() const;

private:
    friend StartupHome &runInstance<StartupHome>();
    StartupHome();
    void signIn();
    void startOnce();

    std::unique_ptr<test::CloudDoubleProcess> m_cloud;
    std::unique_ptr<ScopedEnvironmentConfig> m_environment;
    QTemporaryDir m_home;
    QString m_email;
    QString m_password;
};

// Points KORVANE_HOME at `folder` until it goes.
class ScopedHome
{
public:
    explicit ScopedHome(const QString &folder);
    ~ScopedHome();
    ScopedHome(const ScopedHome &) = delete;
    ScopedHome &operator=(const ScopedHome &) = delete;
};

} // namespace korvane::bench
