/*
 * Shows one warehouse as a summary card over two tabs, its movement statement and the escrow
 * batches kept in it. Three providers keyed by the warehouse id feed the page: detail and escrows
 * lead to render(), movements to renderMovements(). render() replaces the summary on every change
 * but keeps the tabs, so search texts and scroll positions survive a refresh. The lists are
 * painted by delegates that read straight from their models, and typing in a search field filters
 * what is already loaded. Edits, transfers, dispatches and deletion are left to detached dialogs.
 */
#include "presentation/pages/hazelnut/warehouse_details_page.h"

#include "config/theme/app_colors.h"
#include "domain/services/detached_task.h"
#include "domain/utils/fixed_decimals.h"
#include "presentation/pages/hazelnut/hazelnut_elided_label.h"
#include "presentation/pages/hazelnut/hazelnut_formats.h"
#include "presentation/pages/hazelnut/warehouse_dialogs.h"
#include "presentation/pages/hazelnut/warehouses_tab_view.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/korvane_surface.h"
#include "providers/hazelnut/hazelnut_providers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace korvane {

namespace {

// Green, red, blue and amber come in pairs: the strong tone is for text and icons, its Back
// partner for the disc or badge behind them.
const QColor kDetailGreen { 0x08, 0x6B, 0x48 };
const QColor kDetailGreenBack { 0xE9, 0xF6, 0xEF };
const QColor kDetailRed { 0xDC, 0x26, 0x26 };
const QColor kDetailRedBack { 0xFE, 0xE2, 0xE2 };
const QColor kDetailBlue { 0x19, 0x76, 0xD2 };
const QColor kDetailBlueBack { 0xE3, 0xF0, 0xFB };
const QColor kDetailAmber { 0xB8, 0x87, 0x0E };
const QColor kDetailAmberBack { 0xFE, 0xF7, 0xE6 };
const QColor kDetailNearBlack { 0x19, 0x23, 0x1F };
const QColor kDetailGrey { 0x61, 0x70, 0x69 };

QString detailTime(const QDateTime &at)
{
    return at.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

void detailDrawCard(QPainter *p, const QRect &r)
{
    QPainterPath path;
    // The half pixel inset puts the one pixel border on pixel centres, which keeps it sharp and
    // inside `r`.
    path.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // The surface is filled before the border is stroked; the other way round the fill would cover
    // the inner half of the line.
    p->fillPath(path, AppColors::surface);
    p->setPen(AppColors::border);
    p->drawPath(path);
}

// The parent may be left out when the label goes into a stack or layout right away, which then
// takes it over.
QLabel *detailCentered(const QString &text, const QColor &color, QWidget *parent = nullptr)
{
    QLabel *label = KitText::label(text, AppTextStyle::bodyMedium, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    KitText::setColor(label, color);
    return label;
}

QLineEdit *detailSearchField(const QString &hint, QWidget *parent)
{
    auto *search = new QLineEdit(parent);
    search->setPlaceholderText(hint);
    search->setClearButtonEnabled(true);
    search->addAction(KitIcon::icon(QStringLiteral("search"), AppColors::muted, 18), QLineEdit::LeadingPosition);
    search->setMinimumHeight(40);
    return search;
}

// Set up for rows that are painted cards: nothing can be selected or focused, and the background
// is transparent so that the page shows between the cards. Clicks inside a card need an event
// filter, as in the escrows tab.
QListView *detailList(QWidget *parent)
{
    auto *list = new QListView(parent);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows differ in height, for example 82 pixels for a plain movement and 100 for one with a
    // description, so the view must ask for each row's size.
    list->setUniformItemSizes(false);
    list->viewport()->setAutoFillBackground(false);
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    return list;
}

} // namespace

// ---- statement rows ----

void WarehouseMovementModel::setRows(const WarehouseStatementSearch &statement,
                                     QList<int> positions)
{
    // The rows are positions into the statement, not copies of movements. Statement, flags and
    // positions are replaced together inside one reset: a position from one statement used on
    // another would show the wrong movement or run past the end.
    beginResetModel();
    m_statement = statement.movements();
    m_described = statement.described();
    m_positions = std::move(positions);
    endResetModel();
}

// Maps a visible row to its movement: with positions 4, 7 and 9, row 1 is movement 7 of the
// statement. The pointer goes into the model's own list, so it must not be kept beyond the next
// setRows(). A row outside the list gives null.
const WarehouseHazelnutMovementEntity *WarehouseMovementModel::movementAt(int row) const
{
    if (row < 0 || row >= m_positions.size())
        return nullptr;
    return &m_statement[m_positions[row]];
}

// Answers from flags worked out once per statement, so asking for a row's height does not trim its
// text again. A row outside the list counts as having none.
bool WarehouseMovementModel::described(int row) const
{
    return row >= 0 && row < m_positions.size() && m_described[m_positions[row]];
}

// A flat list: rows exist only under the invalid root index, so a valid parent has no children.
int WarehouseMovementModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_positions.size());
}

// Only the title and the id come through roles. The delegate takes the weights, the balance and
// the date from movementAt() instead.
QVariant WarehouseMovementModel::data(const QModelIndex &index, int role) const
{
    const WarehouseHazelnutMovementEntity *m = index.isValid() ? movementAt(index.row()) : nullptr;
    if (!m)
        return {};
    if (role == Qt::DisplayRole)
        return WarehouseDetailsPage::movementLabel(m->movementType);
    if (role == Qt::UserRole)
        return m->id;
    return {};
}

// The height is a 74 pixel card, 18 more for a description line, and an 8 pixel gap below: 82 or
// 100. paint() subtracts the same 8 and lays its lines out within the same heights, so the numbers
// must change together.
QSize WarehouseMovementDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Asked for every row at each keystroke: read from what the statement worked out once.
    const bool description = m_model && m_model->described(index.row());
    return { option.rect.width(), 74 + (description ? 18 : 0) + 8 };
}

void WarehouseMovementDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    const auto *m = m_model ? m_model->movementAt(index.row()) : nullptr;
    if (!m)
        return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Leaves the gap between two cards at the bottom, and one pixel at the right.
    const QRect card = option.rect.adjusted(0, 0, -1, -8);
    detailDrawCard(p, card);
    const QString &code = m->movementType;
    // The kind is read from parts of the code. TRANSFER_IN is both a transfer and incoming: it
    // gets the blue disc and change icon, but a green amount with a plus sign. SALE_OUT matches
    // neither part and is drawn red with a minus.
    const bool transfer = code.contains(QStringLiteral("TRANSFER"));
    const bool in = code.contains(QStringLiteral("IN"));
    const QColor tone = transfer ? kDetailBlue : (in ? kDetailGreen : kDetailRed);
    const QColor back = transfer ? kDetailBlueBack : (in ? kDetailGreenBack : kDetailRedBack);
    const QRect icon(card.left() + 14, card.top() + 14, 38, 38);
    p->setPen(Qt::NoPen);
    p->setBrush(back);
    p->drawEllipse(icon);
    p->drawPixmap(icon.adjusted(9, 9, -9, -9),
                  KitIcon::pixmap(transfer ? QStringLiteral("change")
                                           : (in ? QStringLiteral("arrow_down") : QStringLiteral("arrow_up")),
                                  tone, 20, p->device()->devicePixelRatioF()));

    const QFont title = KitText::font(AppTextStyle::bodyLarge, QFont::Bold);
    const QFont body = KitText::font(AppTextStyle::bodySmall);
    const QString amount = (in ? QStringLiteral("+") : QStringLiteral("-")) + HazelnutFormats::kgWithUnit(m->quantityKg);
    const QString rendiment = fixedDecimals(m->rendiment, 1) + QStringLiteral(" Randıman");
    const QString balance = QStringLiteral("Bakiye: ") + HazelnutFormats::kgWithUnit(m->balanceKgAfter);
    // The column is as wide as its widest figure, each measured in the font it is drawn with, so
    // none of the three is cut.
    const int figuresWidth = std::max({ QFontMetrics(title).horizontalAdvance(amount),
                                        QFontMetrics(body).horizontalAdvance(balance),
                                        QFontMetrics(body).horizontalAdvance(rendiment) });
    const int left = icon.right() + 12;
    const int right = card.right() - 14;
    // What is left between the icon and the figures, with a gap of 12. In a row 600 pixels wide
    // starting at 0, left is 63 and right is 584, so figures 90 wide leave 419 for the text.
    const int textWidth = right - figuresWidth - 12 - left;
    int y = card.top() + 10;
    p->setFont(title);
    p->setPen(AppColors::ink);
    p->drawText(QRect(left, y, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(title).elidedText(index.data().toString(), Qt::ElideRight, textWidth));
    y += 22;
    p->setFont(body);
    // The same test as the one behind described(). If they differed, the height from sizeHint()
    // would not fit the lines drawn here. The description pushes the date down from 32 to 50
    // pixels below the card's top.
    if (m->description && !m->description->trimmed().isEmpty()) {
        p->setPen(AppColors::ink);
        p->drawText(QRect(left, y, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(body).elidedText(*m->description, Qt::ElideRight, textWidth));
        y += 18;
    }
    p->setPen(AppColors::muted);
    p->drawText(QRect(left, y, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter, detailTime(m->createdAt));

    p->setFont(title);
    // The amount follows the direction alone, so a transfer is green or red here although its icon
    // is blue.
    p->setPen(in ? kDetailGreen : kDetailRed);
    p->drawText(QRect(right - figuresWidth, card.top() + 10, figuresWidth, 22), Qt::AlignRight | Qt::AlignVCenter,
                amount);
    p->setFont(body);
    p->setPen(AppColors::muted);
    p->drawText(QRect(right - figuresWidth, card.top() + 32, figuresWidth, 18), Qt::AlignRight | Qt::AlignVCenter,
                rendiment);
    p->drawText(QRect(right - figuresWidth, card.top() + 50, figuresWidth, 18), Qt::AlignRight | Qt::AlignVCenter,
                balance);
    p->restore();
}

// ---- escrow cards ----

void WarehouseEscrowModel::setBatches(QList<CustomerHazelnutEscrowEntity> batches)
{
    // The whole list is exchanged within a reset, since a search may drop or bring back rows
    // anywhere in it.
    beginResetModel();
    m_rows = std::move(batches);
    endResetModel();
}

int WarehouseEscrowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

// The display role carries the name the delegate paints, the user role the customer id that the
// click handler reads.
QVariant WarehouseEscrowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    if (role == Qt::DisplayRole)
        return WarehouseEscrowsTabView::customerLabel(m_rows[index.row()]);
    if (role == Qt::UserRole)
        return m_rows[index.row()].customerId;
    return {};
}

// The card is 100 pixels high, or 118 when there is a note, plus the 8 pixel gap: 108 or 126. A
// note of blanks only counts as none, exactly as in paint().
QSize WarehouseEscrowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool note = m_model && index.row() < m_model->batches().size()
            && m_model->batches()[index.row()].notes
            && !m_model->batches()[index.row()].notes->trimmed().isEmpty();
    return { option.rect.width(), 100 + (note ? 18 : 0) + 8 };
}

// The one place that knows where the customer link lies: paint() draws there and the tab's event
// filter tests clicks against it. For a row of 600 by 108 at the origin the card ends at 598 and
// 99, so the link covers 465 to 584 across and 72 to 91 down. The +1 terms are needed because
// QRect's right() and bottom() name the last pixel inside.
QRect WarehouseEscrowDelegate::linkRect(const QRect &row)
{
    const QRect card = row.adjusted(0, 0, -1, -8);
    return { card.right() - 14 - 120 + 1, card.bottom() - 8 - 20 + 1, 120, 20 };
}

// Lays out three areas: the icon, a text column with name, badge, contact line and note, and a
// right column with the weights above the link. The text column gets what the other two leave, so
// its texts are elided or clipped first when the row is narrow.
void WarehouseEscrowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    if (!m_model || index.row() >= m_model->batches().size())
        return;
    const CustomerHazelnutEscrowEntity &b = m_model->batches()[index.row()];
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(0, 0, -1, -8);
    detailDrawCard(p, card);
    const QRect icon(card.left() + 14, card.top() + 14, 38, 38);
    p->setPen(Qt::NoPen);
    p->setBrush(kDetailAmberBack);
    p->drawEllipse(icon);
    p->drawPixmap(icon.adjusted(9, 9, -9, -9),
                  KitIcon::pixmap(QStringLiteral("person"), kDetailAmber, 20, p->device()->devicePixelRatioF()));

    const QFont title = KitText::font(AppTextStyle::bodyLarge, QFont::Bold);
    const QFont body = KitText::font(AppTextStyle::bodySmall);
    const QFont badgeFont = KitText::font(AppTextStyle::labelSmall, QFont::DemiBold);
    const QString remaining = HazelnutFormats::kgWithUnit(b.remainingKg);
    const QString rendiment = fixedDecimals(b.rendiment, 1) + QStringLiteral(" Randıman");
    const QString first = QStringLiteral("İlk: ") + HazelnutFormats::kgWithUnit(b.netKg);
    // A batch that was partly used also shows its first weight: 320 kg left of 500 adds the line
    // for 500, while 500 of 500 does not repeat itself.
    const bool touched = b.remainingKg != b.netKg;
    // The last value is the width of linkRect(), so the text column ends before the link even when
    // the figures are short.
    const int figuresWidth = std::max({ QFontMetrics(title).horizontalAdvance(remaining),
                                        QFontMetrics(body).horizontalAdvance(rendiment),
                                        touched ? QFontMetrics(body).horizontalAdvance(first) : 0, 120 });
    const int left = icon.right() + 12;
    const int right = card.right() - 14;
    const int textWidth = right - figuresWidth - 12 - left;

    const QString badge = QStringLiteral("Fiş #") + (b.receiptNo && !b.receiptNo->isEmpty() ? *b.receiptNo : QStringLiteral("-"));
    // The badge takes its text plus 14 pixels of padding, but at most half the text column, so a
    // long receipt number cannot push the name out. With 389 pixels and a badge text of 60, the
    // badge is 74 wide and 307 remain for the name.
    const int badgeWidth = std::min(textWidth / 2, QFontMetrics(badgeFont).horizontalAdvance(badge) + 14);
    const int nameWidth = std::max(0, textWidth - badgeWidth - 8);
    p->setFont(title);
    p->setPen(AppColors::ink);
    const QString name = QFontMetrics(title).elidedText(index.data().toString(), Qt::ElideRight, nameWidth);
    p->drawText(QRect(left, card.top() + 10, nameWidth, 22), Qt::AlignLeft | Qt::AlignVCenter, name);
    // Measured on the elided name, so the badge sits right behind what is actually drawn instead
    // of at the far end of the column.
    const int badgeLeft = left + QFontMetrics(title).horizontalAdvance(name) + 8;
    const QRect badgeRect(badgeLeft, card.top() + 12, badgeWidth, 18);
    p->setPen(Qt::NoPen);
    p->setBrush(AppColors::pageBackground);
    p->drawRoundedRect(badgeRect, 9, 9);
    p->setFont(badgeFont);
    p->setPen(AppColors::muted);
    p->drawText(badgeRect, Qt::AlignCenter, QFontMetrics(badgeFont).elidedText(badge, Qt::ElideRight, badgeWidth - 8));

    int y = card.top() + 34;
    p->setFont(body);
    int x = left;
    const qreal dpr = p->device()->devicePixelRatioF();
    // The phone is optional and moves `x` along, so the date that follows starts at the left edge
    // when there is none.
    if (b.customerPhone && !b.customerPhone->trimmed().isEmpty()) {
        p->drawPixmap(QRect(x, y + 2, 14, 14), KitIcon::pixmap(QStringLiteral("phone"), AppColors::muted, 14, dpr));
        x += 18;
        const int w = QFontMetrics(body).horizontalAdvance(*b.customerPhone);
        p->drawText(QRect(x, y, w, 18), Qt::AlignLeft | Qt::AlignVCenter, *b.customerPhone);
        x += w + 12;
    }
    p->drawPixmap(QRect(x, y + 2, 14, 14), KitIcon::pixmap(QStringLiteral("calendar"), AppColors::muted, 14, dpr));
    x += 18;
    // The phone number is drawn at full length and may use up the line; the clamp then gives the
    // date an empty box instead of a negative width.
    p->drawText(QRect(x, y, std::max(0, left + textWidth - x), 18), Qt::AlignLeft | Qt::AlignVCenter,
                detailTime(b.createdAt));
    y += 20;
    // The additional 18 pixels from sizeHint() are there for this line, which starts 54 pixels
    // below the card's top.
    if (b.notes && !b.notes->trimmed().isEmpty()) {
        QFont italic = body;
        italic.setItalic(true);
        p->setFont(italic);
        p->drawText(QRect(left, y, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(italic).elidedText(QStringLiteral("Not: ") + *b.notes, Qt::ElideRight, textWidth));
    }

    p->setFont(title);
    p->setPen(kDetailGreen);
    p->drawText(QRect(right - figuresWidth, card.top() + 10, figuresWidth, 22), Qt::AlignRight | Qt::AlignVCenter,
                remaining);
    p->setFont(body);
    p->setPen(AppColors::muted);
    p->drawText(QRect(right - figuresWidth, card.top() + 32, figuresWidth, 18), Qt::AlignRight | Qt::AlignVCenter,
                rendiment);
    // Placed at 50 pixels, the line ends at 68, still above the link, which starts at 72 in a card
    // without a note.
    if (touched)
        p->drawText(QRect(right - figuresWidth, card.top() + 50, figuresWidth, 18),
                    Qt::AlignRight | Qt::AlignVCenter, first);
    const QRect link = linkRect(option.rect);
    p->setFont(KitText::font(AppTextStyle::labelMedium, QFont::DemiBold));
    p->setPen(kDetailBlue);
    // Sixteen pixels are kept free at the right for the 14 pixel arrow drawn next.
    p->drawText(link.adjusted(0, 0, -16, 0), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Müşteri Kartı"));
    p->drawPixmap(QRect(link.right() - 13, link.center().y() - 7, 14, 14),
                  KitIcon::pixmap(QStringLiteral("chevron_right"), kDetailBlue, 14, dpr));
    p->restore();
}

// ---- escrows tab ----

QString WarehouseEscrowsTabView::customerLabel(const CustomerHazelnutEscrowEntity &batch)
{
    // Without a stored name the first eight characters of the customer id stand in, so that the
    // card still has a title to tell batches apart.
    if (batch.customerName && !batch.customerName->isEmpty())
        return *batch.customerName;
    return QStringLiteral("Müşteri #") + batch.customerId.left(8);
}

// Finds batches whose name, phone, receipt number or note contains the query, ignoring case and
// outer blanks. A blank query returns the list unchanged, and the order of the batches is kept in
// both cases.
QList<CustomerHazelnutEscrowEntity>
WarehouseEscrowsTabView::search(const QList<CustomerHazelnutEscrowEntity> &batches, const QString &query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return batches;
    QList<CustomerHazelnutEscrowEntity> kept;
    for (const CustomerHazelnutEscrowEntity &b : batches) {
        for (const std::optional<QString> *text : { &b.customerName, &b.customerPhone, &b.receiptNo, &b.notes }) {
            // A missing field counts as an empty text, which cannot contain the non-empty query.
            if (text->value_or(QString()).toLower().contains(q)) {
                kept << b;
                // One match is enough; going on would add the batch once for every field that
                // matches.
                break;
            }
        }
    }
    return kept;
}

// Builds the widgets once; setBatches() then only switches between them and refills the model. The
// filter signal is connected last, when the list, model and empty message that apply() uses exist.
WarehouseEscrowsTabView::WarehouseEscrowsTabView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("warehouseEscrowsTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_states = new QStackedWidget(this);
    column->addWidget(m_states, 1);

    m_status = detailCentered(QString(), AppColors::error);
    m_status->setObjectName(QStringLiteral("escrowsStatus"));
    // The order of adding fixes the page numbers used in setBatches(): 0 for loading, 1 for the
    // error text, 2 for the content.
    m_states->addWidget(new CircularProgress(AppColors::primary, 28));
    m_states->addWidget(m_status);

    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    m_search = detailSearchField(QStringLiteral("Müşteri adı, telefon, fiş no veya nota göre ara..."), content);
    m_search->setObjectName(QStringLiteral("escrowSearch"));
    top->addWidget(m_search, 1);
    m_header = KitText::label(QString(), KitText::font(AppTextStyle::labelLarge, QFont::DemiBold), kDetailAmber, content);
    m_header->setObjectName(QStringLiteral("escrowHeader"));
    m_header->setStyleSheet(QStringLiteral("#escrowHeader { background: %1; border-radius: 10px; padding: 8px 12px; }")
                                    .arg(kDetailAmberBack.name()));
    top->addWidget(m_header);
    v->addLayout(top);
    m_list = detailList(content);
    m_list->setObjectName(QStringLiteral("escrowList"));
    m_model = new WarehouseEscrowModel(m_list);
    m_delegate = new WarehouseEscrowDelegate(m_list);
    // The delegate reads whole batches from the model rather than through roles, so it needs the
    // same model as the view.
    m_delegate->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_model);
    // The link is only painted, not a widget, so its clicks have to be picked out of the mouse
    // events, and these arrive at the viewport, not at the list.
    m_list->viewport()->installEventFilter(this);
    m_list->viewport()->setMouseTracking(true);
    v->addWidget(m_list, 1);
    m_empty = detailCentered(QString(), AppColors::muted, content);
    m_empty->setObjectName(QStringLiteral("escrowsEmpty"));
    v->addWidget(m_empty, 1);
    m_states->addWidget(content);
    connect(m_search, &QLineEdit::textChanged, this, [this] { apply(); });
}

// Takes the whole async state, so that the tab can show loading and failure by itself while the
// rest of the page stays usable. `totalKg` is the sum over all batches; the header keeps showing
// it while a search narrows the list.
void WarehouseEscrowsTabView::setBatches(const AsyncValue<QList<CustomerHazelnutEscrowEntity>> &batches,
                                         double totalKg)
{
    if (!batches.hasValue()) {
        if (batches.hasError()) {
            m_status->setText(QStringLiteral("Emanetler yüklenemedi: ") + batches.error().message);
            m_states->setCurrentIndex(1);
        } else if (m_states->currentIndex() != 2) {
            // The spinner is shown only while nothing has been loaded yet. Content that is already
            // visible stays in place during a reload, so the list does not flicker.
            m_states->setCurrentIndex(0);
        }
        return;
    }
    m_all = batches.value();
    m_header->setText(QString::number(m_all.size()) + QStringLiteral(" Emanet Kaydı • Toplam ")
                      + HazelnutFormats::kgWithUnit(totalKg));
    m_states->setCurrentIndex(2);
    apply();
}

// Runs after each load and each edit of the search field, always from the full list, so deleting a
// letter brings batches back. List and message exclude each other.
void WarehouseEscrowsTabView::apply()
{
    const auto shown = search(m_all, m_search->text());
    m_model->setBatches(shown);
    m_list->setVisible(!shown.isEmpty());
    m_empty->setVisible(shown.isEmpty());
    // Tells a warehouse without escrow from a search without a match; the test is on the full
    // list, not on the filtered one.
    m_empty->setText(m_all.isEmpty() ? QStringLiteral("Bu depoda şu anda emanet fındık bulunmuyor.")
                                     : QStringLiteral("Arama kriterlerine uygun emanet kaydı bulunamadı."));
}

// Turns a left click on the painted link into customerRequested(). It only watches: the event is
// passed on in every case, so the list handles it as usual.
bool WarehouseEscrowsTabView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint at = mouse->position().toPoint();
        const QModelIndex index = m_list->indexAt(at);
        // The link's place is worked out from the row's current position in the viewport, so it is
        // right after scrolling too. indexAt() gives an invalid index below the last row.
        if (mouse->button() == Qt::LeftButton && index.isValid()
            && WarehouseEscrowDelegate::linkRect(m_list->visualRect(index)).contains(at)) {
            // The id is copied before the delayed call, because the model may have been refilled
            // by then and the index would no longer fit.
            const QString id = index.data(Qt::UserRole).toString();
            // The page may be replaced by the one this opens; leave the event first.
            QTimer::singleShot(0, this, [this, id] { Q_EMIT customerRequested(id); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- page ----

WarehouseDetailsPage::Figures WarehouseDetailsPage::figuresOf(const WarehouseEntity &warehouse,
                                                              const QList<CustomerHazelnutEscrowEntity> &escrows)
{
    // Derives the card's figures from the stock and the batches. With 1000 kg in stock, 650 kg of
    // it escrow, and a capacity of 4000 kg, 350 kg are the warehouse's own and 3000 kg are free.
    Figures f;
    for (const CustomerHazelnutEscrowEntity &b : escrows)
        f.escrowKg += b.remainingKg;
    // Escrow may exceed the recorded stock; the own share is then 0 rather than negative.
    f.ownKg = std::max(0.0, warehouse.currentStockKg - f.escrowKg);
    // Without a fill figure the ratio keeps its default, and buildSummary() leaves out the
    // capacity bar by the same test.
    if (const auto fill = WarehousesTabView::fillOf(warehouse))
        f.fillRatio = fill->ratio;
    // The clamp also covers an overfull warehouse and one whose capacity is 0, which the card
    // calls unlimited.
    f.freeKg = std::max(0.0, warehouse.capacityKg - warehouse.currentStockKg);
    return f;
}

// A code that is not in the table is returned as it is, so a new kind of movement shows up under
// its raw code instead of disappearing. The same label is used for display and for searching.
QString WarehouseDetailsPage::movementLabel(const QString &code)
{
    static const QHash<QString, QString> labels {
        { QStringLiteral("ESCROW_IN"), QStringLiteral("Müşteri Emanet Girişi") },
        { QStringLiteral("PURCHASE_IN"), QStringLiteral("Doğrudan Alım Girişi") },
        { QStringLiteral("TRANSFER_IN"), QStringLiteral("Depo Transfer Girişi") },
        { QStringLiteral("SALE_OUT"), QStringLiteral("Fabrika Satış / Çıkış") },
        { QStringLiteral("TRANSFER_OUT"), QStringLiteral("Depo Transfer Çıkışı") },
        { QStringLiteral("RETURN_OUT"), QStringLiteral("İade / Diğer Çıkış") },
    };
    return labels.value(code, code);
}

// Prepares a statement for searching: the lower-cased texts and the description flags are worked
// out here once per load, so a keystroke only compares. All three lists have one entry per
// movement, in the same order, and are read by the same index.
WarehouseStatementSearch::WarehouseStatementSearch(QList<WarehouseHazelnutMovementEntity> movements)
    : m_movements(std::move(movements))
{
    QHash<QString, QString> labels; // a handful of kinds: one lower-cased label each
    m_texts.reserve(m_movements.size());
    m_described.reserve(m_movements.size());
    for (const WarehouseHazelnutMovementEntity &m : std::as_const(m_movements)) {
        auto label = labels.find(m.movementType);
        if (label == labels.end())
            label = labels.insert(m.movementType, WarehouseDetailsPage::movementLabel(m.movementType).toLower());
        // These three texts are what a search looks at: the description, the label as shown on
        // screen, and the weight as a plain decimal, so that typing a number finds it.
        m_texts.push_back({ m.description.value_or(QString()).toLower(), *label,
                            HazelnutFormats::plainDecimal(m.quantityKg) });
        m_described.push_back(m.description && !m.description->trimmed().isEmpty());
    }
}

// Returns the indexes of the matching movements in statement order, ready for
// WarehouseMovementModel::setRows(). Kind and query must both match; a blank query lets everything
// of the chosen kind through.
QList<int> WarehouseStatementSearch::positions(const QString &filter, const QString &query) const
{
    const QString q = query.trimmed().toLower();
    const bool all = filter == QStringLiteral("ALL");
    QList<int> kept;
    kept.reserve(m_movements.size());
    for (qsizetype i = 0; i < m_movements.size(); ++i) {
        // The filter is a part of the code, not a whole one: IN keeps ESCROW_IN, PURCHASE_IN and
        // TRANSFER_IN, while TRANSFER keeps both directions. A transfer is thus found under two
        // filters besides ALL.
        if (!all && !m_movements[i].movementType.contains(filter))
            continue;
        const Texts &t = m_texts[i];
        if (!q.isEmpty() && !t.description.contains(q) && !t.label.contains(q) && !t.amount.contains(q))
            continue;
        kept.push_back(int(i));
    }
    return kept;
}

// The same selection as copied movements, for callers that want the entries and not their places.
QList<WarehouseHazelnutMovementEntity> WarehouseStatementSearch::filter(const QString &filter,
                                                                        const QString &query) const
{
    QList<WarehouseHazelnutMovementEntity> kept;
    for (const int i : positions(filter, query))
        kept << m_movements[i];
    return kept;
}

// For a single question: it prepares the whole statement and throws it away afterwards. The page
// itself keeps its search object between keystrokes.
QList<WarehouseHazelnutMovementEntity>
WarehouseDetailsPage::filterMovements(const QList<WarehouseHazelnutMovementEntity> &movements,
                                      const QString &filter, const QString &query)
{
    return WarehouseStatementSearch(movements).filter(filter, query);
}

// Sets up the frame that stays for the page's lifetime, the bar and an empty body, then subscribes
// to the providers. What fills the body depends on the loaded state and is left to render().
WarehouseDetailsPage::WarehouseDetailsPage(Container &container, QString warehouseId, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_id(std::move(warehouseId))
{
    setObjectName(QStringLiteral("warehouseDetails"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::pageBackground);
    setPalette(palette);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *bar = new QWidget(this);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 16, 8);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setIcon(KitIcon::icon(QStringLiteral("arrow_back"), AppColors::ink, 22));
    back->setAutoRaise(true);
    back->setToolTip(QStringLiteral("Geri"));
    // The page does not close itself; whoever shows it reacts to this signal.
    connect(back, &QToolButton::clicked, this, [this] { Q_EMIT closeRequested(); });
    barRow->addWidget(back);
    m_title = KitText::label(QStringLiteral("Depo Detayı"), AppTextStyle::titleLarge, bar);
    m_title->setObjectName(QStringLiteral("title"));
    barRow->addWidget(m_title, 1);
    m_refresh = new QToolButton(bar);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    m_refresh->setToolTip(QStringLiteral("Yenile"));
    m_refresh->setIcon(KitIcon::icon(QStringLiteral("refresh"), AppColors::ink, 22));
    m_refresh->setAutoRaise(true);
    connect(m_refresh, &QToolButton::clicked, this, [this] { refresh(); });
    barRow->addWidget(m_refresh);
    m_menu = new QToolButton(bar);
    m_menu->setObjectName(QStringLiteral("actionsButton"));
    m_menu->setToolTip(QStringLiteral("Depo İşlemleri"));
    m_menu->setIcon(KitIcon::icon(QStringLiteral("more_vert"), AppColors::ink, 22));
    m_menu->setAutoRaise(true);
    m_menu->setPopupMode(QToolButton::InstantPopup);
    m_menu->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    auto *menu = new QMenu(m_menu);
    menu->setObjectName(QStringLiteral("actionsMenu"));
    // Adds a menu entry with its value as the action's data and connects it to a page method. The
    // captured references are used only while the constructor runs; the connection itself holds
    // just the page and the method.
    const auto entry = [&](const QString &value, const QString &label, const QString &icon, const QColor &color,
                           void (WarehouseDetailsPage::*slot)()) {
        QAction *action = menu->addAction(KitIcon::icon(icon, color, 18), label);
        action->setData(value);
        connect(action, &QAction::triggered, this, slot);
    };
    entry(QStringLiteral("edit"), QStringLiteral("Depo Bilgilerini Düzenle"), QStringLiteral("edit"), AppColors::ink,
          &WarehouseDetailsPage::openEdit);
    entry(QStringLiteral("transfer"), QStringLiteral("Depolar Arası Transfer"), QStringLiteral("change"), kDetailBlue,
          &WarehouseDetailsPage::openTransfer);
    entry(QStringLiteral("dispatch"), QStringLiteral("Depodan Mal Çıkışı"), QStringLiteral("arrow_up"), kDetailRed,
          &WarehouseDetailsPage::openDispatch);
    menu->addSeparator();
    entry(QStringLiteral("delete"), QStringLiteral("Depoyu Sil / Arşive Al"), QStringLiteral("trash"), kDetailRed,
          &WarehouseDetailsPage::openDelete);
    m_menu->setMenu(menu);
    barRow->addWidget(m_menu);
    root->addWidget(bar);

    auto *body = new QWidget(this);
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(16, 0, 16, 16);
    root->addWidget(body, 1);

    // The page is the context of each subscription. Escrows lead to render() as well, because the
    // summary's figures depend on them and not only the second tab.
    m_container.listen(warehouseDetailProvider(m_id), this, [this] { render(); });
    m_container.listen(warehouseMovementsProvider(m_id), this, [this] { renderMovements(); });
    m_container.listen(warehouseEscrowsProvider(m_id), this, [this] { render(); });
    // Draws the state as it stands now; the subscriptions take care of later changes.
    render();
}

// Only marks the three sources as outdated. The page changes when their listeners fire, and until
// then render() leaves the shown warehouse in place.
void WarehouseDetailsPage::refresh()
{
    m_container.invalidate(warehouseDetailProvider(m_id));
    m_container.invalidate(warehouseMovementsProvider(m_id));
    m_container.invalidate(warehouseEscrowsProvider(m_id));
}

// Has two outcomes. With a warehouse it renews the summary and updates the tabs in place.
// Otherwise it shows a message or a spinner, but only if no warehouse is on screen or the loaded
// answer says that there is none.
void WarehouseDetailsPage::render()
{
    const auto detail = m_container.read(warehouseDetailProvider(m_id));
    const auto escrows = m_container.read(warehouseEscrowsProvider(m_id));
    QWidget *next = nullptr;
    if (detail->hasValue() && detail->value()) {
        // Kept for the action methods, which do nothing without it, and as the sign that something
        // worth keeping is on screen.
        m_warehouse = detail->value();
        m_title->setText(m_warehouse->name);
        // While the escrows are missing they count as an empty list: the summary then shows 0 kg
        // of escrow and the whole stock as own, until their listener calls render() again.
        const QList<CustomerHazelnutEscrowEntity> batches
                = escrows->hasValue() ? escrows->value() : QList<CustomerHazelnutEscrowEntity>();
        const Figures figures = figuresOf(*m_warehouse, batches);
        if (!m_tabs) {
            // The tabs, their search texts and lists stay; only the summary is built again.
            m_content = new QWidget;
            auto *v = new QVBoxLayout(m_content);
            v->setContentsMargins(0, 0, 0, 0);
            v->setSpacing(12);
            v->addWidget(new QWidget, 0);
            v->addWidget(buildTabs(), 1);
            m_body->addWidget(m_content);
        }
        auto *v = static_cast<QVBoxLayout *>(m_content->layout());
        QLayoutItem *old = v->takeAt(0);
        if (QWidget *summary = old->widget()) {
            // Taken out of the layout, the old card is still a child of the content and would stay
            // visible until its deferred deletion, so it is hidden first.
            summary->hide();
            summary->deleteLater();
        }
        // takeAt() hands over the layout item, which is separate from the widget and has to be
        // deleted on its own.
        delete old;
        v->insertWidget(0, buildSummary(*m_warehouse, figures));
        // Gets the async state itself rather than the list above, so that a failed load is shown
        // as an error and not as an empty warehouse.
        m_escrows->setBatches(*escrows, figures.escrowKg);
        const int count = escrows->hasValue() ? int(escrows->value().size()) : 0;
        m_tabButtons[1]->setProperty("badge", count > 0 ? QString::number(count) : QString());
        m_tabButtons[1]->setText(QStringLiteral("Depodaki Emanetler")
                                 + (count > 0 ? QStringLiteral("  ·  ") + QString::number(count) : QString()));
        m_refresh->show();
        m_menu->show();
        // The statement arrives by its own provider, possibly before the tabs existed, so freshly
        // built tabs are filled from here.
        renderMovements();
        return;
    }
    // A load that succeeded without finding a warehouse. Unlike a failed or pending load it
    // replaces what is shown, because the data on screen no longer stands for anything.
    if (detail->hasValue() && !detail->hasError()) {
        m_warehouse.reset();
        next = detailCentered(QStringLiteral("Depo bulunamadı veya silinmiş."), AppColors::muted);
        next->setObjectName(QStringLiteral("detailStatus"));
    } else if (detail->hasError()) {
        if (m_warehouse)
            return; // a failed refresh keeps what is shown
        next = detailCentered(QStringLiteral("Hata: ") + detail->error().message, AppColors::error);
        next->setObjectName(QStringLiteral("detailStatus"));
    } else {
        if (m_warehouse)
            return; // a refresh keeps what is shown until it arrives
        next = new CircularProgress(AppColors::primary, 28);
    }
    m_title->setText(QStringLiteral("Depo Detayı"));
    m_refresh->hide();
    m_menu->hide();
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    // With no tabs recorded, the next successful render() builds them anew, and showTab() only
    // remembers the chosen index.
    m_tabs = nullptr;
    m_escrows = nullptr;
    m_movementList = nullptr;
    m_movementModel = nullptr;
    m_search = nullptr;
    m_tabButtons.clear();
    m_chips.clear();
    m_content = next;
    m_body->addWidget(next, 1);
}

// Builds a complete new card on each call, so no label has to be kept and updated. Everything that
// varies comes from the two arguments; the buttons lead to the same methods as the menu entries.
QWidget *WarehouseDetailsPage::buildSummary(const WarehouseEntity &w, const Figures &f)
{
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    auto *icon = new QLabel(inner);
    // Drawn at double density and scaled into a 28 pixel label, which keeps the icon sharp on
    // dense screens.
    icon->setPixmap(KitIcon::pixmap(QStringLiteral("warehouse"), AppColors::primary, 28, 2.0));
    icon->setFixedSize(28, 28);
    icon->setScaledContents(true);
    head->addWidget(icon, 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    auto *name = new HazelnutElidedLabel(w.name, inner);
    name->setFont(KitText::font(AppTextStyle::titleMedium, QFont::Bold));
    KitText::setColor(name, AppColors::ink);
    name->setObjectName(QStringLiteral("warehouseName"));
    // The badge follows the name; a long name is cut, not the badge.
    name->setMaximumWidth(QFontMetrics(name->font()).horizontalAdvance(w.name) + 4);
    nameRow->addWidget(name, 1);
    QLabel *badge = KitText::label(w.isActive ? QStringLiteral("Aktif") : QStringLiteral("Pasif"),
                                   KitText::font(AppTextStyle::labelSmall, QFont::Bold),
                                   w.isActive ? kDetailGreen : kDetailRed, inner);
    badge->setObjectName(QStringLiteral("statusBadge"));
    badge->setStyleSheet(QStringLiteral("#statusBadge { background: %1; border-radius: 9px; padding: 2px 8px; }")
                                 .arg((w.isActive ? kDetailGreenBack : kDetailRedBack).name()));
    nameRow->addWidget(badge, 0, Qt::AlignVCenter);
    nameRow->addStretch(1);
    names->addLayout(nameRow);
    // The line is left out entirely when there is no location, so no empty row remains under the
    // name.
    if (w.location && !w.location->trimmed().isEmpty()) {
        QLabel *location = KitText::label(*w.location, AppTextStyle::bodySmall, inner);
        KitText::setColor(location, AppColors::muted);
        location->setObjectName(QStringLiteral("warehouseLocation"));
        names->addWidget(location);
    }
    head->addLayout(names, 1);
    const auto action = [&](const QString &text, const QString &iconName, const QString &objectName,
                            std::optional<QColor> color, void (WarehouseDetailsPage::*slot)()) {
        auto *b = new QPushButton(text, inner);
        b->setObjectName(objectName);
        b->setFixedHeight(36);
        b->setCursor(Qt::PointingHandCursor);
        // A colour makes a filled button with a white icon; without one the button is marked as
        // outlined and keeps the application's own style for that kind.
        if (color) {
            b->setIcon(KitIcon::icon(iconName, Qt::white, 18));
            b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                            " border-radius: 10px; padding: 0 14px; font-weight: 600; }")
                                     .arg(color->name()));
        } else {
            b->setIcon(KitIcon::icon(iconName, AppColors::primary, 18));
            b->setProperty("kind", QStringLiteral("outlined"));
        }
        connect(b, &QPushButton::clicked, this, slot);
        head->addWidget(b, 0, Qt::AlignTop);
    };
    action(QStringLiteral("Düzenle"), QStringLiteral("edit"), QStringLiteral("editButton"), std::nullopt,
           &WarehouseDetailsPage::openEdit);
    action(QStringLiteral("Transfer"), QStringLiteral("change"), QStringLiteral("transferButton"), kDetailBlue,
           &WarehouseDetailsPage::openTransfer);
    action(QStringLiteral("Mal Çıkışı"), QStringLiteral("arrow_up"), QStringLiteral("dispatchButton"), kDetailRed,
           &WarehouseDetailsPage::openDispatch);
    column->addLayout(head);

    auto *stats = new QHBoxLayout;
    stats->setSpacing(16);
    const auto stat = [&](const QString &value, const QString &label, const QColor &color, const QString &objectName) {
        auto *v = new QVBoxLayout;
        v->setSpacing(2);
        QLabel *valueLabel = KitText::label(value, KitText::font(AppTextStyle::titleMedium, QFont::Bold), color, inner);
        valueLabel->setObjectName(objectName);
        v->addWidget(valueLabel);
        QLabel *caption = KitText::label(label, AppTextStyle::bodySmall, inner);
        KitText::setColor(caption, kDetailGrey);
        v->addWidget(caption);
        stats->addLayout(v, 1);
    };
    stat(HazelnutFormats::kgWithUnit(w.currentStockKg), QStringLiteral("Toplam Fiziksel Stok"), kDetailGreen,
         QStringLiteral("statStock"));
    stat(HazelnutFormats::kgWithUnit(f.escrowKg), QStringLiteral("Emanet Fındık"), kDetailAmber,
         QStringLiteral("statEscrow"));
    stat(HazelnutFormats::kgWithUnit(f.ownKg), QStringLiteral("Serbest / Öz Stok"), kDetailBlue,
         QStringLiteral("statOwn"));
    stat(HazelnutFormats::rendiment(w.averageRendiment), QStringLiteral("Ortalama Randıman"), kDetailNearBlack,
         QStringLiteral("statRendiment"));
    // A capacity of 0 or less means that no limit was set, so a word is shown instead of 0 kg.
    stat(w.capacityKg > 0 ? HazelnutFormats::kgWithUnit(w.capacityKg) : QStringLiteral("Sınırsız"),
         QStringLiteral("Kapasite"), kDetailGrey, QStringLiteral("statCapacity"));
    column->addLayout(stats);

    // The bar and the line under it appear only if the warehouse has a fill figure. The colour
    // comes with that figure and is used for bar and percentage alike; a ratio of 0.756 reads as
    // 75.6 percent.
    if (const auto fill = WarehousesTabView::fillOf(w)) {
        column->addWidget(new WarehouseCapacityBar(fill->ratio, fill->color, inner));
        auto *line = new QHBoxLayout;
        QLabel *free = KitText::label(QStringLiteral("Kalan Boş Kapasite: ") + HazelnutFormats::kgWithUnit(f.freeKg),
                                      AppTextStyle::bodySmall, inner);
        free->setObjectName(QStringLiteral("freeCapacity"));
        KitText::setColor(free, kDetailGrey);
        line->addWidget(free, 1);
        QLabel *ratio = KitText::label(QStringLiteral("Doluluk Oranı: %") + fixedDecimals(f.fillRatio * 100, 1),
                                       AppTextStyle::bodySmall, inner);
        ratio->setObjectName(QStringLiteral("fillRatio"));
        KitText::setColor(ratio, fill->color);
        line->addWidget(ratio);
        column->addLayout(line);
    }
    auto *card = new KorvaneSurface(inner, QMargins(16, 14, 16, 14));
    card->setObjectName(QStringLiteral("warehouseSummary"));
    return card;
}

// Creates both tabs and their lists, still without data. The widgets are stored in members because
// later loads, searches and tab changes work on them in place.
QWidget *WarehouseDetailsPage::buildTabs()
{
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    auto *bar = new QHBoxLayout;
    bar->setSpacing(8);
    const auto tabButton = [&](int index, const QString &icon, const QString &text) {
        auto *b = new QPushButton(text, box);
        b->setObjectName(QStringLiteral("tab%1").arg(index));
        b->setCheckable(true);
        b->setMinimumHeight(40);
        b->setProperty("icon", icon);
        connect(b, &QPushButton::clicked, this, [this, index] { showTab(index); });
        bar->addWidget(b, 1);
        m_tabButtons << b;
    };
    tabButton(0, QStringLiteral("receipt"), QStringLiteral("Depo Ekstresi (Hareketler)"));
    tabButton(1, QStringLiteral("handshake"), QStringLiteral("Depodaki Emanetler"));
    v->addLayout(bar);
    m_tabs = new QStackedWidget(box);

    auto *movements = new QWidget;
    auto *mv = new QVBoxLayout(movements);
    mv->setContentsMargins(0, 0, 0, 0);
    mv->setSpacing(10);
    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    m_search = detailSearchField(QStringLiteral("Açıklama, sevk no veya türe göre ara..."), movements);
    m_search->setObjectName(QStringLiteral("movementSearch"));
    searchRow->addWidget(m_search, 1);
    // The codes are the filter values that WarehouseStatementSearch::positions() looks for within
    // a movement's code, and ALL is the one it treats as no filter. Each chip carries its code as
    // a property, by which setFilter() finds the active one.
    for (const auto &[code, label] : { std::pair { QStringLiteral("ALL"), QStringLiteral("Tümü") },
                                       std::pair { QStringLiteral("IN"), QStringLiteral("Girişler") },
                                       std::pair { QStringLiteral("OUT"), QStringLiteral("Çıkışlar") },
                                       std::pair { QStringLiteral("TRANSFER"), QStringLiteral("Transferler") } }) {
        auto *chip = new QPushButton(label, movements);
        chip->setObjectName(QStringLiteral("chip:") + code);
        chip->setCheckable(true);
        chip->setMinimumHeight(36);
        chip->setProperty("code", code);
        // `code` is a structured binding, so it is captured through an initializer of its own; the
        // lambda holds a copy that outlasts the loop.
        connect(chip, &QPushButton::clicked, this, [this, code = code] { setFilter(code); });
        searchRow->addWidget(chip);
        m_chips << chip;
    }
    mv->addLayout(searchRow);
    // The pages are addressed by number elsewhere: 0 loading, 1 error, 2 the list, 3 the message
    // for an empty result. Adding one in between would shift them.
    m_movementStates = new QStackedWidget(movements);
    m_movementStates->addWidget(new CircularProgress(AppColors::primary, 28));
    m_movementStatus = detailCentered(QString(), AppColors::error);
    m_movementStatus->setObjectName(QStringLiteral("movementsStatus"));
    m_movementStates->addWidget(m_movementStatus);
    m_movementList = detailList(movements);
    m_movementList->setObjectName(QStringLiteral("movementList"));
    m_movementModel = new WarehouseMovementModel(m_movementList);
    auto *delegate = new WarehouseMovementDelegate(m_movementList);
    // Painting and row heights both read the movements from this model, so delegate and view have
    // to share it.
    delegate->setModel(m_movementModel);
    m_movementList->setItemDelegate(delegate);
    m_movementList->setModel(m_movementModel);
    m_movementStates->addWidget(m_movementList);
    m_movementEmpty = detailCentered(QString(), AppColors::muted);
    m_movementEmpty->setObjectName(QStringLiteral("movementsEmpty"));
    m_movementStates->addWidget(m_movementEmpty);
    mv->addWidget(m_movementStates, 1);
    m_tabs->addWidget(movements);

    m_escrows = new WarehouseEscrowsTabView;
    // The tab's signal is passed straight on; opening the customer is up to whoever shows the
    // page.
    connect(m_escrows, &WarehouseEscrowsTabView::customerRequested, this, &WarehouseDetailsPage::customerRequested);
    m_tabs->addWidget(m_escrows);
    v->addWidget(m_tabs, 1);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_query = text.trimmed().toLower();
        applyMovementFilter();
    });
    // Tab and filter live in the page, so tabs that are built again open where the user left them.
    // Both calls also give the buttons their first styling.
    showTab(m_tab);
    setFilter(m_filter);
    return box;
}

// The index is stored before the test, so a choice made while there are no tabs takes effect when
// they are built.
void WarehouseDetailsPage::showTab(int index)
{
    m_tab = index;
    if (!m_tabs)
        return;
    m_tabs->setCurrentIndex(index);
    for (int i = 0; i < m_tabButtons.size(); ++i) {
        const bool on = i == index;
        QPushButton *b = m_tabButtons[i];
        // A checkable button toggles itself when clicked, so clicking the active tab would switch
        // it off; the state is set for every button to undo that.
        b->setChecked(on);
        b->setIcon(KitIcon::icon(b->property("icon").toString(), on ? QColor(Qt::white) : AppColors::muted, 18));
        b->setStyleSheet(QStringLiteral("QPushButton { border-radius: 12px; font-weight: 600; color: %1;"
                                        " background: %2; border: 1px solid %3; }")
                                 .arg(on ? QStringLiteral("white") : AppColors::ink.name(),
                                      on ? AppColors::primary.name() : AppColors::surface.name(),
                                      on ? AppColors::primary.name() : AppColors::border.name()));
    }
}

// Keeps exactly the chip with this code checked, also when the active one is clicked again, and
// then filters the statement anew.
void WarehouseDetailsPage::setFilter(const QString &code)
{
    m_filter = code;
    for (QPushButton *chip : m_chips) {
        const bool on = chip->property("code").toString() == code;
        chip->setChecked(on);
        chip->setStyleSheet(QStringLiteral("QPushButton { border-radius: 18px; padding: 0 12px; color: %1;"
                                           " font-weight: %2; background: %3; border: 1px solid %4; }")
                                    .arg(on ? kDetailGreen.name() : AppColors::muted.name(),
                                         on ? QStringLiteral("700") : QStringLiteral("500"),
                                         on ? kDetailGreenBack.name() : AppColors::surface.name(),
                                         on ? kDetailGreen.name() : AppColors::border.name()));
    }
    applyMovementFilter();
}

// Brings a new state of the statement to the screen: an error text, a spinner for the first load,
// or the movements with the current filter and search applied.
void WarehouseDetailsPage::renderMovements()
{
    if (!m_movementStates)
        return;
    const auto movements = m_container.read(warehouseMovementsProvider(m_id));
    if (!movements->hasValue()) {
        if (movements->hasError()) {
            m_movementStatus->setText(QStringLiteral("Hareketler yüklenemedi: ") + movements->error().message);
            m_movementStates->setCurrentIndex(1);
        } else if (m_movementStates->currentIndex() < 2) {
            // Reached only from the loading and error pages. A list or an empty message already on
            // screen stays there while a reload is under way.
            m_movementStates->setCurrentIndex(0);
        }
        return;
    }
    m_movements = movements->value();
    // Rebuilt once per load, so that typing does not lower-case the whole statement again.
    m_statementSearch = WarehouseStatementSearch(m_movements);
    // Leaves the error page before filtering: applyMovementFilter() returns early while page 1 is
    // showing, so after a failed load the new rows would otherwise not appear.
    m_movementStates->setCurrentIndex(2);
    // Counts the whole statement, not the rows left by a filter or search.
    m_tabButtons[0]->setText(QStringLiteral("Depo Ekstresi (Hareketler)  ·  ") + QString::number(m_movements.size()));
    m_tabButtons[0]->setProperty("badge", QString::number(m_movements.size()));
    applyMovementFilter();
}

// The common end of loading, typing and choosing a chip. It passes positions to the model and
// picks the list or the message for no rows.
void WarehouseDetailsPage::applyMovementFilter()
{
    // While the error page is up, typing must not replace it with rows from an earlier load.
    if (!m_movementModel || m_movementStates->currentIndex() == 1)
        return;
    const auto movements = m_container.read(warehouseMovementsProvider(m_id));
    if (!movements->hasValue())
        return;
    QList<int> shown = m_statementSearch.positions(m_filter, m_query);
    // Noted before the list is moved into the model, since a moved-from list can no longer be
    // asked.
    const bool none = shown.isEmpty();
    m_movementModel->setRows(m_statementSearch, std::move(shown));
    // The wording depends on the full statement: no movements at all, or none that fit the search.
    m_movementEmpty->setText(m_movements.isEmpty() ? QStringLiteral("Bu depoda henüz bir hareket kaydedilmemiş.")
                                                   : QStringLiteral("Arama kriterlerine uygun hareket bulunamadı."));
    m_movementStates->setCurrentIndex(none ? 3 : 2);
}

void WarehouseDetailsPage::openEdit()
{
    // Each action needs a loaded warehouse to hand to its dialog. The dialog is a coroutine that
    // runs detached, so this method returns without waiting for it.
    if (m_warehouse)
        runDetached(WarehouseDialogs::showEditWarehouseDialog(HazelnutFormats::dialogHost(this), m_container,
                                                              *m_warehouse),
                    QStringLiteral("showEditWarehouseDialog"));
}

void WarehouseDetailsPage::openTransfer()
{
    if (m_warehouse)
        runDetached(WarehouseDialogs::showTransferDialog(HazelnutFormats::dialogHost(this), m_container, *m_warehouse),
                    QStringLiteral("showTransferDialog"));
}

void WarehouseDetailsPage::openDispatch()
{
    if (m_warehouse)
        runDetached(WarehouseDialogs::showDispatchDialog(HazelnutFormats::dialogHost(this), m_container, *m_warehouse),
                    QStringLiteral("showDispatchDialog"));
}

void WarehouseDetailsPage::openDelete()
{
    if (!m_warehouse)
        return;
    // The callback below runs when the dialog calls it, long after this method has returned, and
    // the page may be destroyed by then; the guarded pointer turns null in that case.
    QPointer<WarehouseDetailsPage> self = this;
    runDetached(WarehouseDialogs::showDeleteWarehouseDialog(HazelnutFormats::dialogHost(this), m_container,
                                                            *m_warehouse,
                                                            [self] {
                                                                // A page that is hidden has already been left, so it
                                                                // does not ask to be closed.
                                                                if (self && self->isVisible())
                                                                    Q_EMIT self->closeRequested();
                                                            }),
                QStringLiteral("showDeleteWarehouseDialog"));
}

} // namespace korvane
