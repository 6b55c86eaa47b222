#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

#include <memory>

class QPainter;
class QTextLayout;

namespace korvane {

// One line of text shaped once and drawn many times where QPainter::drawText(rect, flags, text)
// puts it, pixel for pixel: a delegate that paints the same words on every repaint keeps one
// of these per text instead of shaping them again. Made for the painter's font (font() after
// setFont, which carries the device's resolution) and a left-to-right painter; a text that
// breaks into more than one line, or a painter drawing right to left, is handed to drawText.
class LaidOutText
{
public:
    LaidOutText() = default;
    LaidOutText(const QString &text, const QFont &font);

    const QString &text() const { return m_text; }
    const QFont &font() const { return m_font; }
    bool isEmpty() const { return m_text.isEmpty(); }

    // The painter's font must be font(); only the horizontal and vertical alignment of `flags`
    // are read, as drawText reads them for one unwrapped line.
    void draw(QPainter *painter, const QRectF &rect, int flags) const;

private:
    QString m_text;
    QFont m_font;
    std::shared_ptr<const QTextLayout> m_layout; // null when drawText draws it
    qreal m_width = 0;
    qreal m_height = 0;
};

} // namespace korvane
