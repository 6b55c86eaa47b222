/*
 * Keeps the signal base's constructor and defaulted destructor out of line.
 */
#include "platform/container/state_notifier.h"

namespace korvane {

StateNotifierBase::StateNotifierBase(QObject *parent)
    : QObject(parent)
{ }

StateNotifierBase::~StateNotifierBase() = default;

} // namespace korvane
