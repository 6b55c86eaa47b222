#pragma once

#include "domain/hardware/payment_terminal_adapter.h"

#include <QByteArray>

#include <optional>

namespace korvane::pax_frame {

inline constexpr char kStx = 0x02;
inline constexpr char kEtx = 0x03;

// STX, the payload, ETX and the exclusive-or of the payload and ETX.
QByteArray frame(const QByteArray &payload);
char lrc(const QByteArray &payload);

// Reads sale replies out of the bytes a terminal sends. Bytes before an STX are noise. A frame
// whose payload is not a readable reply is dropped and reading goes on behind it, so an approval
// that follows a garbled frame is not lost. The byte after ETX (the terminal's LRC) is skipped
// unchecked.
class ReplyReader
{
public:
    explicit ReplyReader(QString requestTransactionId)
        : m_requestTransactionId(std::move(requestTransactionId))
    { }

    // The first readable reply among the bytes received so far, once it is complete.
    std::optional<TerminalPaymentResult> append(const QByteArray &chunk);

private:
    QString m_requestTransactionId;
    QByteArray m_buffer;
    bool m_lrcPending = false;
};

} // namespace korvane::pax_frame
