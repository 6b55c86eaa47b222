#pragma once

namespace korvane {

// The length of the kit's transitions: fades, slides and colour changes between two states.
// Turned off, every transition ends the moment it starts, so a test sees the final state at once
// instead of waiting out the motion. Looping motion (spinners, the turning mark) is no transition
// and keeps its pace.
struct KitMotion
{
    // `ms`, or 0 while transitions are off; read when a transition starts.
    static int duration(int ms);
    static void setTransitionsEnabled(bool enabled);
    static bool transitionsEnabled();
};

} // namespace korvane
