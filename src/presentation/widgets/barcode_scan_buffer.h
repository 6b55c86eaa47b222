#pragma once

#include <QString>

class QKeyEvent;

namespace korvane {

// Tells a keyboard-wedge scanner from a person typing. A scanner types the code as a burst of
// keys a few milliseconds apart and ends it with Enter; a gap of more than 80 ms since the
// previous key starts a new burst. Enter after more than two buffered characters is a scan (and
// the Enter is meant to be consumed); with fewer, or when Enter itself comes after a gap, it is
// ordinary typing and passes on. Times are the caller's, in milliseconds, so tests drive it with
// a fake clock.
class BarcodeScanBuffer
{
public:
    static constexpr qint64 kMaxGapMs = 80;
    static constexpr int kMinScanLength = 3;

    enum class Outcome {
        // Not part of a code (a key with neither a single character nor a code label).
        Ignored,
        Buffered,
        // Enter ended a burst: scannedText() holds the code, the Enter should be consumed.
        Scanned,
        // Enter that ends no code: the buffer is emptied and the key passes on.
        PassedEnter,
    };

    Outcome keyPressed(const QKeyEvent &event, qint64 nowMs);

    // The code of the last Scanned outcome.
    QString scannedText() const { return m_scanned; }
    QString buffered() const { return m_buffer; }
    void clear();

private:
    QString m_buffer;
    QString m_scanned;
    qint64 m_lastKeyMs = -1;
};

} // namespace korvane
