/*
 * Each edit starts a new single-shot timer and stores its handle over the earlier one, so only the
 * last text stays waiting.
 */
#include "presentation/widgets/search_pause.h"

namespace korvane {

SearchPause::SearchPause(QObject *owner,
                         TimerSource &timers,
                         int pauseMs,
                         std::function<void(const QString &text)> apply)
    : m_owner(owner)
    , m_timers(timers)
    , m_pauseMs(pauseMs)
    , m_apply(std::move(apply))
{ }

void SearchPause::edited(const QString &text)
{
    // The callback holds copies and never touches this object.
    m_pending = m_timers.startSingleShot(m_pauseMs, [owner = m_owner, apply = m_apply, text] {
        if (owner)
            apply(text);
    });
}

} // namespace korvane
