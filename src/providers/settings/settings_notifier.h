#pragma once

#include "domain/models/settings.h"
#include "platform/container/container.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace korvane {

// Holds the shop's settings record for the screens. A save that changes the business identity
// marks the company profile as changed, mirrors it into the business profile row and pushes it
// to the cloud; at creation the cloud's company record is merged in (or a pending local change
// pushed). No call fails towards its caller: failures end in the error state or a console line.
class SettingsNotifier : public StateNotifier<AsyncValue<Settings>>
{
public:
    // Loads at once.
    explicit SettingsNotifier(Ref ref);

    QCoro::Task<> updateSettings(Settings next);
    // Stores the receipt flag alone: loading at once, then the reloaded row. False when the
    // write failed; the state then holds the stored row again (the error only when that read
    // fails too).
    QCoro::Task<bool> setPrintReceipt(bool printReceipt);
    // Counts one sent SMS in the current month; nothing while loading, the held error rethrown
    // in the error state.
    QCoro::Task<> incrementSmsCounter();
    // True when the cloud accepted the identity of `settings`.
    QCoro::Task<bool> pushCompanyToServer(Settings settings);
    // What the cloud said when it refused the identity the last save sent (an answer, not an
    // unreachable service, which the sync cycle retries); none when it took it or was not asked.
    const std::optional<QString> &companyRefusal() const { return m_companyRefusal; }
    QCoro::Task<> syncCompanyFromServer();

    // The logo in a form another workstation can use: a web or data address as it is, a local
    // file as a data address; none for none, blanks or a missing or empty file.
    static std::optional<QString> encodePortableLogo(const std::optional<QString> &logo);

    // Whether any of the identity fields the cloud's company record holds differs.
    static bool identityChanged(const Settings &a, const Settings &b);

private:
    struct CompanyPush
    {
        bool accepted = false;
        std::optional<QString> refusal;
    };
    QCoro::Task<CompanyPush> pushCompany(Settings settings);
    QCoro::Task<> load();
    void mirrorBusinessProfile(const Settings &s);

    Ref m_ref;
    std::optional<QString> m_companyRefusal;
};

} // namespace korvane
