/*
 * Draws a customer's ledger from a list of prepared blocks. setLedger() takes the months and looks
 * up the item lines, relayout() turns them into blocks with a top and a height, and paintEvent()
 * draws the blocks that meet the exposed area, handing rows to paintRow(). m_items has the same
 * month and row order as m_months, so one pair of indexes reads both. The heights added up in
 * relayout() and the offsets used in paintRow() describe the same geometry twice, so a change to
 * one needs the same change in the other.
 */
#include "presentation/pages/customers/customer_ledger_view.h"

#include "config/theme/app_colors.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace korvane {
namespace {

constexpr int kLedgerHeading = 34;
constexpr int kLedgerGap = 14; // below each month's card
constexpr int kLedgerPad = 14;
constexpr int kLedgerIcon = 40;
// Kept free at the right of each row for the amount and the status; title, time and note get what
// is left between the icon and this column.
constexpr int kLedgerRightColumn = 140;
// Height of one item line and of the "Detaylar:" line above them, used both to measure and to
// paint.
constexpr int kLedgerItemLine = 18;
constexpr int kLedgerRadius = 14;

QFont ledgerTitleFont()
{
    return KitText::font(AppTextStyle::titleSmall, 600);
}
QFont ledgerSmallFont()
{
    return KitText::font(AppTextStyle::bodySmall);
}
QFont ledgerNoteFont()
{
    QFont font = KitText::font(AppTextStyle::bodySmall);
    font.setItalic(true);
    return font;
}
QFont ledgerHeadingFont()
{
    return KitText::font(AppTextStyle::labelMedium, 700, 0.8);
}

// Each tone's text colour and the tint behind it.
std::pair<QColor, QColor> ledgerToneColors(LedgerTone tone)
{
    switch (tone) {
    case LedgerTone::neutral:
        return { AppColors::ink, QColor(0xEE, 0xF1, 0xEF) };
    case LedgerTone::red:
        return { AppColors::error, QColor(0xFE, 0xEC, 0xEC) };
    case LedgerTone::amber:
        return { QColor(0xD9, 0x77, 0x06), QColor(0xFF, 0xF4, 0xE0) };
    case LedgerTone::gold:
        return { AppColors::onSecondaryContainer, AppColors::secondaryContainer };
    case LedgerTone::green:
        return { AppColors::primary, AppColors::primaryContainer };
    case LedgerTone::grey:
        // Grey shares the return below the switch, which also covers a value outside the
        // enumerators.
        break;
    }
    return { AppColors::muted, QColor(0xF1, 0xF3, 0xF2) };
}

QRect ledgerNoteBox(int left, int width)
{
    // The lower limit of 40 keeps the wrapping width positive when the widget is very narrow: at a
    // width of 200 the text column is 200 - 66 - 140 - 14 = -20. The height is 0 because only the
    // width should limit the measured text.
    return QRect(left, 0, std::max(40, width), 0);
}

} // namespace

CustomerLedgerView::CustomerLedgerView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("customerLedger"));
    // The height is set from the content by relayout(), so a parent layout may stretch only the
    // width.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Replaces the whole ledger. The lookup runs once per row here, so painting never calls it;
// without a lookup each row gets an empty list, which keeps m_items aligned with m_months.
void CustomerLedgerView::setLedger(QList<LedgerMonth> months, const ItemLookup &items)
{
    m_months = std::move(months);
    m_items.clear();
    for (const auto &month : std::as_const(m_months)) {
        QList<QList<Json>> lines;
        lines.reserve(month.rows.size());
        for (const auto &row : month.rows)
            lines.append(items ? items(row.entry) : QList<Json>());
        m_items.append(std::move(lines));
    }
    // The width is usually unchanged when new rows arrive, so the remembered one is dropped to get
    // past the early return in relayout().
    m_laidOutWidth = -1;
    relayout();
    // Needed even after the layout, since new rows can add up to the old height and then no resize
    // brings a repaint.
    update();
}

const QList<Json> &CustomerLedgerView::itemsOf(int month, int row) const
{
    // Both indexes must be in range, counted as in months(); at() does not tolerate others.
    return m_items.at(month).at(row);
}

QColor CustomerLedgerView::foreground(LedgerTone tone)
{
    return ledgerToneColors(tone).first;
}

QColor CustomerLedgerView::background(LedgerTone tone)
{
    return ledgerToneColors(tone).second;
}

QSize CustomerLedgerView::sizeHint() const
{
    return { 320, m_height };
}

void CustomerLedgerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void CustomerLedgerView::relayout()
{
    if (m_laidOutWidth == width())
        return;
    // Stored before the height is set below: setFixedHeight() can bring another resizeEvent(),
    // which then finds the same width and returns at once.
    m_laidOutWidth = width();
    m_blocks.clear();
    const QFontMetrics note(ledgerNoteFont());
    const int textLeft = kLedgerPad + kLedgerIcon + 12;
    const int textWidth = width() - textLeft - kLedgerRightColumn - kLedgerPad;
    const int twoLines = 2 * note.lineSpacing();
    int y = 0;
    for (int m = 0; m < m_months.size(); ++m) {
        // A month without rows still gets its heading and the gap, 34 + 14 = 48 pixels.
        m_blocks.push_back({ .month = m, .row = -1, .top = y, .height = kLedgerHeading });
        y += kLedgerHeading;
        const auto &rows = m_months[m].rows;
        for (int r = 0; r < rows.size(); ++r) {
            Block block { .month = m, .row = r, .top = y };
            // The 20 and 18 are the heights of the title and time lines in paintRow(), whose next
            // part starts at top + 38.
            int height = kLedgerPad + 20 + 18; // title and time
            if (!rows[r].note.isEmpty()) {
                const QRect box = note.boundingRect(ledgerNoteBox(0, textWidth - 16),
                                                    Qt::TextWordWrap,
                                                    QStringLiteral("Not: ") + rows[r].note);
                // A note shows at most two lines, the rest being cut off by its box. The 10 is the
                // 5 pixels paintRow() leaves above and below the text, as the 16 taken from the
                // width is its 8 on each side.
                block.noteHeight = std::min(box.height(), twoLines) + 10;
                height += 6 + block.noteHeight;
            }
            const auto &items = m_items[m][r];
            if (!items.isEmpty())
                height += 8 + 10 + kLedgerItemLine * (static_cast<int>(items.size()) + 1);
            // A row is never lower than its icon with padding. With neither note nor items the
            // texts give 14 + 38 + 14 = 66, so 68 is used; with two items they give 52 + 8 + 10 +
            // 18 * 3 + 14 = 138.
            height = std::max(height + kLedgerPad, kLedgerIcon + 2 * kLedgerPad);
            block.height = height;
            // A month's only row is both first and last, so its card is rounded on all sides.
            block.firstInCard = r == 0;
            block.lastInCard = r == rows.size() - 1;
            m_blocks.push_back(block);
            y += height;
        }
        y += kLedgerGap;
    }
    m_height = y;
    if (height() != m_height)
        setFixedHeight(m_height);
}

void CustomerLedgerView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect exposed = event->rect();
    // Blocks are in order of their tops, so the first one in view is found by halving.
    auto it = std::lower_bound(m_blocks.begin(),
                               m_blocks.end(),
                               exposed.top(),
                               [](const Block &b, int top) { return b.top + b.height < top; });
    // Stops at the first block that starts below the exposed area. With an exposed top of 100, a
    // row from 34 to 102 is still painted, because the search skips only blocks that end above it.
    for (; it != m_blocks.end() && it->top <= exposed.bottom(); ++it) {
        if (it->row < 0) {
            painter.setFont(ledgerHeadingFont());
            painter.setPen(AppColors::muted);
            // Ends 6 pixels above the block's bottom, which leaves a space between the heading and
            // its card.
            painter.drawText(QRect(4, it->top, width() - 8, it->height - 6),
                             Qt::AlignLeft | Qt::AlignBottom,
                             m_months[it->month].heading);
            continue;
        }
        paintRow(painter, *it);
    }
}

void CustomerLedgerView::paintRow(QPainter &painter, const Block &block) const
{
    const LedgerRow &row = m_months[block.month].rows[block.row];
    const QRect area(0, block.top, width(), block.height);

    // The card: rounded at its first and last row, a divider between rows.
    QPainterPath card;
    const int topRadius = block.firstInCard ? kLedgerRadius : 0;
    const int bottomRadius = block.lastInCard ? kLedgerRadius : 0;
    // The path rounds all four corners with one radius; the rectangles added next cover the upper
    // or lower half again where the card continues, making those corners square.
    card.addRoundedRect(area.adjusted(0, 0, -1, 0),
                        std::max(topRadius, bottomRadius),
                        std::max(topRadius, bottomRadius));
    if (!block.firstInCard)
        card.addRect(area.adjusted(0, 0, -1, -area.height() / 2));
    if (!block.lastInCard)
        card.addRect(area.adjusted(0, area.height() / 2, -1, 0));
    // The shapes overlap, and the default odd-even rule would leave holes where they do. It has to
    // be set before simplified(), which merges the shapes by this rule.
    card.setFillRule(Qt::WindingFill);
    painter.fillPath(card.simplified(), AppColors::surface);
    painter.setPen(AppColors::border);
    if (!block.firstInCard)
        painter.drawLine(
                area.left() + kLedgerPad, area.top(), area.right() - kLedgerPad, area.top());

    const int top = area.top() + kLedgerPad;
    const QRect iconBox(kLedgerPad, top, kLedgerIcon, kLedgerIcon);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background(row.style.tone));
    painter.drawRoundedRect(iconBox, 10, 10);
    // Half of the 22 pixel icon is taken off the centre of its box. The painter's device gives the
    // pixel ratio, so the icon is drawn for the screen it appears on.
    painter.drawPixmap(iconBox.center() - QPoint(11, 11),
                       KitIcon::pixmap(row.style.icon,
                                       foreground(row.style.tone),
                                       22,
                                       painter.device()->devicePixelRatioF()));

    const int textLeft = iconBox.right() + 12;
    const int rightLeft = width() - kLedgerPad - kLedgerRightColumn;
    const int textWidth = rightLeft - textLeft;
    painter.setFont(ledgerTitleFont());
    painter.setPen(AppColors::ink);
    painter.drawText(QRect(textLeft, top, textWidth, 20),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(painter.font()).elidedText(row.title, Qt::ElideRight, textWidth));
    painter.setFont(ledgerSmallFont());
    painter.setPen(AppColors::muted);
    painter.drawText(QRect(textLeft, top + 20, textWidth, 18),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     row.timeText);

    painter.setFont(ledgerTitleFont());
    painter.setPen(foreground(row.amountTone));
    painter.drawText(QRect(rightLeft, top, kLedgerRightColumn, 20),
                     Qt::AlignRight | Qt::AlignVCenter,
                     row.amountText);
    if (!row.statusText.isEmpty()) {
        QColor status = foreground(row.statusTone);
        if (row.statusFaded)
            status = AppColors::withOpacity(status, 0.8);
        painter.setFont(KitText::font(AppTextStyle::labelSmall, 600));
        painter.setPen(status);
        painter.drawText(QRect(rightLeft, top + 20, kLedgerRightColumn, 18),
                         Qt::AlignRight | Qt::AlignVCenter,
                         row.statusText);
    }

    // Below the time line; y moves down past the note, if there is one, so the item box follows
    // either.
    int y = top + 38;
    if (!row.note.isEmpty()) {
        y += 6;
        const QRect box(textLeft, y, textWidth, block.noteHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xF7, 0xF8, 0xF7));
        painter.drawRoundedRect(box, 6, 6);
        painter.setFont(ledgerNoteFont());
        painter.setPen(AppColors::muted);
        painter.drawText(box.adjusted(8, 5, -8, -5),
                         Qt::TextWordWrap | Qt::AlignLeft,
                         QStringLiteral("Not: ") + row.note);
        y += block.noteHeight;
    }

    const auto &items = m_items[block.month][block.row];
    if (!items.isEmpty()) {
        y += 8;
        const int boxRight = width() - kLedgerPad;
        // Unlike the note, the item box runs under the amount column up to the right padding,
        // giving names and quantities more room.
        const QRect box(textLeft,
                        y,
                        boxRight - textLeft,
                        10 + kLedgerItemLine * (static_cast<int>(items.size()) + 1));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xF7, 0xF8, 0xF7));
        painter.drawRoundedRect(box, 8, 8);
        painter.setFont(KitText::font(AppTextStyle::labelSmall, 700));
        painter.setPen(AppColors::muted);
        int line = y + 5;
        painter.drawText(QRect(box.left() + 8, line, box.width() - 16, kLedgerItemLine),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Detaylar:"));
        painter.setFont(ledgerSmallFont());
        for (const Json &item : items) {
            // Advances before drawing, since the first line of the box holds "Detaylar:".
            line += kLedgerItemLine;
            const QRect lineBox(box.left() + 8, line, box.width() - 16, kLedgerItemLine);
            painter.setPen(AppColors::ink);
            painter.drawText(
                    lineBox, Qt::AlignLeft | Qt::AlignVCenter, CustomerLedgerModel::itemName(item));
            painter.setPen(AppColors::muted);
            painter.drawText(lineBox,
                             Qt::AlignRight | Qt::AlignVCenter,
                             CustomerLedgerModel::itemQuantityText(item));
        }
    }
}

} // namespace korvane
