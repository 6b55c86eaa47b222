/*
 * Provides the building blocks of the orders list: functions that turn orders into labels,
 * colours, day groups and amounts, and the widgets that show them. A page can group its orders by
 * day, put a header over each group and a card under it for each order, and offer the action bar
 * for bulk work. The widgets change no order themselves; they emit requests. Selection flows back
 * in through setSelectionState(), setAllSelected() and setSelectedCount(), so the owner of the
 * selection must call these after a change.
 */
#include "presentation/pages/orders/orders_list_parts.h"

#include "config/theme/app_colors.h"
#include "domain/utils/order_status.h"
#include "domain/utils/phone_numbers.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>
#include <map>

namespace korvane {

namespace {

// QString::number() ignores the user's locale, so 1234.5 becomes "₺1234.50", with a point and no
// thousands separator.
QString ordersListMoney(double amount)
{
    return QStringLiteral("₺") + QString::number(amount, 'f', 2);
}

// Quantity × unit price over the lines, each missing or unreadable figure counted as 0.
double ordersListLineSum(const OrderEntity &order)
{
    double sum = 0.0;
    for (const Json &line : order.items) {
        const auto number = [&line](const char *key) -> double {
            const auto it = line.find(key);
            return it != line.end() && it->is_number() ? it->get<double>() : 0.0;
        };
        sum += number("quantity") * number("unit_price");
    }
    return sum;
}

} // namespace

// Statuses that orderStatusKind() recognises are settled in the switch. The remaining ones are
// matched by their text, and whatever matches nothing gets the grey "Diğer", so a caller gets a
// usable label, colours and icon for any string.
OrderStatusMeta orderStatusMeta(const QString &status)
{
    switch (orderStatusKind(status)) {
    case OrderStatusKind::created:
        return {
            QStringLiteral("Yeni"), QColor(0x0284C7), QColor(0xE0F2FE), QStringLiteral("bell")
        };
    case OrderStatusKind::preparing:
        return { QStringLiteral("Hazırlanıyor"),
                 QColor(0xD97706),
                 QColor(0xFEF3C7),
                 QStringLiteral("hourglass") };
    case OrderStatusKind::ready:
        return { QStringLiteral("Hazır"),
                 QColor(0x16A34A),
                 QColor(0xDCFCE7),
                 QStringLiteral("check_circle") };
    case OrderStatusKind::shipped:
        return { QStringLiteral("Kuryede / Yolda"),
                 QColor(0x7C3AED),
                 QColor(0xEDE9FE),
                 QStringLiteral("send") };
    case OrderStatusKind::delivered:
        return { QStringLiteral("Teslim Edildi"),
                 QColor(0x475569),
                 QColor(0xE2E8F0),
                 QStringLiteral("check") };
    case OrderStatusKind::cancelled:
        return {
            QStringLiteral("İptal"), QColor(0xDC2626), QColor(0xFEE2E2), QStringLiteral("cancel")
        };
    // Leaves the switch instead of returning, so that the payment-like statuses below can still be
    // matched.
    case OrderStatusKind::other:
        break;
    }
    // Trimming and lower-casing make " Paid " match "paid".
    const QString key = status.trimmed().toLower();
    if (key == QLatin1String("paid"))
        return {
            QStringLiteral("Ödendi"), QColor(0x0D9488), QColor(0xCCFBF1), QStringLiteral("money")
        };
    if (key == QLatin1String("refunded") || key == QLatin1String("returned"))
        return { QStringLiteral("İade Edildi"),
                 QColor(0xDB2777),
                 QColor(0xFCE7F3),
                 QStringLiteral("undo") };
    if (key == QLatin1String("unpaid") || key == QLatin1String("failed"))
        return {
            QStringLiteral("Ödenmedi"), QColor(0xEA580C), QColor(0xFFEDD5), QStringLiteral("error")
        };
    return { QStringLiteral("Diğer"), QColor(0x64748B), QColor(0xF1F5F9), QStringLiteral("info") };
}

// The one rule for what bulk selection may include. Both OrderDayGroup::selectableIds() and
// OrderCard use it, so a day's toggle and its cards agree on which orders are locked.
bool isSelectableOrder(const OrderEntity &order)
{
    return !isDeliveredOrderStatus(order.status);
}

QStringList OrderDayGroup::selectableIds() const
{
    QStringList ids;
    for (const OrderEntity &order : orders)
        if (isSelectableOrder(order))
            ids << order.id;
    return ids;
}

QString formatOrderGroupTitle(const QDate &day, const QDate &today)
{
    // The table starts on Monday because dayOfWeek() returns 1 for Monday and 7 for Sunday;
    // subtracting 1 gives the index. A Wednesday, 5 March, becomes "05.03 Çrş".
    static const char *const weekdays[] = { "Pzt", "Sal", "Çrş", "Per", "Cum", "Cts", "Paz" };
    const QString text = day.toString(QStringLiteral("dd.MM")) + u' '
            + QString::fromUtf8(weekdays[day.dayOfWeek() - 1]);
    // The count is positive for past days: 0 is today and 1 is yesterday. Older days, and future
    // ones with a negative count, get the bare date text.
    const qint64 days = day.daysTo(today);
    if (days == 0)
        return QStringLiteral("Bugün • ") + text;
    if (days == 1)
        return QStringLiteral("Dün • ") + text;
    return text;
}

QList<OrderDayGroup> groupOrdersByDay(const QList<OrderEntity> &orders, const QDate &today)
{
    // The map is sorted by descending date, so the newest day comes out first whatever the order
    // of the input. Within a day the orders keep their input order, and a day without orders gets
    // no group.
    std::map<QDate, OrderDayGroup, std::greater<>> byDay;
    for (const OrderEntity &order : orders) {
        // The date is read in createdAt's own time zone setting; nothing is converted here, so
        // that setting decides which day an order near midnight falls in.
        const QDate date = order.createdAt.date();
        OrderDayGroup &group = byDay[date];
        group.date = date;
        group.orders << order;
        // The day total adds up totalAmount(), while a card's figure comes from
        // orderCardAmounts(). The two are worked out separately, so a change to one does not carry
        // over to the other.
        group.totalAmount += order.totalAmount();
    }
    QList<OrderDayGroup> groups;
    for (auto &[date, group] : byDay) {
        // Titles are made once the grouping is finished, so each day is formatted once rather than
        // once per order.
        group.title = formatOrderGroupTitle(date, today);
        groups << std::move(group);
    }
    return groups;
}

// Works from the line items and the discount. Lines of 100 with a discount of 30 show 70 with 100
// struck through; a discount of 120 shows 0 with 100 struck through; without a discount 100 is
// shown and nothing is struck.
OrderCardAmounts orderCardAmounts(const OrderEntity &order)
{
    OrderCardAmounts amounts;
    const double lineSum = ordersListLineSum(order);
    const double net = std::max(0.0, lineSum - order.discountAmount);
    // The fallback to the line sum applies when the net is 0 and there is no discount. It matters
    // for a negative sum, which is then shown as it is instead of as 0.
    amounts.shown = net > 0.0 || order.discountAmount > 0.0 ? net : lineSum;
    if (order.discountAmount > 0.0)
        amounts.struck = lineSum;
    return amounts;
}

QString
orderCardTitle(const OrderEntity &order, const QHash<QString, QString> *lookup, bool lookupLoading)
{
    // The name stored on the order wins over the lookup, so such a card needs no customer data to
    // be loaded. A name of blanks counts as missing.
    const QString stored = order.customerName.value_or(QString()).trimmed();
    if (!stored.isEmpty())
        return stored;
    if (order.customerId.isEmpty())
        return QStringLiteral("Genel Müşteri");
    // The lookup may be null. An id that is not found reads "..." while names are still loading
    // and as an unknown customer after that, so the title has to be worked out again once loading
    // ends.
    if (lookup) {
        if (const auto it = lookup->constFind(order.customerId); it != lookup->cend())
            return *it;
    }
    return lookupLoading ? QStringLiteral("...") : QStringLiteral("Bilinmeyen Müşteri");
}

// Takes the second field of a scanned order code: "order|A12|x" gives "A12". Any other text, and a
// code whose second field is empty, is returned whole apart from the trimmed blanks.
QString orderScanSearchQuery(const QString &scanned)
{
    const QString text = scanned.trimmed();
    if (text.startsWith(QLatin1String("order|"))) {
        const QStringList parts = text.split(u'|');
        if (parts.size() >= 2 && !parts.at(1).isEmpty())
            return parts.at(1);
    }
    return text;
}

// --- badge ---------------------------------------------------------------------------------

OrderStatusBadge::OrderStatusBadge(const QString &status, QWidget *parent)
    : QWidget(parent)
    , m_meta(orderStatusMeta(status))
{
    setObjectName(QStringLiteral("orderStatusBadge"));
    QFont f = font();
    f.setPixelSize(11);
    f.setBold(true);
    setFont(f);
    // The fixed policy holds the badge at its sizeHint(), so a layout cannot stretch the pill.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Adds 8 px on the left and right of the label and 3 px above and below. It measures with the
// widget's own font, so the font set in the constructor decides the size.
QSize OrderStatusBadge::sizeHint() const
{
    const QFontMetrics metrics(font());
    return { metrics.horizontalAdvance(m_meta.label) + 16, metrics.height() + 6 };
}

void OrderStatusBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_meta.background);
    // A corner radius of half the height gives fully rounded ends.
    painter.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    painter.setPen(m_meta.color);
    painter.drawText(rect(), Qt::AlignCenter, m_meta.label);
}

// --- card ----------------------------------------------------------------------------------

OrderCard::OrderCard(const OrderEntity &order, const QString &title, QWidget *parent)
    : QAbstractButton(parent)
    , m_order(order)
    , m_title(title)
    , m_meta(orderStatusMeta(order.status))
    , m_amounts(orderCardAmounts(order))
    , m_selectable(isSelectableOrder(order))
{
    // The status look, the amounts and the selectable flag were worked out from the copied order
    // in the initialiser list. The methods below read these stored values, so they do not follow
    // later changes to the caller's order.
    setObjectName(QStringLiteral("orderCard:") + order.id);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The card paints its own text and sets no button text, so assistive tools depend on this name
    // to tell the cards apart.
    setAccessibleName(m_title + QStringLiteral(" #") + m_order.displayNumber());
    m_longPress = new QTimer(this);
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(kLongPressMs);
    // isDown() turns false when the pointer is dragged off the card, so a press that has wandered
    // away does not count as a long press. The flag is set before the signal, so it already stands
    // when listeners react.
    connect(m_longPress, &QTimer::timeout, this, [this] {
        if (m_selectionMode || !isDown())
            return;
        m_longPressFired = true;
        Q_EMIT longPressed();
    });
    connect(this, &QAbstractButton::clicked, this, &OrderCard::onClicked);
}

QString OrderCard::amountText() const
{
    return ordersListMoney(m_amounts.shown);
}

QString OrderCard::struckText() const
{
    return m_amounts.struck ? ordersListMoney(*m_amounts.struck) : QString();
}

// Called by the owner of the selection; the card does not change these two flags on a click. An
// unchanged state returns early and saves a repaint.
void OrderCard::setSelectionState(bool selectionMode, bool selected)
{
    if (m_selectionMode == selectionMode && m_selected == selected)
        return;
    m_selectionMode = selectionMode;
    // A delivered order stays unselected even when the caller passes true, for example when a
    // whole day is marked.
    m_selected = selected && m_selectable;
    if (showsLock())
        setToolTip(QStringLiteral("Teslim edilmiş siparişler toplu işleme kapalıdır"));
    else
        setToolTip(QString());
    update();
}

QSize OrderCard::sizeHint() const
{
    return { 360, kHeight };
}

// Clearing the flag at each press keeps an earlier long press from swallowing this one's release.
// The base class runs first so that isDown() is already true while the timer counts. In selection
// mode the timer is not started, since a plain click toggles there.
void OrderCard::mousePressEvent(QMouseEvent *event)
{
    m_longPressFired = false;
    QAbstractButton::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && !m_selectionMode)
        m_longPress->start();
}

void OrderCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Stopped before anything else, so a release before kLongPressMs has passed remains an
    // ordinary click.
    m_longPress->stop();
    if (m_longPressFired) {
        // The press already acted; letting the release through would also open the order.
        setDown(false);
        // The base handler is skipped on this path, which is why the pressed look and the flag are
        // both reset by hand.
        m_longPressFired = false;
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

// A click opens the order outside selection mode. Inside it, a selectable card asks for the
// opposite of its present state, and a delivered one explains itself in a short notice.
void OrderCard::onClicked()
{
    if (!m_selectionMode) {
        Q_EMIT openRequested();
        return;
    }
    if (m_selectable) {
        // Sends the wanted state, not the current one; m_selected changes when the owner answers
        // through setSelectionState().
        Q_EMIT selectionToggled(!m_selected);
        return;
    }
    AppNotification notice;
    notice.text = QStringLiteral("Teslim edilmiş siparişler toplu işlemden etkilenmez.");
    notice.duration = std::chrono::seconds(1);
    AppNotificationHost::show(std::move(notice));
}

// Paints the whole card without child widgets. The right column is measured first because its text
// sets its width; the title and detail on the left are then shortened to fit what remains.
void OrderCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (showsLock())
        painter.setOpacity(0.6);

    // The 1 px inset leaves room for the 2 px selection border, half of which falls outside the
    // frame's edge and would otherwise be cut off.
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Both flags are needed, so a selected flag left over from before does not colour the card
    // once selection mode has ended.
    const bool selected = m_selectionMode && m_selected;
    painter.setPen(QPen(selected ? AppColors::primary : AppColors::border, selected ? 2.0 : 1.0));
    QColor fill = selected ? QColor(0xDCFCE7) : QColor(Qt::white);
    // The pressed tint is a very light shade of the status colour. A selected card keeps its green
    // fill while pressed.
    if (isDown() && !selected)
        fill = m_meta.color.lighter(190);
    painter.setBrush(fill);
    painter.drawRoundedRect(frame, 14, 14);

    // This is the running left edge. Selection mode moves it by 32 px (the 22 px box and a 10 px
    // gap), and the status stripe by another 14 px (4 px wide and a 10 px gap), so what follows
    // shifts along by itself.
    qreal x = frame.left() + 12;
    const qreal top = frame.top() + 12;
    const qreal bottom = frame.bottom() - 12;
    if (m_selectionMode) {
        const QRectF box(x, frame.center().y() - 11, 22, 22);
        if (m_selectable) {
            painter.setPen(QPen(m_selected ? AppColors::primary : AppColors::hint, 2));
            painter.setBrush(m_selected ? AppColors::primary : QColor(Qt::white));
            painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), 4, 4);
            if (m_selected)
                painter.drawPixmap(box.adjusted(3, 3, -3, -3).toRect(),
                                   KitIcon::pixmap(QStringLiteral("check"), Qt::white, 16));
        } else {
            // The lock takes the place of the check box, in the same 22 px square, so titles stay
            // aligned between locked and selectable cards.
            painter.drawPixmap(box.toRect(),
                               KitIcon::pixmap(QStringLiteral("lock"), AppColors::muted, 22));
        }
        x += 32;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_meta.color);
    painter.drawRoundedRect(QRectF(x, top, 4, bottom - top), 2, 2);
    x += 14;

    QFont small = font();
    small.setPixelSize(12);
    QFont strong = font();
    strong.setPixelSize(15);
    strong.setBold(true);
    const QFontMetrics smallMetrics(small);
    const QFontMetrics strongMetrics(strong);

    // The right column: number and time, the phone, then the amount box at the bottom.
    const qreal right = frame.right() - 12;
    // Capped at 130 px so that a long order number cannot widen the right column at the title's
    // expense; the time is appended afterwards and is never cut.
    const QString number = smallMetrics.elidedText(
            QStringLiteral("#") + m_order.displayNumber(), Qt::ElideRight, 130);
    const QString numberLine
            = number + QStringLiteral("  ") + m_order.createdAt.toString(QStringLiteral("HH:mm"));
    const QString phone
            = formatPhoneForDisplay(m_order.customerPhone.value_or(QString()).trimmed());
    QFont amountFont = strong;
    amountFont.setPixelSize(16);
    const QFontMetrics amountMetrics(amountFont);
    const QString amount = amountText();
    const QString struck = struckText();
    // The amount box must hold both figures, so the wider one counts. Without a discount the
    // struck text is empty and measures 0.
    const qreal amountWidth = std::max<qreal>(amountMetrics.horizontalAdvance(amount),
                                              smallMetrics.horizontalAdvance(struck));
    // The widest of three rows sets the column. The phone needs 18 px more for its icon, the
    // amount 20 px for 10 px of padding on each side. With a number line of 110, a phone of 90 and
    // an amount of 70, the candidates are 110, 108 and 90, so the column is 110 wide.
    const qreal columnWidth = std::max<qreal>(
            { qreal(smallMetrics.horizontalAdvance(numberLine)),
              phone.isEmpty() ? 0.0 : smallMetrics.horizontalAdvance(phone) + 18.0,
              amountWidth + 20 });
    const qreal columnLeft = right - columnWidth;

    painter.setFont(small);
    painter.setPen(AppColors::muted);
    painter.drawText(QRectF(columnLeft, top, columnWidth, 16),
                     Qt::AlignRight | Qt::AlignVCenter,
                     numberLine);
    if (!phone.isEmpty()) {
        const qreal phoneWidth = smallMetrics.horizontalAdvance(phone);
        // The icon starts 16 px left of the right-aligned phone text and is 12 px wide, which
        // leaves a gap of 4 px.
        painter.drawPixmap(QRectF(right - phoneWidth - 16, top + 20, 12, 12).toRect(),
                           KitIcon::pixmap(QStringLiteral("phone"), AppColors::muted, 12));
        painter.drawText(QRectF(columnLeft, top + 18, columnWidth, 16),
                         Qt::AlignRight | Qt::AlignVCenter,
                         phone);
    }
    // Anchored to the bottom edge, so the box stays in place whether or not a phone row is drawn
    // above it.
    const QRectF amountBox(right - amountWidth - 20, bottom - 40, amountWidth + 20, 40);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::pageBackground);
    painter.drawRoundedRect(amountBox, 10, 10);
    painter.setFont(amountFont);
    painter.setPen(AppColors::ink);
    if (struck.isEmpty()) {
        painter.drawText(amountBox, Qt::AlignCenter, amount);
    } else {
        // The 40 px box is shared by two lines: the struck sum lies between 3 and 18 px from its
        // top and the amount to pay between 16 and 38. The insets must change together if the box
        // height does.
        QFont struckFont = small;
        struckFont.setStrikeOut(true);
        painter.setFont(struckFont);
        painter.setPen(AppColors::hint);
        painter.drawText(
                amountBox.adjusted(10, 3, -10, -22), Qt::AlignRight | Qt::AlignVCenter, struck);
        painter.setFont(amountFont);
        painter.setPen(AppColors::ink);
        painter.drawText(
                amountBox.adjusted(10, 16, -10, -2), Qt::AlignRight | Qt::AlignVCenter, amount);
    }

    // The left column: title, then badge and the line count with the creation time.
    const qreal textWidth = std::max<qreal>(40, columnLeft - 12 - x);
    // The text width ends 12 px before the right column but never drops below 40 px, so eliding
    // still has some room on a very narrow card.
    painter.setFont(strong);
    painter.setPen(AppColors::ink);
    painter.drawText(QRectF(x, top, textWidth, 22),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     strongMetrics.elidedText(m_title, Qt::ElideRight, int(textWidth)));
    // Uses the same font size, weight and padding as OrderStatusBadge, but paints the pill
    // directly. A change to the badge's look has to be made in both places.
    QFont badgeFont = small;
    badgeFont.setPixelSize(11);
    badgeFont.setBold(true);
    const QFontMetrics badgeMetrics(badgeFont);
    const QRectF badge(x,
                       top + 30,
                       badgeMetrics.horizontalAdvance(m_meta.label) + 16,
                       badgeMetrics.height() + 6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_meta.background);
    painter.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
    painter.setFont(badgeFont);
    painter.setPen(m_meta.color);
    painter.drawText(badge, Qt::AlignCenter, m_meta.label);
    // Counts lines, not units: one line with a quantity of 5 reads "1 kalem".
    const QString detail = QString::number(m_order.items.size()) + QStringLiteral(" kalem • ")
            + m_order.createdAt.toString(QStringLiteral("dd.MM.yy HH:mm"));
    painter.setFont(small);
    painter.setPen(AppColors::muted);
    // Placed relative to the badge's bottom, so a font with taller metrics pushes this row down
    // instead of overlapping it.
    const QRectF detailRect(x, badge.bottom() + 8, textWidth, 16);
    painter.drawText(detailRect,
                     Qt::AlignLeft | Qt::AlignVCenter,
                     smallMetrics.elidedText(detail, Qt::ElideRight, int(textWidth)));
}

// --- day header ----------------------------------------------------------------------------

OrderDateGroupHeader::OrderDateGroupHeader(const OrderDayGroup &group, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("orderDay:") + group.date.toString(Qt::ISODate));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 4);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(4, 0, 4, 0);
    m_check = new QCheckBox(this);
    m_check->setObjectName(QStringLiteral("dayToggle"));
    QFont titleFont = KitText::font(AppTextStyle::titleSmall);
    titleFont.setBold(true);
    m_check->setFont(titleFont);
    // The check mark shows the page's selection; a click only asks the page to change it.
    connect(m_check, &QCheckBox::clicked, this, [this](bool) {
        // The box has already toggled itself when clicked arrives, so it is flipped back here and
        // the mark changes only through setAllSelected(). The blocker silences the box's own
        // signals, while toggleRequested comes from the header and still gets out.
        const QSignalBlocker block(m_check);
        m_check->setChecked(!m_check->isChecked());
        Q_EMIT toggleRequested();
    });
    row->addWidget(m_check);
    row->addStretch(1);
    m_total = KitText::label(QString(), titleFont, AppColors::ink, this);
    m_total->setObjectName(QStringLiteral("dayTotal"));
    row->addWidget(m_total);
    column->addLayout(row);
    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::border.name()));
    column->addWidget(divider);
    // Runs last because setGroup() writes to the check box and the total label created above.
    setGroup(group);
}

// Can be called again for changed orders. It leaves the check mark to setAllSelected() and does
// not renew the object name, which keeps the date given at construction.
void OrderDateGroupHeader::setGroup(const OrderDayGroup &group)
{
    m_check->setText(group.title + QStringLiteral(" (") + QString::number(group.count()) + u')');
    // A day whose orders are all delivered has nothing to select, so its toggle is disabled.
    m_check->setEnabled(!group.selectableIds().isEmpty());
    m_total->setText(ordersListMoney(group.totalAmount));
}

void OrderDateGroupHeader::setAllSelected(bool allSelected)
{
    // Keeps the box from emitting toggled when the page, not the user, changes the mark.
    const QSignalBlocker block(m_check);
    m_check->setChecked(allSelected);
}

QString OrderDateGroupHeader::text() const
{
    return m_check->text();
}

QString OrderDateGroupHeader::totalText() const
{
    return m_total->text();
}

// --- selection bar -------------------------------------------------------------------------

OrdersQuickActionBar::OrdersQuickActionBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ordersQuickActionBar"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The buttons sit in a horizontally scrolling strip, so a narrow window can still reach the
    // last ones.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Created without a parent; setWidget() below hands it to the scroll area, which then owns it
    // along with the label and buttons.
    auto *strip = new QWidget;
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);

    m_count = new QLabel(strip);
    m_count->setObjectName(QStringLiteral("selectedCount"));
    m_count->setStyleSheet(
            QStringLiteral("QLabel { background: %1; color: white; border-radius: 14px;"
                           " padding: 4px 12px; font-weight: 600; }")
                    .arg(AppColors::primary.name()));
    row->addWidget(m_count);

    struct ButtonSpec
    {
        const char *label;
        const char *icon;
        QRgb color;
        std::function<void()> action;
    };
    // The labels are for display, while the status strings sent are the English keys. Cancelling
    // and deleting have signals of their own, so the receiver can treat them differently from a
    // plain status change.
    const ButtonSpec specs[] = {
        { "Tümünü Seç",
          "select_all",
          0x3B82F6,
          [this] {
              Q_EMIT selectAllRequested();
          } },
        { "Hazırlanıyor",
          "hourglass",
          0xFF9500,
          [this] {
              Q_EMIT statusRequested(QStringLiteral("preparing"));
          } },
        { "Hazır",
          "check_circle",
          0x16A34A,
          [this] {
              Q_EMIT statusRequested(QStringLiteral("ready"));
          } },
        { "Teslim Edildi",
          "check",
          0x475569,
          [this] {
              Q_EMIT statusRequested(QStringLiteral("delivered"));
          } },
        { "İptal",
          "cancel",
          0xEF4444,
          [this] {
              Q_EMIT cancelRequested();
          } },
        { "Sil",
          "trash",
          0xEF4444,
          [this] {
              Q_EMIT deleteRequested();
          } },
        { "Vazgeç",
          "close",
          0x64748B,
          [this] {
              Q_EMIT clearRequested();
          } },
    };
    for (const ButtonSpec &spec : specs) {
        // QColor ignores the alpha part of a QRgb, so these values without one still give opaque
        // colours.
        const QColor color(spec.color);
        auto *button = new QPushButton(KitIcon::icon(QString::fromLatin1(spec.icon), color, 16),
                                       QString::fromUtf8(spec.label),
                                       strip);
        // The label is part of the object name and is also what button() searches by, so rewording
        // one changes how the button is found.
        button->setObjectName(QStringLiteral("bulk:") + QString::fromUtf8(spec.label));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(
                QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2;"
                               " border-radius: 16px; padding: 5px 12px; font-weight: 600; }")
                        .arg(color.name(), color.lighter(170).name()));
        // The connection keeps its own copy of the action, so it remains valid after the local
        // table goes out of scope.
        connect(button, &QPushButton::clicked, this, spec.action);
        row->addWidget(button);
        m_buttons << button;
    }
    row->addStretch(1);
    scroll->setWidget(strip);
    // Measured after all buttons are in the strip, since the height comes from its size hint; the
    // 6 px are added on top of that.
    scroll->setFixedHeight(strip->sizeHint().height() + 6);
    outer->addWidget(scroll);
    setSelectedCount(0);
}

void OrdersQuickActionBar::setSelectedCount(int count)
{
    m_count->setText(QString::number(count) + QStringLiteral(" Seçildi"));
}

QString OrdersQuickActionBar::countText() const
{
    return m_count->text();
}

// Matches the full visible text exactly, so "Hazır" does not find "Hazırlanıyor". Returns null
// when no button has that label.
QAbstractButton *OrdersQuickActionBar::button(const QString &label) const
{
    for (QAbstractButton *b : m_buttons)
        if (b->text() == label)
            return b;
    return nullptr;
}

} // namespace korvane
