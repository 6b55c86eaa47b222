/*
 * Lays out and paints the widgets of a device editor: a box that flips its children between side
 * by side and stacked, a three-step progress strip, a selectable card and a button bar. The box
 * and the bar share one cycle: the constructor takes over the child widgets and makes a first
 * arrangement, then a resize works out the arrangement for the new width and rebuilds when it
 * differs from the current one. A rebuild first drops the old layout. The strip and the card hold
 * no layout and paint from state fixed at construction.
 */
#include "presentation/pages/hardware/device_editor_layouts.h"

#include "config/theme/app_colors.h"
#include "config/theme/app_typography.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace korvane {

namespace {

// Marks the current and the passed steps in EditorProgress; SelectionCard gets its accent from the
// caller instead.
const QColor kLayoutsGreen { 0x11, 0x87, 0x5D };

// Takes `widget`'s layout away, leaving its children in place for the next one.
void layoutsDropLayout(QWidget *widget)
{
    // Qt refuses to install a second layout on a widget that still has one, so the old one must be
    // gone before an arrange method creates the next.
    if (QLayout *old = widget->layout()) {
        // A layout item only refers to its widget, so deleting it leaves the widget alive under
        // its parent. A nested row, as EditorActionBar builds, is an item here too and goes in the
        // same way, without its buttons.
        while (QLayoutItem *item = old->takeAt(0))
            delete item;
        delete old;
    }
}

} // namespace

// Becomes the parent of the children, so they die with the box. The list must hold no null
// pointer, and no child may be deleted elsewhere while the box can still rearrange, since
// m_children keeps plain pointers. The box starts narrow whatever its width and turns wide on a
// resize that reaches the breakpoint.
ReflowBox::ReflowBox(Kind kind, int breakpoint, QList<QWidget *> children, QList<int> factors, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_breakpoint(breakpoint)
    , m_children(std::move(children))
    , m_factors(std::move(factors))
{
    for (QWidget *child : m_children)
        child->setParent(this);
    arrange(false);
}

void ReflowBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A width equal to the breakpoint already counts as wide.
    const bool wide = event->size().width() >= m_breakpoint;
    if (wide != m_wide || !m_arranged)
        arrange(wide);
}

// Builds a new layout over the same widgets in list order, so state such as typed text survives
// the switch.
void ReflowBox::arrange(bool wide)
{
    m_wide = wide;
    m_arranged = true;
    layoutsDropLayout(this);
    if (m_kind == Kind::fieldRow) {
        if (wide) {
            auto *row = new QHBoxLayout(this);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(10);
            // A child without a factor gets 1: factors {2} with three children share the row
            // 2:1:1. Top alignment keeps fields of unequal height level at their upper edge.
            for (int i = 0; i < m_children.size(); ++i)
                row->addWidget(m_children.at(i), i < m_factors.size() ? m_factors.at(i) : 1, Qt::AlignTop);
        } else {
            auto *column = new QVBoxLayout(this);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(12);
            for (QWidget *child : m_children)
                column->addWidget(child);
        }
        return;
    }
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(wide ? 12 : 10);
    const int columns = wide ? 2 : 1;
    // Fills row by row: with two columns, child 3 lands in row 3 / 2 = 1, column 3 % 2 = 1. With
    // one column the remainder is 0 and the row equals the index.
    for (int i = 0; i < m_children.size(); ++i)
        grid->addWidget(m_children.at(i), i / columns, i % columns);
    // Equal stretch shares the width evenly between the columns as far as their minimum widths
    // allow.
    if (wide) {
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
    }
}

// `step` counts from 0 and must stay within 0 to 2: stepText, called here for the accessible name,
// indexes the three labels with it.
EditorProgress::EditorProgress(int step, QWidget *parent)
    : QWidget(parent)
    , m_step(step)
{
    setObjectName(QStringLiteral("editor-progress"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(stepText());
}

QStringList EditorProgress::labels()
{
    return { QStringLiteral("Cihaz türü"), QStringLiteral("Bağlantı yöntemi"),
             QStringLiteral("Bağlantı bilgileri ve doğrulama") };
}

QString EditorProgress::stepText() const
{
    // Step 1 reads "2/3 · Bağlantı yöntemi".
    return QString::number(m_step + 1) + QStringLiteral("/3 · ") + labels().at(m_step);
}

int EditorProgress::heightForWidth(int width) const
{
    // The narrow form needs the extra height because its caption only ends at 40 + 24 = 64.
    return width >= kBoxesFromWidth ? 64 : 68;
}

QSize EditorProgress::sizeHint() const
{
    // Uses the present width, so the hinted height fits the form that is showing now.
    return { 400, heightForWidth(width()) };
}

void EditorProgress::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Changing the height can cause another resize, but the height depends on the width alone, so
    // the second pass sets the same value and it settles.
    setFixedHeight(heightForWidth(event->size().width()));
}

void EditorProgress::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QStringList names = labels();
    const QString icons[] = { QStringLiteral("category"), QStringLiteral("cable"), QStringLiteral("tune") };
    const qreal dpr = devicePixelRatioF();
    if (showsBoxes()) {
        const qreal gap = 8;
        // Two gaps of 8 come off first: at width 560 each box slot is (560 - 16) / 3, about 181.3.
        const qreal w = (width() - 2 * gap) / 3.0;
        for (int i = 0; i < 3; ++i) {
            // The half-pixel inset centres a 1-wide pen on a pixel row, which keeps the border
            // sharp and inside the widget.
            const QRectF box(i * (w + gap) + 0.5, 0.5, w - 1, height() - 1.0);
            const bool current = i == m_step;
            const bool passed = i < m_step;
            p.setPen(QPen(current ? kLayoutsGreen : AppColors::border, current ? 1.5 : 1));
            p.setBrush(current ? AppColors::withOpacity(kLayoutsGreen, 0.08) : QColor(Qt::white));
            p.drawRoundedRect(box, 12, 12);
            const QColor tone = current || passed ? kLayoutsGreen : AppColors::hint;
            // A passed step swaps its own icon for the check; subtracting 9 centres the 18-high
            // icon vertically.
            p.drawPixmap(QPointF(box.left() + 12, box.center().y() - 9),
                         KitIcon::pixmap(passed ? QStringLiteral("check") : icons[i], tone, 18, dpr));
            QFont font = KitText::font(AppTextStyle::labelMedium, current ? QFont::Bold : QFont::Medium);
            p.setFont(font);
            p.setPen(current ? AppColors::ink : passed ? AppColors::ink : AppColors::muted);
            // The text starts at 38, which is 12 of padding, 18 of icon and a gap of 8; taking 46
            // off the width leaves 8 free on the right.
            const QRectF text(box.left() + 38, box.top() + 4, box.width() - 46, box.height() - 8);
            p.drawText(text, Qt::AlignVCenter | Qt::TextWordWrap, names.at(i));
        }
        return;
    }
    const qreal y = 18;
    const qreal left = 24;
    const qreal right = width() - 24;
    // Marker centres sit at the two ends and the middle: at width 400 the step is 176 and they
    // fall on 24, 200 and 376.
    const qreal step = (right - left) / 2.0;
    for (int i = 0; i < 2; ++i) {
        // Line i leads from marker i to the next, so it turns green once step i is passed. Cutting
        // 16 at both ends, the radius of the largest marker, keeps lines out of the circles: at
        // width 400 the first runs from 40 to 184.
        p.setPen(QPen(i < m_step ? kLayoutsGreen : AppColors::border, 2));
        p.drawLine(QPointF(left + i * step + 16, y), QPointF(left + (i + 1) * step - 16, y));
    }
    for (int i = 0; i < 3; ++i) {
        const QPointF centre(left + i * step, y);
        const bool current = i == m_step;
        const bool passed = i < m_step;
        const qreal r = current ? 16 : 12;
        p.setPen(current || passed ? Qt::NoPen : QPen(AppColors::border, 1.5));
        p.setBrush(current || passed ? kLayoutsGreen : QColor(Qt::white));
        p.drawEllipse(centre, r, r);
        // Steps still ahead stay empty white circles.
        if (current || passed) {
            const int size = current ? 16 : 13;
            p.drawPixmap(QPointF(centre.x() - size / 2.0, centre.y() - size / 2.0),
                         KitIcon::pixmap(passed ? QStringLiteral("check") : icons[i], Qt::white, size, dpr));
        }
    }
    p.setFont(KitText::font(AppTextStyle::labelMedium, QFont::DemiBold));
    p.setPen(AppColors::ink);
    p.drawText(QRectF(0, 40, width(), 24), Qt::AlignCenter, stepText());
}

// The title is kept as the button's text, which paintEvent reads back, and also forms the object
// name, so cards with equal titles share a name. A click does not alter m_selected; showing
// another choice takes a new card.
SelectionCard::SelectionCard(bool selected, const QString &icon, const QColor &accent, const QString &title,
                             const QString &description, QWidget *parent)
    : QAbstractButton(parent)
    , m_selected(selected)
    , m_icon(icon)
    , m_accent(accent)
    , m_description(description)
{
    setText(title);
    setObjectName(QStringLiteral("choice:") + title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title);
}

QSize SelectionCard::sizeHint() const
{
    return { 260, 72 };
}

QSize SelectionCard::minimumSizeHint() const
{
    return { 160, 72 };
}

void SelectionCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal bw = m_selected ? 1.8 : 1.0;
    // A pen straddles its path, so moving in by half its width keeps the whole border visible: 0.9
    // per side when selected.
    const QRectF r = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    p.setPen(QPen(m_selected ? m_accent : AppColors::border, bw));
    p.setBrush(m_selected ? AppColors::withOpacity(m_accent, 0.05) : QColor(Qt::white));
    p.drawRoundedRect(r, 14, 14);
    const QRectF square(14, (height() - 40) / 2.0, 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::withOpacity(m_accent, 0.12));
    p.drawRoundedRect(square, 10, 10);
    p.drawPixmap(QPointF(square.left() + 10, square.top() + 10),
                 KitIcon::pixmap(m_icon, m_accent, 20, devicePixelRatioF()));
    const qreal textLeft = square.right() + 12;
    // The text starts at 14 + 40 + 12 = 66. The 46 kept free on the right covers the check circle,
    // which reaches 24 + 10 = 34 in, plus a gap of 12. A 260-wide card leaves 148 for text.
    const qreal textWidth = width() - textLeft - 46;
    QFont title = KitText::font(AppTextStyle::labelLarge, QFont::Bold);
    p.setFont(title);
    p.setPen(m_selected ? m_accent : AppColors::ink);
    const QFontMetrics tm(title);
    // The title ends 1 above the middle and the description starts 2 below it; both are cut with
    // an ellipsis and never wrap, as the card's height is fixed.
    p.drawText(QRectF(textLeft, height() / 2.0 - tm.height() - 1, textWidth, tm.height()), Qt::AlignLeft,
               tm.elidedText(text(), Qt::ElideRight, int(textWidth)));
    QFont body = KitText::font(AppTextStyle::bodySmall);
    p.setFont(body);
    p.setPen(AppColors::muted);
    const QFontMetrics bm(body);
    p.drawText(QRectF(textLeft, height() / 2.0 + 2, textWidth, bm.height()), Qt::AlignLeft,
               bm.elidedText(m_description, Qt::ElideRight, int(textWidth)));
    const QPointF mark(width() - 24, height() / 2.0);
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_accent);
        p.drawEllipse(mark, 10, 10);
        p.drawPixmap(QPointF(mark.x() - 7, mark.y() - 7), KitIcon::pixmap(QStringLiteral("check"), Qt::white, 14,
                                                                          devicePixelRatioF()));
    } else {
        p.setPen(QPen(AppColors::border, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(mark, 10, 10);
    }
}

// Back and test may be null and are then left out. The text scale is fixed here, so later only the
// width can change the arrangement.
EditorActionBar::EditorActionBar(QPushButton *back, QPushButton *test, QPushButton *main, qreal textScale,
                                 QWidget *parent)
    : QWidget(parent)
    , m_back(back)
    , m_test(test)
    , m_main(main)
    , m_textScale(textScale)
{
    setObjectName(QStringLiteral("editor-actions"));
    for (QPushButton *button : { m_back, m_test, m_main })
        if (button)
            button->setParent(this);
    arrange(arrangementFor(width(), m_textScale));
}

EditorActionBar::Arrangement EditorActionBar::arrangementFor(int width, qreal textScale)
{
    // The scale is tested along with the smallest width, so large text forces the column on a wide
    // bar too: 600 wide at scale 1.2 is still a column.
    if (width < 350 || textScale > 1.1)
        return Arrangement::column;
    if (width < 520)
        return Arrangement::twoRows;
    return Arrangement::row;
}

void EditorActionBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const Arrangement next = arrangementFor(event->size().width(), m_textScale);
    if (next != m_arrangement || !m_arranged)
        arrange(next);
}

void EditorActionBar::arrange(Arrangement arrangement)
{
    m_arrangement = arrangement;
    m_arranged = true;
    layoutsDropLayout(this);
    // The outer layout is a column in all three cases; rows are created without a parent and
    // addLayout hands them to it.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    switch (arrangement) {
    case Arrangement::column:
        for (QPushButton *button : { m_back, m_test, m_main })
            if (button)
                column->addWidget(button);
        break;
    case Arrangement::twoRows: {
        if (m_back)
            column->addWidget(m_back, 0, Qt::AlignLeft);
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        // Equal stretch halves the row between test and main; without a test button main fills it.
        if (m_test)
            row->addWidget(m_test, 1);
        row->addWidget(m_main, 1);
        column->addLayout(row);
        break;
    }
    case Arrangement::row: {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        // The leading stretch takes up the spare width and pushes the buttons to the end.
        row->addStretch(1);
        for (QPushButton *button : { m_back, m_test, m_main })
            if (button)
                row->addWidget(button);
        column->addLayout(row);
        break;
    }
    }
}

} // namespace korvane
