#pragma once

#include <QObject>

#include <concepts>
#include <utility>

namespace korvane {

// The signal half of every state holder. Templates cannot carry Q_OBJECT, so the signal lives
// here and StateNotifier<State> adds the typed state. The container listens to `changed` of a
// provided holder and reports it as the provider being updated.
//
// A holder provided through the container is owned by a std::shared_ptr: give it no QObject
// parent.
class StateNotifierBase : public QObject
{
    Q_OBJECT
public:
    explicit StateNotifierBase(QObject *parent = nullptr);
    ~StateNotifierBase() override;

    Q_SIGNAL void changed();
};

// A state holder: one immutable state value, replaced as a whole. Setting a value equal to the
// current one (where State can be compared) changes nothing and emits nothing.
template<class State>
class StateNotifier : public StateNotifierBase
{
public:
    using StateType = State;

    explicit StateNotifier(State initial, QObject *parent = nullptr)
        : StateNotifierBase(parent)
        , m_state(std::move(initial))
    { }

    const State &state() const { return m_state; }

    void setState(State state)
    {
        if constexpr (std::equality_comparable<State>) {
            if (state == m_state)
                return;
        }
        m_state = std::move(state);
        Q_EMIT changed();
    }

private:
    State m_state;
};

} // namespace korvane
