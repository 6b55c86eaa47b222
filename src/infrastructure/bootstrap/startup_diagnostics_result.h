#pragma once

#include <QString>

namespace korvane {

// What the start-up checks decided: go on, or stay on the splash in its failure form with a
// message, a reference the user can quote and the technical text behind it.
struct StartupDiagnosticsResult
{
    bool passed = true;
    QString message;
    // "ERR-" and six hexadecimal digits, or "ERR-ROLLBACK-INCOMPLETE".
    QString errorReference;
    QString technicalDetails;

    static StartupDiagnosticsResult passing() { return {}; }
    static StartupDiagnosticsResult failed(QString message, QString reference, QString details)
    {
        return { false, std::move(message), std::move(reference), std::move(details) };
    }

    bool operator==(const StartupDiagnosticsResult &) const = default;
};

} // namespace korvane
