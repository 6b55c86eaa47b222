#pragma once

#include "domain/models/audit_event.h"
#include "infrastructure/database/gateway/db_executor.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace korvane {

// The hash-chained `audit_events` table, which the legacy file and the Core Next file each hold:
// one set of chain rules over the two row forms.
//
// The chain is ordered by its links, not by its time stamps: a new event follows the chained row
// written last (SQLite's row order), and the check follows the links from the first row. So
// events with equal time stamps, a clock set back, or events given in local time can neither fork
// the chain nor raise a false alarm. The legacy form keeps the time stamp as UTC text; the Core
// Next form keeps epoch milliseconds and the entity id as a text (empty when none). An event is
// turned into what its form can hold before it is hashed, so it reads back exactly as hashed.
//
// `Store` is the file's way in: the legacy gateway or the executor of a Core Next transaction,
// which answer `query`, `rawQuery` and `insert` alike. Writers call `append` inside their file's
// transaction, so two events never take the same predecessor.
class AuditEventTable
{
public:
    enum class Form { legacy, coreNext };

    explicit AuditEventTable(Form form)
        : m_form(form)
    { }

    // The event as the new end of the chain; the hashes passed in are ignored.
    template<class Store>
    AuditEvent append(Store &store, const AuditEvent &event) const;
    // Newest first; the bounds are compared with the stored time stamps.
    template<class Store>
    std::vector<AuditEvent> events(Store &store,
                                   const std::optional<QString> &eventType,
                                   const std::optional<AuditTimestamp> &from,
                                   const std::optional<AuditTimestamp> &to) const;
    // The query is a LIKE pattern between two percent signs; newest first.
    template<class Store>
    std::vector<AuditEvent> search(Store &store, const QString &query) const;
    // Whether the chain is intact. Rows without a record hash written before the chain's first
    // row are outside the chain; one written after it breaks the chain. Rows whose id is in
    // `copied` were brought in from another file and are verified there: here they only anchor
    // the first row of this file's own chain.
    template<class Store>
    bool verify(Store &store, const QSet<QString> &copied = {}) const;
    template<class Store>
    QSet<QString> ids(Store &store) const;

private:
    AuditEvent held(const AuditEvent &event) const;
    Json row(const AuditEvent &event) const;
    Json bound(const AuditTimestamp &time) const;

    Form m_form;
};

} // namespace korvane
