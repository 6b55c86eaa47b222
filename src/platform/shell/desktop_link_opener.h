#pragma once

#include "platform/shell/link_opener.h"

namespace korvane {

// QDesktopServices behind LinkOpener. Links often come from outside (a statement link from the
// cloud, a phone number from a customer row), and the system shell runs programs for some kinds
// of address, so only web, mail, phone and text-message links are passed on; local files go
// through openFile(), whose path the caller chose.
class DesktopLinkOpener final : public LinkOpener
{
public:
    bool canOpen(const QUrl &url) const override;
    bool openUrl(const QUrl &url) override;
    bool openFile(const QString &path) override;
};

} // namespace korvane
