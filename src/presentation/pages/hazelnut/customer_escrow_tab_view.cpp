/*
 * Shows one customer's escrow page and starts the dialogs, messages and prints that act on it.
 * Three providers drive it, for the batches, the movements and the chosen sub-tab; each calls
 * render(), which builds a new page from the current values and drops the old one. The two lists
 * are item views whose delegates paint whole cards and read the model's own rows through a
 * pointer. The buttons on a batch card are painted, not widgets, so eventFilter() takes the clicks
 * and onBatchClicked() matches them against the rectangles the painter used. The advance and both
 * price cut dialogs pass a permission check first; intake, movement details, messages and prints
 * start directly.
 */
#include "presentation/pages/hazelnut/customer_escrow_tab_view.h"

#include "config/theme/app_colors.h"
#include "domain/services/detached_task.h"
#include "domain/utils/fixed_decimals.h"
#include "domain/utils/number_formatting.h"
#include "infrastructure/hazelnut/hazelnut_receipt_service.h"
#include "platform/logging/log_categories.h"
#include "presentation/pages/auth/access_guard.h"
#include "presentation/pages/hazelnut/advance_dialog.h"
#include "presentation/pages/hazelnut/bulk_price_cut_dialog.h"
#include "presentation/pages/hazelnut/escrow_intake_dialog.h"
#include "presentation/pages/hazelnut/escrow_movement_dialog.h"
#include "presentation/pages/hazelnut/hazelnut_formats.h"
#include "presentation/pages/hazelnut/hazelnut_messages.h"
#include "presentation/pages/hazelnut/price_cut_dialog.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/kit_flow_layout.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/korvane_surface.h"
#include "providers/customers/customer_providers.h"
#include "providers/hazelnut/hazelnut_controller.h"
#include "providers/hazelnut/hazelnut_providers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace korvane {

namespace {

// applyWidth() compares this with the tab's width less 32, so the figures and buttons share a row
// from a tab width of 652 (652 - 32 = 620) and stack below that.
constexpr int kEscrowOneRowFromWidth = 620;
// On the cards, green marks weights and intakes, amber marks price cuts and partly cut batches.
// Grey takes the place of the ink, muted and state colours once a batch is closed.
const QColor kEscrowGreen { 0x08, 0x6B, 0x48 };
const QColor kEscrowAmber { 0xB8, 0x87, 0x0E };
const QColor kEscrowGrey { 0x91, 0xA0, 0x98 };

QString escrowTime(const QDateTime &at)
{
    return at.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// Asks the detail dialog for the wording, so a row in the list and the dialog it opens name a
// settlement alike. An absent type is passed on as it is.
QString escrowTabSettlementLabel(const std::optional<QString> &type)
{
    return EscrowMovementDialog::settlementLabel(type);
}

QFont escrowFont(AppTextStyle style, int weight = QFont::Normal)
{
    return KitText::font(style, weight);
}

void escrowTabDrawCard(QPainter *p, const QRectF &r, bool greyed)
{
    // The half pixel inset puts the one pixel border on pixel centres, so it stays sharp under
    // antialiasing and does not spill out of the card's rectangle.
    QPainterPath path;
    path.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p->fillPath(path, greyed ? QColor(0xF3, 0xF4, 0xF3) : AppColors::surface);
    p->setPen(AppColors::border);
    p->drawPath(path);
}

void escrowTabDrawIconButton(QPainter *p, const QRect &r, const QString &icon, const QColor &color)
{
    // EscrowBatchDelegate::actionRect() answers with an empty rectangle for an action the batch
    // does not offer, and that alone keeps the button off the card.
    if (r.isEmpty())
        return;
    QPainterPath path;
    path.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p->setPen(AppColors::border);
    p->drawPath(path);
    const QPixmap pm = KitIcon::pixmap(icon, color, 18, p->device()->devicePixelRatioF());
    p->drawPixmap(QRect(r.center().x() - 9, r.center().y() - 9, 18, 18), pm);
}

// The money dialogs open only for a user who may record money; anyone else gets the refusal.
template<typename Open>
void openMoneyDialog(CustomerEscrowTabView *view, Container &container, const QString &action,
                     const QString &name, Open open)
{
    // The permission callback may run after the page is gone, so the view is held through a
    // QPointer and nothing opens once it is null. `open` builds its task inside the callback, so
    // whatever it reads from the view, such as currentCustomer(), is read after permission is
    // given and not at the click. Values captured by `open` itself, such as a batch, are those of
    // the click.
    QPointer<CustomerEscrowTabView> self = view;
    AccessGuard::requirePermissionAccess(
            view, container,
            [self, name, open](const QString &, const QString &) {
                if (self)
                    runDetached(open(*self), name);
            },
            Permission::paymentsRecord, action);
}

} // namespace

EscrowContentList::EscrowContentList(QWidget *parent)
    : QListView(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    // Rows differ in height: a note adds a line and a month title is far lower than a movement.
    // With uniform sizes the view would give each row the height of the first one.
    setUniformItemSizes(false);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize EscrowContentList::sizeHint() const
{
    // Each row counts with the delegate's height plus the spacing above and below it, as QListView
    // sets its items. Three batch rows of 160 without spacing give 480. With no model the height
    // is zero. The width is a mere hint, since the horizontal policy expands.
    int height = 0;
    if (model())
        for (int i = 0; i < model()->rowCount(); ++i)
            height += sizeHintForRow(i) + 2 * spacing();
    return { 300, height };
}

// Needs the model and the delegate in place, because the height comes from both; the builders
// therefore call it as their last step. Call it again after changing the rows by hand, or the list
// keeps its old height and cuts off or pads the end.
void EscrowContentList::fitToRows()
{
    setFixedHeight(sizeHint().height());
}

void EscrowContentList::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // Both delegates give heights that do not depend on the width, so this sets the same height
    // again and the chain of resizes ends here. A delegate that wraps text by width would need
    // more care.
    fitToRows();
}

void EscrowContentList::wheelEvent(QWheelEvent *event)
{
    // The page scrolls; the list is exactly as tall as its rows.
    event->ignore();
}

void EscrowBatchModel::setBatches(QList<CustomerHazelnutEscrowEntity> batches)
{
    // The reset makes the view forget its old rows and geometry. The new batches are moved into
    // the same list object, so the pointer the delegate took from batches() stays good across the
    // change.
    beginResetModel();
    m_batches = std::move(batches);
    endResetModel();
}

int EscrowBatchModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is one of its rows, and a row has no children. Qt expects
    // zero here for list models.
    return parent.isValid() ? 0 : int(m_batches.size());
}

QVariant EscrowBatchModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_batches.size())
        return {};
    const CustomerHazelnutEscrowEntity &b = m_batches[index.row()];
    // The delegate takes the card's title from this role and the other figures straight from the
    // batch. A batch with no receipt number is named by the first eight characters of its id, so
    // the id "a1b2c3d4e5" gives "Parti #a1b2c3d4".
    if (role == Qt::DisplayRole)
        return b.receiptNo.value_or(QString(QStringLiteral("Parti #") + b.id.left(8)));
    if (role == Qt::UserRole)
        return b.id;
    return {};
}

int EscrowBatchDelegate::cardHeight(const CustomerHazelnutEscrowEntity &batch)
{
    // The height must follow the layout in paint(). Measured from the card's top, the figures end
    // at 88 and the buttons start at 102 on a card of 150. A note is drawn from 92 to 112, so the
    // extra 22 move the buttons down to 124. A note of blanks takes no room, and paint() makes the
    // same test; if the two differ, the note runs into the buttons.
    const bool note = batch.notes && !batch.notes->trimmed().isEmpty();
    return 150 + (note ? 22 : 0);
}

QSize EscrowBatchDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!m_batches || index.row() >= m_batches->size())
        return { option.rect.width(), 0 };
    // The extra 10 are the gap under the card. paint() and actionRect() take them off again, so
    // the three places must change together.
    return { option.rect.width(), cardHeight((*m_batches)[index.row()]) + 10 };
}

QRect EscrowBatchDelegate::actionRect(const QRect &rect, const CustomerHazelnutEscrowEntity &batch,
                                      Action action)
{
    // The one source for where the buttons are: paint(), the tooltips and the clicks all come
    // here, so a button moved here moves for all of them. `rect` is the whole row in viewport
    // coordinates, with the gap under the card still in it.
    const QRect card = rect.adjusted(0, 0, 0, -10);
    // QRect::bottom() is the last row of pixels inside the rectangle, hence the + 1. For a card of
    // 150 starting at 0, bottom() is 149 and y becomes 102; the button covers 102 to 135 and
    // leaves 14 free below.
    const int y = card.bottom() - 14 - 34 + 1;
    const int x0 = card.left() + 16;
    switch (action) {
    case WhatsApp:
        return { x0, y, 34, 34 };
    case Print:
        // Each square button is 34 wide with a gap of 8, so the next one starts 42 further right,
        // and the third at 84.
        return { x0 + 42, y, 34, 34 };
    case Labels:
        // Labels need at least one sack, and a cut needs an open batch. The default QRect contains
        // no point, so a button that is not offered cannot be clicked and shows no tooltip either.
        return batch.sackCount >= 1 ? QRect(x0 + 84, y, 34, 34) : QRect();
    case Cut:
        return CustomerEscrowTabView::isOpen(batch) ? QRect(card.right() - 16 - 110 + 1, y, 110, 34)
                                                    : QRect();
    }
    return {};
}

QString EscrowBatchDelegate::actionToolTip(const QRect &rect, const CustomerHazelnutEscrowEntity &batch,
                                          const QPoint &pos)
{
    // The cut button gets no tooltip, since its caption is painted on it. An empty result tells
    // helpEvent() that the mouse is over no button with a tip.
    if (actionRect(rect, batch, WhatsApp).contains(pos))
        return QStringLiteral("WhatsApp ile Makbuz Gönder");
    if (actionRect(rect, batch, Print).contains(pos))
        return QStringLiteral("Emanet Makbuzu Yazdır");
    if (actionRect(rect, batch, Labels).contains(pos))
        return QString::number(batch.sackCount) + QStringLiteral(" Adet Çuval Etiketi Yazdır");
    return {};
}

bool EscrowBatchDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                    const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Only tooltip requests over a known row are handled here; other help events go to the base
    // class.
    if (!event || event->type() != QEvent::ToolTip || !m_batches || index.row() >= m_batches->size())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString tip = actionToolTip(option.rect, (*m_batches)[index.row()], event->pos());
    // A tip belongs to one button, not to the row. Moving from a button to the plain card must
    // take the old tip away, or it would stay up over the wrong place.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return false;
    }
    QToolTip::showText(event->globalPos(), tip, view);
    return true;
}

void EscrowBatchDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    if (!m_batches || index.row() >= m_batches->size())
        return;
    const CustomerHazelnutEscrowEntity &b = (*m_batches)[index.row()];
    const bool closed = !CustomerEscrowTabView::isOpen(b);
    // The view uses the same painter for the rows that follow, so the pen, brush, font and
    // antialiasing set here are put back at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(0, 0, 0, -10);
    escrowTabDrawCard(p, card, closed);
    const QColor ink = closed ? kEscrowGrey : AppColors::ink;
    const QColor muted = closed ? kEscrowGrey : AppColors::muted;
    const QRect inner = card.adjusted(16, 14, -16, -14);

    // Header: state, title, date.
    const QString state = CustomerEscrowTabView::stateLabel(b);
    // Follows the same borders as stateLabel(). With a net weight of 500 kg, a remainder of 500
    // gets the primary colour, 200 gets amber, and a closed batch is grey whatever its figures.
    const QColor stateColor = closed ? kEscrowGrey
                                     : (b.remainingKg >= b.netKg ? AppColors::primary : kEscrowAmber);
    QFont small = escrowFont(AppTextStyle::labelSmall, QFont::Bold);
    p->setFont(small);
    // The pill is as wide as its text plus 8 on either side, and the title starts after it, so the
    // header adapts to the length of the state.
    const int stateWidth = QFontMetrics(small).horizontalAdvance(state) + 16;
    QRect pill(inner.left(), inner.top(), stateWidth, 22);
    QColor pillBack = stateColor;
    pillBack.setAlpha(30);
    p->setPen(Qt::NoPen);
    p->setBrush(pillBack);
    p->drawRoundedRect(pill, 11, 11);
    p->setPen(stateColor);
    p->drawText(pill, Qt::AlignCenter, state);
    QFont title = escrowFont(AppTextStyle::titleSmall, QFont::Bold);
    QFont body = escrowFont(AppTextStyle::bodyMedium);
    p->setFont(body);
    const QString when = escrowTime(b.createdAt);
    const int whenWidth = QFontMetrics(body).horizontalAdvance(when);
    p->setPen(muted);
    p->drawText(QRect(inner.right() - whenWidth + 1, inner.top(), whenWidth, 22),
                Qt::AlignRight | Qt::AlignVCenter, when);
    p->setFont(title);
    p->setPen(ink);
    // The title gets what is left between the pill and the date, with about 10 free on both sides,
    // and is elided to fit. The pill and the date are measured first for that reason and keep
    // their full text.
    const QRect titleRect(pill.right() + 10, inner.top(), inner.right() - whenWidth - pill.right() - 20, 22);
    p->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(title).elidedText(index.data().toString(), Qt::ElideRight,
                                               titleRect.width()));

    // Figures.
    const int y1 = inner.top() + 32;
    const QString warehouse = b.warehouseName && !b.warehouseName->trimmed().isEmpty()
            ? *b.warehouseName
            : QStringLiteral("Ana Depo");
    p->setFont(body);
    p->setPen(ink);
    const int half = inner.width() / 2;
    p->drawText(QRect(inner.left(), y1, half, 20), Qt::AlignLeft | Qt::AlignVCenter,
                QStringLiteral("Depo: ") + warehouse);
    p->setPen(muted);
    // This is the longest line on the left, so it may run 60 past the middle. The rendiment on the
    // same height is short and right aligned, which leaves that room free.
    p->drawText(QRect(inner.left(), y1 + 22, half + 60, 20), Qt::AlignLeft | Qt::AlignVCenter,
                QStringLiteral("Brüt: ") + HazelnutFormats::kg(b.grossKg) + QStringLiteral(" kg (")
                        + QString::number(b.sackCount) + QStringLiteral(" Çuval, Dara: ")
                        + HazelnutFormats::kg(b.tareKg) + QStringLiteral(" kg)"));
    QFont strong = escrowFont(AppTextStyle::bodyLarge, QFont::Bold);
    p->setFont(strong);
    p->setPen(closed ? kEscrowGrey : kEscrowGreen);
    p->drawText(QRect(inner.left() + half, y1, inner.width() - half, 20),
                Qt::AlignRight | Qt::AlignVCenter,
                QStringLiteral("Kalan: ") + HazelnutFormats::kg(b.remainingKg) + QStringLiteral(" / ")
                        + HazelnutFormats::kg(b.netKg) + QStringLiteral(" kg"));
    p->setFont(body);
    p->setPen(muted);
    p->drawText(QRect(inner.left() + half, y1 + 22, inner.width() - half, 20),
                Qt::AlignRight | Qt::AlignVCenter,
                fixedDecimals(b.rendiment, 1) + QStringLiteral(" Randıman"));
    if (b.notes && !b.notes->trimmed().isEmpty()) {
        p->drawText(QRect(inner.left(), y1 + 46, inner.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(body).elidedText(QStringLiteral("Not: ") + *b.notes, Qt::ElideRight,
                                                  inner.width()));
    }

    // Actions.
    escrowTabDrawIconButton(p, actionRect(option.rect, b, EscrowBatchDelegate::WhatsApp), QStringLiteral("chat"),
                   kEscrowGreen);
    escrowTabDrawIconButton(p, actionRect(option.rect, b, EscrowBatchDelegate::Print), QStringLiteral("print"),
                   AppColors::ink);
    escrowTabDrawIconButton(p, actionRect(option.rect, b, EscrowBatchDelegate::Labels), QStringLiteral("label"),
                   AppColors::ink);
    // Drawn apart from the icon buttons because it carries a caption. The rectangle is empty for a
    // closed batch, and then nothing is painted here.
    const QRect cut = actionRect(option.rect, b, EscrowBatchDelegate::Cut);
    if (!cut.isEmpty()) {
        p->setPen(Qt::NoPen);
        p->setBrush(kEscrowAmber);
        p->drawRoundedRect(cut, 8, 8);
        p->setPen(Qt::white);
        p->setFont(escrowFont(AppTextStyle::labelLarge, QFont::DemiBold));
        p->drawText(cut, Qt::AlignCenter, QStringLiteral("Fiyat Kes"));
    }
    p->restore();
}

void EscrowMovementModel::setMovements(const QList<CustomerEscrowMovementEntity> &movements)
{
    beginResetModel();
    m_rows.clear();
    // Flattens the months into one list of rows: a title, then its movements. Two movements in
    // March and one in February give five rows: title, movement, movement, title, movement; the
    // third and the fifth are marked as last of their month.
    for (const auto &[title, list] : CustomerEscrowTabView::groupMovementsByMonth(movements)) {
        m_rows.push_back(Row { title, {}, false });
        for (const CustomerEscrowMovementEntity &m : list)
            m_rows.push_back(Row { QString(), m, false });
        // A group is created together with its first movement and so is never empty. The last row
        // is therefore a movement here, not the month's title.
        m_rows.back().lastOfMonth = true;
    }
    endResetModel();
}

int EscrowMovementModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant EscrowMovementModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &r = m_rows[index.row()];
    if (role != Qt::DisplayRole)
        return {};
    // A filled monthTitle is what tells a title row from a movement row. The delegate and the
    // click handler make the same test, so a movement row must keep it empty.
    if (!r.monthTitle.isEmpty())
        return r.monthTitle;
    const CustomerEscrowMovementEntity &m = r.movement;
    if (m.type == CustomerEscrowMovementType::escrowIn)
        return m.receiptNo && !m.receiptNo->isEmpty()
                ? QString(QStringLiteral("Emanet Girişi (") + *m.receiptNo + QStringLiteral(")"))
                : QStringLiteral("Emanet Fındık Girişi");
    // Whatever is not an intake is named a price cut. A new movement type would need its own
    // branch here and in the delegate's paint(), which splits the rows the same way.
    return QString(QStringLiteral("Fiyat Kesimi (") + escrowTabSettlementLabel(m.settlementType)
                   + QStringLiteral(")"));
}

QSize EscrowMovementDelegate::sizeHint(const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    if (!m_rows || index.row() >= m_rows->size())
        return { option.rect.width(), 0 };
    const auto &r = (*m_rows)[index.row()];
    // Title text sits at the bottom of its row, so the 12 extra pixels from the second month on
    // become the space between one month's card and the next title.
    if (!r.monthTitle.isEmpty())
        return { option.rect.width(), index.row() == 0 ? 30 : 42 };
    const bool note = r.movement.notes && !r.movement.notes->trimmed().isEmpty();
    // A note is drawn from 68 to 86 below the row's top, which is why it adds 18 to the plain 78.
    // The last row of a month gets 2 more, as its card slice ends 2 above the row's bottom edge. A
    // last row with a note is thus 98 high.
    return { option.rect.width(), 78 + (note ? 18 : 0) + (r.lastOfMonth ? 2 : 0) };
}

void EscrowMovementDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    if (!m_rows || index.row() >= m_rows->size())
        return;
    const auto &r = (*m_rows)[index.row()];
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    if (!r.monthTitle.isEmpty()) {
        p->setFont(escrowFont(AppTextStyle::labelMedium, QFont::Bold));
        p->setPen(AppColors::muted);
        p->drawText(rect.adjusted(4, 0, 0, -6), Qt::AlignLeft | Qt::AlignBottom, r.monthTitle);
        p->restore();
        return;
    }
    const CustomerEscrowMovementEntity &m = r.movement;
    const bool intake = m.type == CustomerEscrowMovementType::escrowIn;
    // One card per month: each row paints its slice, the first and last with the corners.
    const bool first = index.row() > 0 && !(*m_rows)[index.row() - 1].monthTitle.isEmpty();
    QRectF slice = QRectF(rect).adjusted(0.5, 0, -0.5, r.lastOfMonth ? -2 : 0);
    QPainterPath path;
    // An edge shared with a neighbouring row is pushed 14 beyond the row, more than the corner
    // radius of 12. The clip then cuts the rounded corners off, and the sides run straight into
    // the next slice. The outer edges stay inside the row, half a pixel in, so the corners and the
    // border show.
    path.addRoundedRect(slice.adjusted(0, first ? 0.5 : -14, 0, r.lastOfMonth ? -0.5 : 14), 12, 12);
    p->setClipRect(rect);
    p->fillPath(path, AppColors::surface);
    p->setPen(AppColors::border);
    p->drawPath(path);
    p->setClipping(false);
    // The line between two movements starts below the text and not below the icon: 14 margin, 38
    // icon and 12 gap make 64. The last row has the card's own border instead.
    if (!r.lastOfMonth) {
        p->setPen(AppColors::border);
        p->drawLine(QPointF(rect.left() + 64, rect.bottom() + 0.5), QPointF(rect.right() - 12, rect.bottom() + 0.5));
    }
    const QColor tone = intake ? AppColors::primary : kEscrowAmber;
    QColor back = tone;
    back.setAlpha(28);
    const QRect icon(rect.left() + 14, rect.top() + 14, 38, 38);
    p->setPen(Qt::NoPen);
    p->setBrush(back);
    p->drawRoundedRect(icon, 10, 10);
    p->drawPixmap(icon.adjusted(9, 9, -9, -9),
                  KitIcon::pixmap(intake ? QStringLiteral("arrow_down") : QStringLiteral("price_check"),
                                  tone, 20, p->device()->devicePixelRatioF()));

    const int left = icon.right() + 12;
    const int right = rect.right() - 14;
    QFont title = escrowFont(AppTextStyle::bodyLarge, QFont::Bold);
    QFont body = escrowFont(AppTextStyle::bodySmall);
    QFont figure = escrowFont(AppTextStyle::bodyLarge, QFont::Bold);
    const QString kgText = (intake ? QStringLiteral("+") : QStringLiteral("-"))
            + HazelnutFormats::kg(m.kg) + QStringLiteral(" kg");
    // A running balance below zero is shown as zero, so a tiny negative remainder such as -0.004
    // does not appear with a minus sign.
    const QString remaining = QStringLiteral("Kalan: ") + HazelnutFormats::kg(std::max(0.0, m.runningBalanceKg))
            + QStringLiteral(" kg");
    // The right column is as wide as the weight or the balance chip needs, with 16 added for the
    // chip's padding, and at least 90. The title, details and note share what is left after a gap
    // of 12 and are elided there, so long texts never push the figures aside.
    const int figuresWidth = std::max({ QFontMetrics(figure).horizontalAdvance(kgText),
                                        QFontMetrics(body).horizontalAdvance(remaining) + 16, 90 });
    const int textWidth = right - figuresWidth - 12 - left;
    p->setFont(title);
    p->setPen(AppColors::ink);
    p->drawText(QRect(left, rect.top() + 10, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(title).elidedText(index.data().toString(), Qt::ElideRight, textWidth));
    p->setFont(body);
    p->setPen(AppColors::muted);
    p->drawText(QRect(left, rect.top() + 32, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                escrowTime(m.date));
    QString detail;
    // An intake shows rendiment, warehouse and, from one sack on, the sack count. A cut shows the
    // effective price per kg with the base price in brackets, then the rendiment; a price that is
    // absent reads as zero.
    if (intake) {
        detail = fixedDecimals(m.rendiment, 1) + QStringLiteral(" R • ")
                + (m.warehouseName && !m.warehouseName->isEmpty() ? *m.warehouseName : QStringLiteral("Ana Depo"));
        if (m.sackCount.value_or(0) >= 1)
            detail += QStringLiteral(" • ") + QString::number(*m.sackCount) + QStringLiteral(" Çuval");
    } else {
        detail = QStringLiteral("₺") + HazelnutFormats::kg(m.effectivePrice.value_or(0))
                + QStringLiteral("/kg (Taban: ₺") + HazelnutFormats::kg(m.basePrice50.value_or(0))
                + QStringLiteral(") • ") + fixedDecimals(m.rendiment, 1) + QStringLiteral(" R");
    }
    p->drawText(QRect(left, rect.top() + 50, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(body).elidedText(detail, Qt::ElideRight, textWidth));
    if (m.notes && !m.notes->trimmed().isEmpty())
        p->drawText(QRect(left, rect.top() + 68, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(body).elidedText(QStringLiteral("Not: ") + m.notes->trimmed(),
                                                  Qt::ElideRight, textWidth));

    p->setFont(figure);
    p->setPen(intake ? kEscrowGreen : kEscrowAmber);
    p->drawText(QRect(right - figuresWidth, rect.top() + 10, figuresWidth, 22),
                Qt::AlignRight | Qt::AlignVCenter, kgText);
    // The balance chip sits right under the weight for an intake. A cut has its money total from
    // 32 to 50 in between, so the chip moves down to 52 and ends at 72, still inside the plain row
    // height of 78.
    int chipTop = rect.top() + 36;
    if (!intake) {
        p->setFont(body);
        p->setPen(AppColors::ink);
        p->drawText(QRect(right - figuresWidth, rect.top() + 32, figuresWidth, 18),
                    Qt::AlignRight | Qt::AlignVCenter,
                    NumberFormatting::toTurkishCurrency(m.totalAmount.value_or(0)));
        chipTop = rect.top() + 52;
    }
    p->setFont(body);
    const int chipWidth = QFontMetrics(body).horizontalAdvance(remaining) + 14;
    const QRect chip(right - chipWidth + 1, chipTop, chipWidth, 20);
    p->setPen(Qt::NoPen);
    p->setBrush(AppColors::pageBackground);
    p->drawRoundedRect(chip, 10, 10);
    p->setPen(AppColors::muted);
    p->drawText(chip, Qt::AlignCenter, remaining);
    p->restore();
}

bool CustomerEscrowTabView::isOpen(const CustomerHazelnutEscrowEntity &batch)
{
    // Sums of doubles seldom end at exactly zero, so up to 0.01 kg counts as nothing left: 0.01 is
    // closed, 0.02 is open. The summary, the state label, the grey look and the cut button all
    // rely on this one test.
    return batch.remainingKg > 0.01;
}

CustomerEscrowTabView::Summary
CustomerEscrowTabView::summarize(const QList<CustomerHazelnutEscrowEntity> &batches)
{
    Summary s;
    // The average is weighted by the weight still there, not by the number of batches. 300 kg at
    // 50 and 100 kg at 46 give (15000 + 4600) / 400 = 49, where a plain mean would give 48. Closed
    // batches are left out of the weight, the average and the active list.
    double weighted = 0.0;
    for (const CustomerHazelnutEscrowEntity &b : batches) {
        if (!isOpen(b))
            continue;
        s.remainingKg += b.remainingKg;
        weighted += b.remainingKg * b.rendiment;
        s.active << b;
    }
    s.activeCount = int(s.active.size());
    // With no open batch there is nothing to divide by, and 50 stands in for the average.
    s.averageRendiment = s.remainingKg > 0 ? weighted / s.remainingKg : 50.0;
    return s;
}

QString CustomerEscrowTabView::stateLabel(const CustomerHazelnutEscrowEntity &batch)
{
    // The closed test comes first, so a batch whose net weight is itself no more than 0.01 kg
    // reads as closed and not as active. For 500 kg net, 500 left is "AKTİF", 200 is "KISMİ
    // KESİLDİ" and 0.005 is "KAPANDI".
    if (!isOpen(batch))
        return QStringLiteral("KAPANDI");
    if (batch.remainingKg >= batch.netKg)
        return QStringLiteral("AKTİF");
    return QStringLiteral("KISMİ KESİLDİ");
}

QString CustomerEscrowTabView::batchesBadge(const QList<CustomerHazelnutEscrowEntity> &batches)
{
    // No batches means no badge at all. Three open out of three give "3 Aktif"; two open out of
    // five give "2 Aktif / 5 Toplam".
    if (batches.isEmpty())
        return {};
    const int active = summarize(batches).activeCount;
    if (active == batches.size())
        return QString::number(active) + QStringLiteral(" Aktif");
    return QString::number(active) + QStringLiteral(" Aktif / ") + QString::number(batches.size())
            + QStringLiteral(" Toplam");
}

QList<std::pair<QString, QList<CustomerEscrowMovementEntity>>>
CustomerEscrowTabView::groupMovementsByMonth(QList<CustomerEscrowMovementEntity> movements)
{
    // Newest first, and movements with the same time keep the order they came in. The list is a
    // copy, so the caller's order is untouched.
    std::stable_sort(movements.begin(), movements.end(),
                     [](const auto &a, const auto &b) { return a.date > b.date; });
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    QList<std::pair<QString, QList<CustomerEscrowMovementEntity>>> groups;
    for (const CustomerEscrowMovementEntity &m : movements) {
        // The plain rule on purpose: "Ekim" becomes "EKIM", as the month titles are printed.
        const QString title = turkish.toString(m.date, QStringLiteral("MMMM yyyy")).toUpper();
        // The title is the key of a group. It holds the year too, so March of two years makes two
        // groups. As the movements are already sorted, the groups come out newest month first.
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const auto &g) { return g.first == title; });
        if (it == groups.end())
            groups.push_back({ title, { m } });
        else
            it->second.push_back(m);
    }
    return groups;
}

CustomerEscrowTabView::CustomerEscrowTabView(Container &container, CustomerEntity customer,
                                             QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_customer(std::move(customer))
{
    setObjectName(QStringLiteral("customerEscrowTab"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString id = m_customer.id;
    // A change in any of the three rebuilds the whole page, so no handler has to update a single
    // label. The direct render() at the end draws the first page without waiting for a change.
    m_container.listen(customerEscrowsProvider(id), this, [this] { render(); });
    m_container.listen(customerEscrowMovementsProvider(id), this, [this] { render(); });
    m_container.listen(customerEscrowSubTabProvider(id), this, [this] { render(); });
    render();
}

void CustomerEscrowTabView::render()
{
    const auto batches = m_container.read(customerEscrowsProvider(m_customer.id));
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 8, 16, 24);
    column->setSpacing(12);
    // These point into the page that is about to go, and the error and waiting branches do not set
    // them again. Cleared, they tell eventFilter(), onBatchClicked() and applyWidth() that there
    // is no list or summary to work on.
    m_batchList = nullptr;
    m_movementList = nullptr;
    m_summaryGrid = nullptr;
    // The error shows only when there is no value to fall back on. If a refresh fails while older
    // batches are still held, the last branch runs and the page stays usable.
    if (!batches->hasValue() && batches->hasError()) {
        QLabel *error = KitText::label(QStringLiteral("Emanet bilgileri yüklenemedi: ")
                                               + batches->error().message,
                                       AppTextStyle::bodyMedium, page);
        error->setObjectName(QStringLiteral("escrowError"));
        KitText::setColor(error, AppColors::error);
        error->setWordWrap(true);
        column->addWidget(error, 0, Qt::AlignCenter);
    } else if (!batches->hasValue()) {
        column->addWidget(new CircularProgress(AppColors::primary, 32, page), 0, Qt::AlignCenter);
    } else {
        // Kept beyond this call, because the receipt message and the receipt print add up the
        // customer's total from it later.
        m_batches = batches->value();
        const int tab = m_container.read(customerEscrowSubTabProvider(m_customer.id))->state();
        column->addWidget(buildSummary(summarize(m_batches)));
        column->addWidget(buildSwitcher(tab, m_batches));
        column->addWidget(tab == 1 ? buildBatches(m_batches) : buildMovements());
    }
    column->addStretch(1);
    if (m_content) {
        // A refresh may come from a handler inside the old content, so it goes later.
        m_content->hide();
        // Detaching takes the old page out of the layout at once, so two pages never share the tab
        // while the deletion waits for the event loop.
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    m_content = page;
    layout()->addWidget(page);
    // buildSummary() leaves its grid empty and applyWidth() fills it, so this call is needed after
    // each rebuild and not just after a resize.
    applyWidth();
}

void CustomerEscrowTabView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidth();
}

void CustomerEscrowTabView::applyWidth()
{
    if (!m_summaryGrid)
        return;
    // The card's own padding and the page's margins leave this much for the figures.
    const bool oneRow = width() - 32 >= kEscrowOneRowFromWidth;
    m_oneRow = oneRow;
    // Both blocks are taken out and placed anew, which lets this run at every resize. Right after
    // a rebuild they are not in the grid yet, and removing them then does nothing.
    m_summaryGrid->removeWidget(m_summaryFigures);
    m_summaryGrid->removeWidget(m_summaryButtons);
    if (oneRow) {
        m_summaryGrid->addWidget(m_summaryFigures, 0, 0);
        m_summaryGrid->addWidget(m_summaryButtons, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
    } else {
        // When stacked, both blocks span the two columns, so the figures get the full width and
        // the buttons are centred under them. A tab 600 wide ends up here, as 600 - 32 = 568 is
        // below 620.
        m_summaryGrid->addWidget(m_summaryFigures, 0, 0, 1, 2);
        m_summaryGrid->addWidget(m_summaryButtons, 1, 0, 1, 2, Qt::AlignHCenter);
    }
}

QWidget *CustomerEscrowTabView::buildSummary(const Summary &summary)
{
    auto *inner = new QWidget;
    m_summaryGrid = new QGridLayout(inner);
    m_summaryGrid->setContentsMargins(0, 0, 0, 0);
    m_summaryGrid->setHorizontalSpacing(12);
    m_summaryGrid->setVerticalSpacing(14);
    m_summaryFigures = new QWidget(inner);
    auto *figures = new QHBoxLayout(m_summaryFigures);
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setSpacing(10);
    const auto figure = [&](const QString &value, const QString &label, const QColor &color,
                            const QString &name) {
        auto *v = new QVBoxLayout;
        v->setSpacing(2);
        QLabel *valueLabel = KitText::label(value, escrowFont(AppTextStyle::titleMedium, QFont::Bold),
                                            color, m_summaryFigures);
        valueLabel->setObjectName(name);
        v->addWidget(valueLabel);
        QLabel *caption = KitText::label(label, AppTextStyle::bodySmall, m_summaryFigures);
        KitText::setColor(caption, AppColors::muted);
        v->addWidget(caption);
        figures->addLayout(v, 1);
    };
    figure(HazelnutFormats::kgWithUnit(summary.remainingKg), QStringLiteral("Kalan Emanet Fındık"),
           kEscrowGreen, QStringLiteral("escrowRemaining"));
    figure(HazelnutFormats::rendiment(summary.averageRendiment), QStringLiteral("Ortalama Randıman"),
           AppColors::ink, QStringLiteral("escrowRendiment"));
    figure(QString::number(summary.activeCount) + QStringLiteral(" Parti"),
           QStringLiteral("Aktif Parti Sayısı"), kEscrowAmber, QStringLiteral("escrowActive"));

    m_summaryButtons = new QWidget(inner);
    // The buttons wrap where the card is narrow instead of widening the page.
    auto *buttons = new KitFlowLayout(m_summaryButtons, 8);
    buttons->setContentsMargins(0, 0, 0, 0);
    const auto button = [&](const QString &text, const QString &icon, const QString &name,
                            bool primary) {
        auto *b = new QPushButton(HazelnutFormats::buttonText(text), m_summaryButtons);
        b->setObjectName(name);
        b->setIcon(KitIcon::icon(icon, primary ? QColor(Qt::white) : AppColors::primary, 18));
        if (!primary)
            b->setProperty("kind", QStringLiteral("outlined"));
        b->setMinimumHeight(40);
        b->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(b);
        return b;
    };
    connect(button(QStringLiteral("Fındık Avansı"), QStringLiteral("handshake"),
                   QStringLiteral("advanceButton"), false),
            &QPushButton::clicked, this, [this] { openAdvance(); });
    connect(button(QStringLiteral("Emanet Girişi"), QStringLiteral("add"),
                   QStringLiteral("intakeButton"), true),
            &QPushButton::clicked, this, [this] { openIntake(); });
    // With no weight left there is nothing to cut, so the button is not created at all. The
    // handler copies the summary, because the one passed in is gone by the time of a click; the
    // dialog thus gets the batches and totals that were on screen.
    if (summary.remainingKg > 0.01)
        connect(button(QStringLiteral("Fiyat Kes & Mahsup Et"), QStringLiteral("price_check"),
                       QStringLiteral("bulkCutButton"), false),
                &QPushButton::clicked, this, [this, summary] { openBulkCut(summary); });
    auto *card = new KorvaneSurface(inner, QMargins(16, 14, 16, 14));
    card->setObjectName(QStringLiteral("escrowSummary"));
    return card;
}

QWidget *CustomerEscrowTabView::buildSwitcher(int selected,
                                              const QList<CustomerHazelnutEscrowEntity> &batches)
{
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const auto movements = m_container.read(customerEscrowMovementsProvider(m_customer.id));
    // While the movements are loading or have failed the count is zero, and a zero count gets no
    // badge, so the segment never claims that there are none.
    const int movementCount = movements->hasValue() ? int(movements->value().size()) : 0;
    const auto segment = [&](int index, const QString &icon, const QString &text,
                             const QString &badge) {
        const bool on = index == selected;
        auto *b = new QPushButton(badge.isEmpty() ? text : text + QStringLiteral("  ·  ") + badge, bar);
        b->setObjectName(QStringLiteral("segment%1").arg(index));
        b->setProperty("badge", badge);
        b->setCheckable(true);
        b->setChecked(on);
        b->setMinimumHeight(40);
        b->setIcon(KitIcon::icon(icon, on ? QColor(Qt::white) : AppColors::muted, 18));
        b->setStyleSheet(QStringLiteral("QPushButton { border-radius: 12px; font-weight: 600; color: %1;"
                                        " background: %2; border: 1px solid %3; }")
                                 .arg(on ? QStringLiteral("white") : AppColors::ink.name(),
                                      on ? AppColors::primary.name() : AppColors::surface.name(),
                                      on ? AppColors::primary.name() : AppColors::border.name()));
        // The click just stores the index. The page changes when the sub-tab listener calls
        // render(), which reads the index back and picks the list to build.
        connect(b, &QPushButton::clicked, this, [this, index] {
            m_container.read(customerEscrowSubTabProvider(m_customer.id))->setState(index);
        });
        row->addWidget(b, 1);
    };
    segment(0, QStringLiteral("history"), QStringLiteral("Emanet Hareketleri"),
            movementCount > 0 ? QString::number(movementCount) : QString());
    segment(1, QStringLiteral("inventory"), QStringLiteral("Emanet Partileri"), batchesBadge(batches));
    return bar;
}

QWidget *CustomerEscrowTabView::buildBatches(const QList<CustomerHazelnutEscrowEntity> &batches)
{
    if (batches.isEmpty()) {
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("batchesEmpty"));
        auto *v = new QVBoxLayout(empty);
        v->setContentsMargins(0, 24, 0, 0);
        v->setSpacing(10);
        auto *icon = new QLabel(empty);
        icon->setPixmap(KitIcon::pixmap(QStringLiteral("inventory"), AppColors::hint, 56, 2.0));
        icon->setFixedSize(56, 56);
        icon->setScaledContents(true);
        v->addWidget(icon, 0, Qt::AlignHCenter);
        QLabel *text = KitText::label(QStringLiteral("Bu müşteriye ait emanet fındık kaydı bulunmuyor."),
                                      AppTextStyle::bodyMedium, empty);
        KitText::setColor(text, AppColors::muted);
        v->addWidget(text, 0, Qt::AlignHCenter);
        auto *first = new QPushButton(QStringLiteral("İlk Emanet Fındığı Kabul Et"), empty);
        first->setObjectName(QStringLiteral("firstIntakeButton"));
        first->setIcon(KitIcon::icon(QStringLiteral("add"), Qt::white, 18));
        first->setMinimumHeight(40);
        connect(first, &QPushButton::clicked, this, [this] { openIntake(); });
        v->addWidget(first, 0, Qt::AlignHCenter);
        return empty;
    }
    m_batchList = new EscrowContentList;
    m_batchList->setObjectName(QStringLiteral("batchList"));
    // The list is the parent of its model and its delegate, so the three are deleted together when
    // the page is replaced.
    m_batchModel = new EscrowBatchModel(m_batchList);
    m_batchModel->setBatches(batches);
    m_batchDelegate = new EscrowBatchDelegate(m_batchList);
    // The delegate keeps a pointer to the model's list and makes no copy. It must point at the
    // model that is set on the view, or the painted cards and the rows would not match.
    m_batchDelegate->setBatches(&m_batchModel->batches());
    m_batchList->setItemDelegate(m_batchDelegate);
    m_batchList->setModel(m_batchModel);
    // An item view receives its mouse events on the viewport, so a filter on the list itself would
    // not see the clicks.
    m_batchList->viewport()->installEventFilter(this);
    m_batchList->fitToRows();
    return m_batchList;
}

bool CustomerEscrowTabView::eventFilter(QObject *watched, QEvent *event)
{
    if (m_movementList && watched == m_movementList->viewport()
        && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex index = m_movementList->indexAt(mouse->position().toPoint());
        // A month title is a row as well, but it has no movement behind it, so a click on it does
        // nothing. Other buttons than the left one are ignored.
        if (mouse->button() == Qt::LeftButton && index.isValid()
            && index.row() < m_movementModel->rows().size()
            && m_movementModel->rows()[index.row()].monthTitle.isEmpty())
            openMovement(m_movementModel->rows()[index.row()].movement);
    }
    // The buttons are parts of the drawn cards; a release over one runs it.
    if (m_batchList && watched == m_batchList->viewport()
        && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            const QPoint at = mouse->position().toPoint();
            // The action may open a dialog or lead to a rebuild of the page, so it waits until the
            // list has finished with this event. Only the position is carried over, and the batch
            // is looked up when the timer fires. With the tab as context the call is dropped if
            // the tab is deleted first.
            QTimer::singleShot(0, this, [this, at] { onBatchClicked(at); });
        }
    }
    // The filter looks on and does not swallow the event, so the list still handles it in the
    // usual way.
    return QWidget::eventFilter(watched, event);
}

void CustomerEscrowTabView::onBatchClicked(const QPoint &pos)
{
    // The page may have been rebuilt between the release and this call. If it now shows the other
    // sub-tab, an error or the progress ring, there is no batch list to search.
    if (!m_batchList)
        return;
    const QModelIndex index = m_batchList->indexAt(pos);
    if (!index.isValid() || index.row() >= m_batchModel->batches().size())
        return;
    // A copy, since a refresh set off by the action can replace the model that holds the original.
    const CustomerHazelnutEscrowEntity batch = m_batchModel->batches()[index.row()];
    // visualRect() is the row in viewport coordinates, the same rectangle paint() got as
    // option.rect. The hit areas therefore fall exactly on the painted buttons.
    const QRect rect = m_batchList->visualRect(index);
    if (EscrowBatchDelegate::actionRect(rect, batch, EscrowBatchDelegate::WhatsApp).contains(pos))
        sendBatchText(batch);
    else if (EscrowBatchDelegate::actionRect(rect, batch, EscrowBatchDelegate::Print).contains(pos))
        printBatch(batch);
    else if (EscrowBatchDelegate::actionRect(rect, batch, EscrowBatchDelegate::Labels).contains(pos))
        printLabels(batch);
    else if (EscrowBatchDelegate::actionRect(rect, batch, EscrowBatchDelegate::Cut).contains(pos))
        openPriceCut(batch);
}

QWidget *CustomerEscrowTabView::buildMovements()
{
    const auto movements = m_container.read(customerEscrowMovementsProvider(m_customer.id));
    // The movements load apart from the batches and have their own error, waiting and empty views,
    // so trouble here leaves the summary and the switcher above in place.
    if (!movements->hasValue() && movements->hasError()) {
        QLabel *error = KitText::label(QStringLiteral("Hareketler yüklenemedi: ")
                                               + movements->error().message,
                                       AppTextStyle::bodyMedium);
        KitText::setColor(error, AppColors::error);
        error->setObjectName(QStringLiteral("movementsError"));
        return error;
    }
    if (!movements->hasValue())
        return new CircularProgress(AppColors::primary, 28);
    if (movements->value().isEmpty()) {
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("movementsEmpty"));
        auto *v = new QVBoxLayout(empty);
        v->setSpacing(8);
        auto *icon = new QLabel(empty);
        icon->setPixmap(KitIcon::pixmap(QStringLiteral("history"), AppColors::hint, 48, 2.0));
        icon->setFixedSize(48, 48);
        icon->setScaledContents(true);
        v->addWidget(icon, 0, Qt::AlignHCenter);
        v->addWidget(KitText::label(QStringLiteral("Henüz emanet hareketi yok"),
                                    escrowFont(AppTextStyle::titleSmall, QFont::Bold), AppColors::ink,
                                    empty),
                     0, Qt::AlignHCenter);
        QLabel *text = KitText::label(QStringLiteral("Müşteri emanet fındık bıraktığında veya fiyat "
                                                     "kesildiğinde burada geçmiş hareketler listelenir."),
                                      AppTextStyle::bodySmall, empty);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        KitText::setColor(text, AppColors::muted);
        v->addWidget(text);
        auto *first = new QPushButton(QStringLiteral("İlk Emanet Fındığı Kabul Et"), empty);
        first->setObjectName(QStringLiteral("firstIntakeButton"));
        first->setIcon(KitIcon::icon(QStringLiteral("add"), Qt::white, 18));
        first->setMinimumHeight(40);
        connect(first, &QPushButton::clicked, this, [this] { openIntake(); });
        v->addWidget(first, 0, Qt::AlignHCenter);
        return new KorvaneSurface(empty, QMargins(16, 20, 16, 20));
    }
    m_movementList = new EscrowContentList;
    m_movementList->setObjectName(QStringLiteral("movementList"));
    m_movementModel = new EscrowMovementModel(m_movementList);
    m_movementModel->setMovements(movements->value());
    m_movementDelegate = new EscrowMovementDelegate(m_movementList);
    // As with the batches, the delegate reads the model's own rows through a pointer. It needs the
    // neighbours too, since a row looks at the one above to know whether it starts a card.
    m_movementDelegate->setRows(&m_movementModel->rows());
    m_movementList->setItemDelegate(m_movementDelegate);
    m_movementList->setModel(m_movementModel);
    m_movementList->viewport()->installEventFilter(this);
    m_movementList->viewport()->setCursor(Qt::PointingHandCursor);
    m_movementList->fitToRows();
    return m_movementList;
}

void CustomerEscrowTabView::openPriceCut(const CustomerHazelnutEscrowEntity &batch)
{
    // The batch is captured by value because the dialog opens from the permission callback, when
    // the reference may no longer hold. The customer is read at that moment instead, for a current
    // balance.
    openMoneyDialog(this, m_container, HazelnutController::kPriceCutAction,
                    QStringLiteral("showPriceCutDialog"), [batch](CustomerEscrowTabView &view) {
                        return PriceCutDialog::showPriceCutDialog(
                                HazelnutFormats::dialogHost(&view), view.m_container,
                                view.currentCustomer(), batch);
                    });
}

void CustomerEscrowTabView::openBulkCut(const Summary &summary)
{
    openMoneyDialog(this, m_container, HazelnutController::kPriceCutAction,
                    QStringLiteral("showBulkPriceCutDialog"), [summary](CustomerEscrowTabView &view) {
                        // The open batches, their average and their total come from one summary,
                        // so the three agree with each other even if the provider has moved on
                        // since.
                        return BulkPriceCutDialog::showBulkPriceCutDialog(
                                HazelnutFormats::dialogHost(&view), view.m_container,
                                view.currentCustomer(), summary.active, summary.averageRendiment,
                                summary.remainingKg);
                    });
}

CustomerEntity CustomerEscrowTabView::currentCustomer() const
{
    // The debt the settlement works on is the one stored now, not the one the page opened with.
    try {
        // When the stored customer is not loaded, is absent or cannot be read, the one given to
        // the page stands in, so a cut can still be opened. Only a read that throws is logged. The
        // price cut dialogs use this; the other actions pass m_customer.
        const auto stored = m_container.read(customerDetailProvider(m_customer.id));
        if (stored->hasValue() && stored->value())
            return *stored->value();
    } catch (...) {
        qCWarning(lcUi).noquote() << QStringLiteral("[CustomerEscrowTabView] Müşteri ")
                        + m_customer.id
                        + QStringLiteral(" yenilenemedi, sayfa açılışındaki bakiye kullanılıyor: ")
                        + HazelnutFormats::currentErrorText();
    }
    return m_customer;
}

void CustomerEscrowTabView::openAdvance()
{
    openMoneyDialog(this, m_container, HazelnutController::kAdvanceAction,
                    QStringLiteral("showAddAdvanceDialog"), [](CustomerEscrowTabView &view) {
                        return AdvanceDialog::showAddAdvanceDialog(
                                HazelnutFormats::dialogHost(&view), view.m_container,
                                view.m_customer);
                    });
}

void CustomerEscrowTabView::openMovement(const CustomerEscrowMovementEntity &movement)
{
    runDetached(EscrowMovementDialog::showMovementDetailDialog(HazelnutFormats::dialogHost(this), m_container,
                                                               m_customer, movement),
                QStringLiteral("showMovementDetailDialog"));
}

void CustomerEscrowTabView::sendBatchText(const CustomerHazelnutEscrowEntity &batch)
{
    // Adds up every batch of the customer, closed ones with their remnants included, while
    // summarize() counts open ones alone. With 200 kg open and 0.005 kg left on a closed batch the
    // message gets 200.005 and the summary card 200.
    double total = 0.0;
    for (const CustomerHazelnutEscrowEntity &b : m_batches)
        total += b.remainingKg;
    const QString text = HazelnutReceiptService::formatEscrowWhatsAppMessage(
            HazelnutMessages::businessName(m_container), m_customer, batch, total);
    runDetached(HazelnutMessages::send(this, m_container, QStringLiteral("hazelnut_escrow_created"), text,
                                       m_customer.phone),
                QStringLiteral("sendEscrowWhatsApp"));
}

void CustomerEscrowTabView::openIntake()
{
    runDetached(EscrowIntakeDialog::showAddEscrowDialog(HazelnutFormats::dialogHost(this), m_container,
                                                        m_customer),
                QStringLiteral("showAddEscrowDialog"));
}

namespace {

// The arguments are taken by value because the coroutine lives on after its caller returns, when
// references could be dangling. The shared pointer keeps the controller alive until the print
// ends, and the tab is not touched, so it may close in the meantime.
QCoro::Task<> runEscrowPrint(std::shared_ptr<HazelnutController> controller, CustomerEntity customer,
                             CustomerHazelnutEscrowEntity batch, double total)
{
    try {
        auto printing = controller->printEscrow(customer, batch, total);
        co_await printing;
    } catch (...) {
        // The error text is taken from the exception being handled, so it has to be built inside
        // the catch block.
        HazelnutFormats::notifyFailureText(QStringLiteral("Yazdırma hatası: ")
                                           + HazelnutFormats::currentErrorText());
        co_return;
    }
    // Reached only when neither the call nor the await threw, so success and failure are never
    // both reported.
    HazelnutFormats::notifySuccess(QStringLiteral("Emanet makbuzu yazıcıya gönderildi."));
}

} // namespace

void CustomerEscrowTabView::printBatch(const CustomerHazelnutEscrowEntity &batch)
{
    // The receipt states the customer's total over all batches beside the printed one, added up
    // the same way as for the message in sendBatchText().
    double total = 0.0;
    for (const CustomerHazelnutEscrowEntity &b : m_batches)
        total += b.remainingKg;
    runDetached(runEscrowPrint(m_container.read(hazelnutControllerProvider), m_customer, batch, total),
                QStringLiteral("printEscrow"));
}

void CustomerEscrowTabView::printLabels(const CustomerHazelnutEscrowEntity &batch)
{
    // From the card this runs only for a batch with at least one sack, because the label button
    // has no rectangle otherwise.
    runDetached(EscrowMovementDialog::printSackLabels(m_container.read(hazelnutControllerProvider), m_customer,
                                                      batch),
                QStringLiteral("printSackLabels"));
}

// One setting for each customer id, so switching one customer's view leaves the others alone. It
// starts at 0, the movements; 1 is the batches, as numbered in buildSwitcher() and tested in
// render().
const ProviderFamily<EscrowSubTabSetting, QString> customerEscrowSubTabProvider {
    "customerEscrowSubTabProvider",
    [](Ref &, const QString &) { return std::make_shared<EscrowSubTabSetting>(0); },
    AutoDispose::Yes
};

} // namespace korvane
