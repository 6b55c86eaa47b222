#pragma once

#include "domain/models/audit_event.h"
#include "presentation/widgets/overlay_dialog.h"

namespace korvane {

// Every field of one audit event, its two hashes included, and the old and new values.
class AuditEventDetailDialog : public OverlayDialog
{
    Q_OBJECT
public:
    AuditEventDetailDialog(QWidget *host, const AuditEvent &event);

    // The label and value pairs in screen order.
    static QList<std::pair<QString, QString>> fields(const AuditEvent &event);
};

} // namespace korvane
