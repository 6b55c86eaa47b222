#pragma once

namespace korvane {

class Container;

// The one list of what the shell reads as soon as the start-up checks have passed, so that the
// long-lived services run and the main lists load before any screen asks for them. A part that
// cannot be built is logged and skipped; the rest still start. Services that do not exist yet
// join the list here when they land.
void warmUpBackgroundServices(Container &container);

} // namespace korvane
