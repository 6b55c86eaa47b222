#include "presentation/widgets/barcode_scan_buffer.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace korvane {

namespace {

bool isCodeLabel(const QString &label)
{
    if (label.size() != 1)
        return false;
    const QChar c = label.front();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || c == u'-';
}

} // namespace

BarcodeScanBuffer::Outcome BarcodeScanBuffer::keyPressed(const QKeyEvent &event, qint64 nowMs)
{
    const bool gap = m_lastKeyMs < 0 || nowMs < m_lastKeyMs || nowMs - m_lastKeyMs > kMaxGapMs;
    m_lastKeyMs = nowMs;

    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) {
        const QString code = m_buffer;
        m_buffer.clear();
        // An Enter typed by hand long after a quick run of keys ends no scan.
        if (gap || code.size() < kMinScanLength)
            return Outcome::PassedEnter;
        m_scanned = code;
        return Outcome::Scanned;
    }

    if (gap)
        m_buffer.clear();
    const QString text = event.text();
    if (text.size() == 1) {
        m_buffer += text;
        return Outcome::Buffered;
    }
    if (text.isEmpty()) {
        const QString label = QKeySequence(event.key()).toString();
        if (isCodeLabel(label)) {
            m_buffer += label;
            return Outcome::Buffered;
        }
    }
    return Outcome::Ignored;
}

void BarcodeScanBuffer::clear()
{
    m_buffer.clear();
    m_lastKeyMs = -1;
}

} // namespace korvane
