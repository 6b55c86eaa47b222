#pragma once

#include "domain/hardware/hardware_device.h"

#include <QList>
#include <QString>

namespace korvane {

// The stored list of the registry's devices other than printers, in stored order. Every call
// reads, changes and writes the whole list; a stored list that does not decode fails every call
// and nothing is written over it.
class HardwareDeviceRepository
{
public:
    virtual ~HardwareDeviceRepository() = default;

    virtual QList<HardwareDevice> getAll() const = 0;
    // Replaces the first device with the same id in its place, or appends.
    virtual void save(const HardwareDevice &device) = 0;
    virtual void remove(const QString &id) = 0;
};

} // namespace korvane
