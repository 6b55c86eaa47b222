#include "presentation/widgets/laid_out_text.h"

#include <QPainter>
#include <QTextLayout>

namespace korvane {

namespace {

// drawText lays out an unwrapped text in a line this wide.
constexpr qreal kUnwrappedLineWidth = 0x01000000;

} // namespace

LaidOutText::LaidOutText(const QString &text, const QFont &font)
    : m_text(text)
    , m_font(font)
{
    if (text.isEmpty() || text.contains(u'\n') || text.contains(QChar::LineSeparator))
        return;
    auto layout = std::make_shared<QTextLayout>(text, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout->setTextOption(option);
    // The shaped glyphs are what is kept; without the cache the layout drops them.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (!line.isValid()) {
        layout->endLayout();
        return;
    }
    line.setLineWidth(kUnwrappedLineWidth);
    line.setPosition(QPointF(0, 0));
    const bool oneLine = !layout->createLine().isValid();
    layout->endLayout();
    if (!oneLine)
        return;
    m_width = line.naturalTextWidth();
    // The line's own height, unrounded, as drawText centres by.
    m_height = line.ascent() + line.descent();
    m_layout = std::move(layout);
}

void LaidOutText::draw(QPainter *painter, const QRectF &rect, int flags) const
{
    if (m_text.isEmpty())
        return;
    if (!m_layout || painter->layoutDirection() != Qt::LeftToRight) {
        painter->drawText(rect, flags, m_text);
        return;
    }
    qreal yoff = 0;
    if (flags & Qt::AlignBottom)
        yoff = rect.height() - m_height;
    else if (flags & Qt::AlignVCenter)
        yoff = (rect.height() - m_height) / 2;
    qreal boundsX = 0;
    if (flags & Qt::AlignRight)
        boundsX = rect.width() - m_width;
    else if (flags & Qt::AlignHCenter)
        boundsX = (rect.width() - m_width) / 2;
    const QTextLine line = m_layout->lineAt(0);
    const qreal advance = line.horizontalAdvance();
    qreal xoff = 0;
    if (flags & Qt::AlignRight)
        xoff = rect.width() - advance;
    else if (flags & Qt::AlignHCenter)
        xoff = (rect.width() - advance) / 2;
    // What does not fit is cut at the rectangle, as drawText cuts it.
    const bool clip = !(flags & Qt::TextDontClip)
            && !rect.contains(QRectF(rect.x() + boundsX, rect.y() + yoff, m_width, m_height));
    if (clip) {
        painter->save();
        painter->setClipRect(rect, Qt::IntersectClip);
    }
    line.draw(painter, QPointF(rect.x() + xoff, rect.y() + yoff));
    if (clip)
        painter->restore();
}

} // namespace korvane
