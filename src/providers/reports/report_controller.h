#pragma once

#include "domain/models/report_models.h"
#include "domain/services/report_service.h"
#include "platform/async/completer.h"
#include "platform/container/async_notifier.h"
#include "platform/container/container.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace korvane {

// The reports screen's period and its exports. The screen's figures come from the per-period
// providers; this holder's state only says that the full report of the period was read.
class ReportController : public AsyncNotifier<FullReportData>
{
public:
    explicit ReportController(Ref ref);

    // Takes the service (watched) and loads the full report of the current period.
    void build();

    // Waits for the running load, then loads `range`; a failure becomes the error state. When
    // the running load failed, ends with that failure and keeps the previous period.
    QCoro::Task<> setRange(DateRange range);
    const DateRange &range() const { return m_range; }

    // Writes the export named by `type` for `range` and shares it; returns the file's path, or
    // nothing for an unknown type (nothing is written). Every failure reaches the caller.
    QCoro::Task<QString> exportReport(DateRange range, QString type);

private:
    // Loads `range` as the newest load; `done` learns whether it ended with data.
    QCoro::Task<> loadRange(DateRange range, Completer<bool> done);

    Ref m_ref;
    DateRange m_range = DateRange::thisMonth();
    std::shared_ptr<ReportService> m_service;
    Completer<bool> m_pending;
};

} // namespace korvane
