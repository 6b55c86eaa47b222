#pragma once

#include <QObject>
#include <QPointer>

namespace korvane {

// Watches an object across a co_await. Code after a suspension that belongs to a screen or to
// any object that can be deleted meanwhile takes a guard before awaiting and checks it after:
//
//     AliveGuard alive(this);
//     const auto rows = co_await load();
//     if (!alive)
//         co_return; // the screen was closed; touch nothing of it
class AliveGuard
{
public:
    explicit AliveGuard(const QObject *object)
        : m_object(object)
    { }

    bool isAlive() const { return !m_object.isNull(); }
    explicit operator bool() const { return isAlive(); }

private:
    QPointer<const QObject> m_object;
};

} // namespace korvane
