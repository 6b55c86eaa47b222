#pragma once

#include "platform/container/container.h"
#include "platform/shell/desktop_link_opener.h"

namespace korvane {

// How screens hand links (WhatsApp chats, statements) to the system; tests install a recorder.
inline const Provider<LinkOpener> linkOpenerProvider {
    "linkOpenerProvider",
    [](Ref &) {
        return std::make_shared<DesktopLinkOpener>();
    }
};

} // namespace korvane
