#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace korvane::modem_sim {

// One SMS-SUBMIT as the network would read it.
struct SubmitRead
{
    QString to;
    QString text;
    QString encoding; // "gsm7" or "ucs2"
    bool statusReportRequested = false;
    // Of a concatenated part; total 1 for a whole message.
    int reference = 0;
    int total = 1;
    int sequence = 1;
    int tpduLength = 0;
};

// Reads the hex PDU (service-centre field first); the reason it cannot, in `error`.
std::optional<SubmitRead> readSubmit(const QByteArray &hex, QString *error);

} // namespace korvane::modem_sim
