#include "presentation/widgets/kit_motion.h"

#include <atomic>

namespace korvane {
namespace {

std::atomic_bool g_transitions { true };

} // namespace

int KitMotion::duration(int ms)
{
    return g_transitions.load(std::memory_order_relaxed) ? ms : 0;
}

void KitMotion::setTransitionsEnabled(bool enabled)
{
    g_transitions.store(enabled, std::memory_order_relaxed);
}

bool KitMotion::transitionsEnabled()
{
    return g_transitions.load(std::memory_order_relaxed);
}

} // namespace korvane
