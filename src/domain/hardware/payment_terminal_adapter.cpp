#include "domain/hardware/payment_terminal_adapter.h"

namespace korvane {

QString terminalDecisionName(TerminalDecision decision)
{
    switch (decision) {
    case TerminalDecision::approved:
        return QStringLiteral("approved");
    case TerminalDecision::declined:
        return QStringLiteral("declined");
    case TerminalDecision::cancelled:
        return QStringLiteral("cancelled");
    case TerminalDecision::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

TerminalDecision terminalDecisionFromText(const QString &text)
{
    const QString lowered = text.toLower();
    for (TerminalDecision decision :
         { TerminalDecision::approved, TerminalDecision::declined, TerminalDecision::cancelled }) {
        if (lowered == terminalDecisionName(decision))
            return decision;
    }
    return TerminalDecision::unknown;
}

} // namespace korvane
