#pragma once

#include "platform/container/state_notifier.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <optional>

namespace korvane {

class Container;
class TimerSource;

// Label mode of the products tab: which products are ticked for shelf labels, in the order they
// were ticked, and whether a select-all or a queueing walk is running.
struct ShelfLabelSelection
{
    bool labelMode = false;
    QStringList order;
    QSet<QString> ids;
    bool selectingAll = false;
    bool queueing = false;

    bool contains(const QString &id) const { return ids.contains(id); }
    bool operator==(const ShelfLabelSelection &) const = default;
};

// The state holder behind the products tab's label mode. It ticks products, ticks or unticks the
// whole current filter, and queues a label for every ticked product that still matches the search
// and category, walking the catalogue in chunks. It knows no screen: what the user should be
// told comes back as a notice.
class ShelfLabelController : public StateNotifier<ShelfLabelSelection>
{
public:
    static constexpr int kLabelChunk = 500;
    static constexpr int kSettingsWaitMs = 3000;

    struct Notice
    {
        QString text;
        bool isError = false;
        bool operator==(const Notice &) const = default;
    };

    // Reads the container's catalogue, filters, settings and label queue at every call. The wait
    // for the settings record runs on `timers` (the event loop's unless given).
    explicit ShelfLabelController(Container &container, TimerSource *timers = nullptr);

    void setLabelMode(bool on);
    void toggle(const QString &productId);
    // Ticks every product of the current search and category, or unticks them all when they
    // are all ticked already.
    QCoro::Task<std::optional<Notice>> toggleAllMatching();
    // Queues the labels; a walk that queued something ends label mode.
    QCoro::Task<Notice> queueLabels();

private:
    QCoro::Task<bool> settingsReady();

    QPointer<Container> m_container;
    TimerSource *m_timers;
};

} // namespace korvane
