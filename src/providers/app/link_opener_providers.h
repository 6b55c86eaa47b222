#pragma once

#include "platform/container/container.h"
#include "platform/shell/desktop_link_opener.h"

namespace korvane {

// How screens hand links (WhatsApp chats, statements) to the system; tests install a recorder.
extern const Provider<LinkOpener> linkOpenerProvider;

} // namespace korvane
