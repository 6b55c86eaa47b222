#pragma once

#include "infrastructure/sync_v4/sync_engine.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace korvane {

class Preferences;

// The first synchronisation of a new installation: one full cycle (which, without a pull
// cursor, downloads the company's whole data set), its progress for the caller, a loud failure
// when anything went wrong, and a per-company record that it is done.
class BootstrapSyncService
{
public:
    static const QString kCompletedKey; // "korvane_v4_bootstrap_completed"
    static const QString kIndexKey; // "korvane_v4_bootstrap_index"
    static const QString kFailedText; // "İlk senkronizasyon tamamlanamadı."

    // A percentage (0 to 100) and a Turkish message.
    using Progress = std::function<void(double percent, const QString &message)>;
    using CycleRunner = std::function<QCoro::Task<SyncCycleOutcome>()>;

    // `companyId` is the signed-in company's; none (or blanks) falls back to the stored user's.
    BootstrapSyncService(Preferences &prefs,
                         CycleRunner runCycle,
                         std::optional<QString> companyId);

    // Throws the cycle's own error, or one carrying the cycle's error texts when it completed
    // with failures; nothing is recorded then.
    QCoro::Task<> runBootstrap(Progress progress);

    // `base` + "_" + the company id, or `base` itself when no company is known.
    QString scopedKey(const QString &base) const;

private:
    Preferences &m_prefs;
    CycleRunner m_runCycle;
    std::optional<QString> m_companyId;
};

} // namespace korvane
