#include "domain/hardware/pax_frame.h"

#include "domain/hardware/terminal_messages.h"

namespace korvane::pax_frame {

char lrc(const QByteArray &payload)
{
    char check = kEtx;
    for (char byte : payload)
        check = static_cast<char>(check ^ byte);
    return check;
}

QByteArray frame(const QByteArray &payload)
{
    QByteArray bytes;
    bytes.reserve(payload.size() + 3);
    bytes.append(kStx);
    bytes.append(payload);
    bytes.append(kEtx);
    bytes.append(lrc(payload));
    return bytes;
}

std::optional<TerminalPaymentResult> ReplyReader::append(const QByteArray &chunk)
{
    m_buffer.append(chunk);
    for (;;) {
        // The LRC of a dropped frame could happen to be an STX byte.
        if (m_lrcPending && !m_buffer.isEmpty()) {
            m_buffer.remove(0, 1);
            m_lrcPending = false;
        }
        const qsizetype stx = m_buffer.indexOf(kStx);
        if (stx < 0) {
            m_buffer.clear();
            return std::nullopt;
        }
        const qsizetype etx = m_buffer.indexOf(kEtx, stx + 1);
        if (etx < 0) {
            m_buffer.remove(0, stx);
            return std::nullopt;
        }
        const QByteArray payload = m_buffer.mid(stx + 1, etx - stx - 1);
        m_buffer.remove(0, etx + 1);
        m_lrcPending = true;
        try {
            return terminal_messages::readSaleReply(terminal_messages::parseReplyObject(payload),
                                                    m_requestTransactionId);
        } catch (const TerminalReplyError &) {
            // Not a reply: look behind it.
        }
    }
}

} // namespace korvane::pax_frame
