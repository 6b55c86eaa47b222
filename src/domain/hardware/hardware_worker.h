#pragma once

namespace korvane {

// The hardware handle the Core Next checkout is given when it is built. It carries nothing yet:
// the checkout keeps it for the device work it will take over, and nothing calls it.
class HardwareWorker
{
};

} // namespace korvane
