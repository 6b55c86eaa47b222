#pragma once

#include "platform/async/timer_source.h"

#include <QCoro/QCoroTask>

class QTcpSocket;

namespace korvane {

// Ends a connection the program only writes to, such as a raw printer port, and says how the
// peer took it. A raw printer confirms no byte, but the end tells a finished job from a dropped
// one: a printer that read everything answers our end of stream with its own, and one that
// stopped reading part-way has reset the connection (its system refuses what it never read).
// Qt reports both as "the remote host closed the connection", so the last step is done on the
// connection's own descriptor.
class StreamClose
{
public:
    enum class Outcome {
        // The peer ended its side after ours: it took everything it was sent.
        Closed,
        // The peer reset the connection, or had ended it before we did: part may be lost.
        Dropped,
        // No answer within the wait: all a printer that keeps its connections open can say.
        Unanswered,
    };

    // Takes the connection over from `socket`, which is left unconnected, ends our side and
    // waits up to `ms` for the peer's answer. Call once every byte has been written. Never throws.
    static QCoro::Task<Outcome> finish(QTcpSocket *socket, TimerSource &timers, int ms);
};

} // namespace korvane
