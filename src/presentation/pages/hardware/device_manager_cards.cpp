/*
 * Builds the widgets that make up the device manager screen: a summary header, filter chips,
 * section headings, device cards, and the notices for empty lists and errors. Data comes in
 * through the constructors, which turn counts or a device into texts, colours and child widgets.
 * Clicks go out as signals, so testing, editing or removing a device happens elsewhere. Rounded
 * surfaces are partly painted by hand and partly drawn by style sheets; the helpers at the top
 * give both the same tints. Labels and icons depend on DeviceLabels and DeviceColors, and several
 * object names double as keys for finding a widget.
 */
#include "presentation/pages/hardware/device_manager_cards.h"

#include "config/theme/app_colors.h"
#include "config/theme/app_typography.h"
#include "presentation/pages/hardware/device_labels.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/kit_flow_layout.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace korvane {

namespace {

// Gives painters a translucent shade directly; style sheets need the same shade passed through
// cardsRgba.
QColor cardsTint(const QColor &color, double opacity)
{
    return AppColors::withOpacity(color, opacity);
}

// Writes the alpha out as a fraction from 0 to 1, because QColor::name() gives only the red, green
// and blue parts by default. DeviceColors::green starts as rgba(17,135,93, and ends with its
// alpha.
QString cardsRgba(const QColor &color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
            .arg(color.red())
            .arg(color.green())
            .arg(color.blue())
            .arg(color.alphaF());
}

// The icon in a tinted rounded square.
QLabel *cardsIconSquare(const QString &icon, const QColor &color, int size, QWidget *parent)
{
    auto *square = new QLabel(parent);
    square->setFixedSize(size, size);
    square->setAlignment(Qt::AlignCenter);
    // The glyph takes half the square, rendered for the parent's pixel ratio so it stays sharp on
    // dense screens. Without a parent the ratio falls back to 1.0.
    square->setPixmap(KitIcon::pixmap(icon, color, size / 2, parent ? parent->devicePixelRatioF() : 1.0));
    // Integer division sets the corner radius: a 42 pixel square gets 10, a 34 pixel one gets 8.
    square->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: %2px; }")
                                  .arg(cardsRgba(cardsTint(color, 0.12)))
                                  .arg(size / 4));
    return square;
}

// The Ignored policy makes the layout disregard the width of the text, so a long name cannot widen
// its row. The label may shrink to 40 pixels, and the tooltip still holds the whole text. Give it
// a stretch in its row, or it competes with its neighbours for space.
QLabel *cardsElided(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = KitText::label(text, font, color, parent);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setMinimumWidth(40);
    label->setToolTip(text);
    return label;
}

QPushButton *cardsFilledButton(const QString &text, const QString &icon, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    // The caption serves as the default object name. A caller that needs a stable key sets another
    // one afterwards, as HardwareHero does for its add button.
    button->setObjectName(text);
    button->setCursor(Qt::PointingHandCursor);
    if (!icon.isEmpty())
        button->setIcon(KitIcon::icon(icon, Qt::white, 18));
    button->setStyleSheet(QStringLiteral(
            "QPushButton { background: #11875D; color: white; border: none; border-radius: 10px;"
            " padding: 8px 14px; font-weight: 600; }"
            "QPushButton:disabled { background: #9CCBB6; }"));
    return button;
}

} // namespace

// The text is drawn in the full colour on a 14 percent tint of it. The fixed size policy keeps a
// badge at its natural size, so a stretching label beside it takes the spare width.
DeviceBadge::DeviceBadge(const QString &text, const QColor &color, QWidget *parent)
    : QLabel(text, parent)
{
    setFont(KitText::font(AppTextStyle::labelSmall, QFont::Bold));
    setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 6px;"
                                 " padding: 2px 6px; }")
                          .arg(color.name(), cardsRgba(cardsTint(color, 0.14))));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The label is painted by hand, so the font set here must be the one that both sizeHint and
// paintEvent measure and draw with.
DeviceStatusPill::DeviceStatusPill(const QString &label, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_color(color)
{
    setFont(KitText::font(AppTextStyle::labelSmall, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize DeviceStatusPill::sizeHint() const
{
    // The 30 extra pixels cover the 20 before the text, the 8 after it and 2 to spare. A text 50
    // wide gives a pill 80 wide, and paintEvent then leaves 52 for the text. Change these numbers
    // together with the ones there.
    return { fontMetrics().horizontalAdvance(m_label) + 30, fontMetrics().height() + 10 };
}

void DeviceStatusPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel of inset keeps the one pixel outline inside the widget; without it the outer
    // half of the line would be clipped.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(cardsTint(m_color, 0.35), 1));
    p.setBrush(cardsTint(m_color, 0.1));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    // The dot spans x from 8.5 to 15.5, which leaves a gap of 4.5 before the text starts at 20.
    p.drawEllipse(QPointF(12, r.center().y()), 3.5, 3.5);
    p.setPen(m_color);
    p.drawText(rect().adjusted(20, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

// Lays out its own icon and label as children instead of using the button's text and icon, so
// text() stays empty. The object name carries the label, and DeviceCard looks its buttons up by
// it.
DeviceActionButton::DeviceActionButton(const QString &icon,
                                       const QString &label,
                                       const QColor &color,
                                       bool busy,
                                       QWidget *parent)
    : QPushButton(parent)
    , m_busy(busy)
{
    setObjectName(label);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 12, 0);
    row->setSpacing(6);
    // A busy button shows a progress ring in place of its icon. It is not disabled here;
    // DeviceCard leaves its click unconnected instead.
    if (busy) {
        auto *ring = new CircularProgress(color, 12, this);
        ring->setFixedSize(12, 12);
        row->addWidget(ring);
    } else if (!icon.isEmpty()) {
        auto *glyph = new QLabel(this);
        glyph->setPixmap(KitIcon::pixmap(icon, color, 15, devicePixelRatioF()));
        row->addWidget(glyph);
    }
    auto *text = KitText::label(label, KitText::font(AppTextStyle::labelMedium, QFont::Bold), color, this);
    row->addWidget(text);
    // The height is the sheet's: the theme's button padding and minimum height would otherwise
    // win over a fixed height once the button is polished.
    setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 9px;"
                                 " padding: 0px; min-height: 32px; max-height: 32px; }"
                                 "QPushButton:hover { background: %2; }")
                          .arg(cardsRgba(cardsTint(color, 0.1)), cardsRgba(cardsTint(color, 0.18))));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Must come after the children are added, because the width is taken once from the row's hint.
    // With a 15 pixel glyph and a text 60 wide it is 10 + 15 + 6 + 60 + 12 = 103. A label changed
    // later would not resize the button.
    setFixedSize(QSize(row->sizeHint().width(), 32));
}

// A rounded surface in the two given colours, shared by the header, the cloud notice, the inline
// error and the error box inside a card.
DevicePanel::DevicePanel(const QColor &fill, const QColor &border, QWidget *parent)
    : QFrame(parent)
    , m_fill(fill)
    , m_border(border)
{ }

// Replaces QFrame's own painting, so a frame shape set on a panel would not show. Children are
// painted on top afterwards.
void DevicePanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_border, 1));
    p.setBrush(m_fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

// Works out the status line once from the three counts, then builds the title block and the button
// block as separate widgets that arrange can move as units.
HardwareHero::HardwareHero(int total, int ready, int problems, QWidget *parent)
    : DevicePanel(Qt::white, AppColors::border, parent)
{
    setObjectName(QStringLiteral("hardware-hero"));
    QString status;
    // The order of these cases matters. Problems win over the rest, and the empty case must come
    // before the comparison of ready with total, since 0 == 0 would otherwise report that all
    // devices are ready.
    if (problems > 0) {
        m_statusColor = DeviceColors::red;
        status = QString::number(problems) + QStringLiteral(" cihazda sorun");
    } else if (total == 0) {
        m_statusColor = DeviceColors::amber;
        status = QStringLiteral("Cihaz eklenmedi");
    } else if (ready == total) {
        m_statusColor = DeviceColors::green;
        status = QStringLiteral("Tüm cihazlar hazır");
    } else {
        m_statusColor = DeviceColors::amber;
        status = QString::number(ready) + QStringLiteral(" / ") + QString::number(total)
                + QStringLiteral(" hazır");
    }
    // The total follows each status once there are devices: 3 ready of 4 without problems reads "3
    // / 4 hazır · 4 toplam". With no devices the status stands alone.
    if (total > 0)
        status += QStringLiteral(" · ") + QString::number(total) + QStringLiteral(" toplam");

    m_titleBox = new QWidget(this);
    auto *titles = new QVBoxLayout(m_titleBox);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(4);
    titles->addWidget(KitText::label(QStringLiteral("Aygıt Yöneticisi"), AppTextStyle::titleLarge, m_titleBox));
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    auto *dot = new QLabel(m_titleBox);
    dot->setFixedSize(8, 8);
    dot->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 4px; }")
                               .arg(m_statusColor.name()));
    statusRow->addWidget(dot);
    m_status = KitText::label(status, KitText::font(AppTextStyle::bodyMedium, QFont::DemiBold),
                              m_statusColor, m_titleBox);
    m_status->setObjectName(QStringLiteral("hero-status"));
    statusRow->addWidget(m_status, 1);
    titles->addLayout(statusRow);

    // Both buttons sit in one widget, so they move below the title together and keep their own
    // spacing.
    m_buttons = new QWidget(this);
    auto *buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    auto *cloud = new QPushButton(QStringLiteral("Bulut"), m_buttons);
    cloud->setObjectName(QStringLiteral("hero-cloud"));
    cloud->setToolTip(QStringLiteral("Ortak yazıcı bağla"));
    cloud->setIcon(KitIcon::icon(QStringLiteral("cloud_queue"), DeviceColors::teal, 16));
    cloud->setCursor(Qt::PointingHandCursor);
    cloud->setStyleSheet(QStringLiteral(
            "QPushButton { color: #0D9488; background: white; border: 1px solid #A7DCD6;"
            " border-radius: 10px; padding: 7px 12px; font-weight: 600; }"));
    auto *add = cardsFilledButton(QStringLiteral("Ekle"), QStringLiteral("plus"), m_buttons);
    // Overrides the name cardsFilledButton took from the caption.
    add->setObjectName(QStringLiteral("hero-add"));
    buttons->addWidget(cloud);
    buttons->addWidget(add);
    connect(cloud, &QPushButton::clicked, this, &HardwareHero::sharedRequested);
    connect(add, &QPushButton::clicked, this, &HardwareHero::addRequested);

    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(18, 16, 18, 16);
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(12);
    // Gives the grid its first layout and m_stacked its first value. It needs m_grid, m_titleBox
    // and m_buttons to exist; the resize event corrects the choice once the real width is known.
    arrange(false);
}

// Returns the line as displayed, including the total at its end.
QString HardwareHero::statusText() const
{
    return m_status->text();
}

// Takes both blocks out of the grid before placing them again, so neither is left with an entry in
// its old cell. removeWidget does not delete the widgets; they remain children of the header.
void HardwareHero::arrange(bool stacked)
{
    m_stacked = stacked;
    m_grid->removeWidget(m_titleBox);
    m_grid->removeWidget(m_buttons);
    m_grid->addWidget(m_titleBox, 0, 0);
    if (stacked)
        m_grid->addWidget(m_buttons, 1, 0, Qt::AlignRight);
    else
        m_grid->addWidget(m_buttons, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
}

void HardwareHero::resizeEvent(QResizeEvent *event)
{
    DevicePanel::resizeEvent(event);
    // A width exactly equal to kStackBelowWidth still counts as wide. Comparing with m_stacked
    // means the grid is rebuilt only when the width crosses that limit, not on each step of a
    // resize.
    const bool stacked = width() < kStackBelowWidth;
    if (stacked != m_stacked)
        arrange(stacked);
}

// The base class keeps the label and handles the clicks, while the look is painted here. Selection
// also picks the font weight, so a selected chip can be wider than the same chip unselected.
DeviceFilterChip::DeviceFilterChip(const QString &label,
                                   int count,
                                   const QString &icon,
                                   const QColor &color,
                                   bool selected,
                                   QWidget *parent)
    : QAbstractButton(parent)
    , m_count(count)
    , m_icon(icon)
    , m_color(color)
    , m_selected(selected)
{
    setText(label);
    setObjectName(QStringLiteral("filter:") + label);
    setCursor(Qt::PointingHandCursor);
    setFont(KitText::font(AppTextStyle::labelLarge, selected ? QFont::Bold : QFont::Medium));
}

QSize DeviceFilterChip::sizeHint() const
{
    const QFontMetrics fm(font());
    const int badge = fm.horizontalAdvance(QString::number(m_count)) + 12;
    // From left to right: margin 12, icon 16, gap 6, text, gap 6, badge, margin 12. A text 50 wide
    // and a number 8 wide give a badge of 20 and a chip of 122. paintEvent repeats these offsets,
    // so both must change together.
    return { 12 + 16 + 6 + fm.horizontalAdvance(text()) + 6 + badge + 12, 36 };
}

void DeviceFilterChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // An unselected chip draws its icon and badge in grey and its text in ink; a selected one uses
    // its own colour for all three.
    const QColor accent = m_selected ? m_color : DeviceColors::grey;
    // The inset is half of the thickest outline, 1.5, so the border of a selected chip stays
    // inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.setPen(QPen(m_selected ? cardsTint(m_color, 0.7) : AppColors::border, m_selected ? 1.5 : 1));
    p.setBrush(m_selected ? cardsTint(m_color, 0.1) : QColor(Qt::white));
    p.drawRoundedRect(r, 12, 12);
    p.drawPixmap(12, (height() - 16) / 2, KitIcon::pixmap(m_icon, accent, 16, devicePixelRatioF()));
    const QFontMetrics fm(font());
    p.setPen(m_selected ? m_color : AppColors::ink);
    // This is 34, the margin, icon and gap that sizeHint counts. The badge then starts 6 pixels
    // after the measured text.
    const int textX = 12 + 16 + 6;
    p.drawText(QRect(textX, 0, fm.horizontalAdvance(text()) + 2, height()), Qt::AlignVCenter, text());
    const QString number = QString::number(m_count);
    QFont small = KitText::font(AppTextStyle::labelSmall, QFont::Bold);
    const QFontMetrics sm(small);
    // The badge is 18 high with a radius of 9, which rounds its ends fully. In a chip 36 high it
    // starts at y = 9.
    const QRectF badge(textX + fm.horizontalAdvance(text()) + 6, (height() - 18) / 2.0,
                       sm.horizontalAdvance(number) + 12, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(cardsTint(accent, 0.14));
    p.drawRoundedRect(badge, 9, 9);
    p.setFont(small);
    p.setPen(accent);
    p.drawText(badge, Qt::AlignCenter, number);
}

// Shows one chip per filter in a row that scrolls sideways. A click only emits filterChosen; which
// chip looks selected is decided by the constructor argument.
DeviceFilterBar::DeviceFilterBar(DeviceFilter selected, DeviceFilterCounts counts, QWidget *parent)
    : QWidget(parent)
{
    struct Entry
    {
        const char *label;
        int count;
        const char *icon;
        QColor color;
        DeviceFilter filter;
    };
    // The order here is the order on screen. The labels are plain char literals with Turkish
    // letters, so they have to be read with fromUtf8 below.
    const Entry entries[] = {
        { "Tümü", counts.all, "apps", DeviceColors::grey, DeviceFilter::all },
        { "Yazıcılar", counts.printers, "print", DeviceColors::blue, DeviceFilter::printers },
        { "Satış", counts.salesHardware, "point_of_sale", DeviceColors::amber, DeviceFilter::salesHardware },
        { "Yerel", counts.local, "device", DeviceColors::green, DeviceFilter::localDevices },
        { "Bulut", counts.cloud, "cloud_queue", DeviceColors::teal, DeviceFilter::cloudPrinters },
    };
    // Created without a parent, because setWidget below hands it to the scroll area, which then
    // owns it.
    auto *row = new QWidget;
    auto *chips = new QHBoxLayout(row);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    for (const Entry &e : entries) {
        auto *chip = new DeviceFilterChip(QString::fromUtf8(e.label), e.count,
                                          QString::fromUtf8(e.icon), e.color,
                                          e.filter == selected, row);
        // The lambda keeps its own copy of the filter, since the entries array is gone by the time
        // a chip is clicked.
        const DeviceFilter filter = e.filter;
        connect(chip, &QAbstractButton::clicked, this, [this, filter] { Q_EMIT filterChosen(filter); });
        chips->addWidget(chip);
        m_chips << chip;
    }
    chips->addStretch(1);
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(row);
    // Lets the row grow to the full width of the view, where the stretch at its end keeps the
    // chips to the left.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // Measured after the chips are in the row, so the area is as high as they are. With both
    // scroll bars off, a lower height would cut them without a visible hint.
    scroll->setFixedHeight(row->sizeHint().height());
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(scroll);
}

// The action button is optional: null gives a heading without one. The count appears as a grey
// badge beside the title.
DeviceSectionHeader::DeviceSectionHeader(const QString &icon,
                                         const QColor &color,
                                         const QString &title,
                                         int count,
                                         const QString &subtitle,
                                         QPushButton *action,
                                         QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("section:") + title);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 8, 2, 2);
    row->setSpacing(10);
    row->addWidget(cardsIconSquare(icon, color, 34, this));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto *titleLabel = KitText::label(title, KitText::font(AppTextStyle::titleSmall, QFont::Bold), AppColors::ink, this);
    titleLabel->setToolTip(title);
    titleRow->addWidget(titleLabel);
    titleRow->addWidget(new DeviceBadge(QString::number(count), DeviceColors::grey, this));
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    texts->addWidget(cardsElided(subtitle, KitText::font(AppTextStyle::bodySmall), AppColors::muted, this));
    row->addLayout(texts, 1);
    if (action) {
        // The heading takes ownership of the button here and deletes it with itself, so the caller
        // must not delete it too.
        action->setParent(this);
        row->addWidget(action);
    }
}

// The state is read from m_device, because the parameter has already been moved from. This relies
// on m_device being declared before m_active and m_problem in the class, as members are
// initialised in declaration order.
DeviceCard::DeviceCard(HardwareDevice device, QWidget *parent)
    : QWidget(parent)
    , m_device(std::move(device))
    , m_active(DeviceLabels::isActive(m_device))
    , m_problem(DeviceLabels::hasProblem(m_device))
{
    setObjectName(QStringLiteral("device:") + m_device.id);
    setCursor(Qt::PointingHandCursor);
    const QColor typeColor = DeviceLabels::typeColor(m_device.type);
    auto *column = new QVBoxLayout(this);
    // The left margin is wider than the others to make room for the coloured stripe that
    // paintEvent draws along that edge.
    column->setContentsMargins(18, 14, 14, 14);
    column->setSpacing(10);

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(cardsIconSquare(DeviceLabels::typeIcon(m_device.type), typeColor, 42, this), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    auto *name = cardsElided(m_device.name, KitText::font(AppTextStyle::titleSmall, QFont::Bold),
                             AppColors::ink, this);
    name->setObjectName(QStringLiteral("device-name"));
    nameRow->addWidget(name, 1);
    if (m_device.connectionType == HardwareConnectionType::cloud)
        nameRow->addWidget(new DeviceBadge(QStringLiteral("Bulut"), DeviceColors::teal, this));
    // Only printers list their routed kinds. Another active device shows its state through the
    // border and the missing activate button.
    if (m_device.isPrinter() && m_active) {
        auto *kinds = new DeviceBadge(DeviceLabels::activeKindsLabel(m_device), DeviceColors::green, this);
        kinds->setObjectName(QStringLiteral("active-kinds"));
        nameRow->addWidget(kinds);
    }
    texts->addLayout(nameRow);
    auto *subtitleRow = new QHBoxLayout;
    subtitleRow->setSpacing(8);
    auto *subtitle = cardsElided(DeviceLabels::deviceSubtitle(m_device),
                                 KitText::font(AppTextStyle::bodySmall), AppColors::muted, this);
    subtitle->setObjectName(QStringLiteral("device-subtitle"));
    subtitleRow->addWidget(subtitle, 1);
    subtitleRow->addWidget(new DeviceStatusPill(DeviceLabels::statusLabel(m_device.status),
                                                DeviceLabels::statusColor(m_device.status), this));
    texts->addLayout(subtitleRow);
    top->addLayout(texts, 1);
    column->addLayout(top);

    // Both conditions are needed. A problem without a message shows only the red stripe and
    // border, and a message on a device that does not count as a problem stays hidden. The check
    // also guards the dereference of lastError below.
    if (m_problem && m_device.lastError) {
        auto *box = new DevicePanel(cardsTint(DeviceColors::red, 0.07), cardsTint(DeviceColors::red, 0.25), this);
        box->setObjectName(QStringLiteral("device-error"));
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(8);
        auto *glyph = new QLabel(box);
        glyph->setPixmap(KitIcon::pixmap(QStringLiteral("error"), DeviceColors::red, 16, devicePixelRatioF()));
        row->addWidget(glyph, 0, Qt::AlignTop);
        auto *text = KitText::label(*m_device.lastError, KitText::font(AppTextStyle::bodySmall),
                                    DeviceColors::red, box);
        text->setWordWrap(true);
        // Limits the message to two lines so that a long error cannot stretch the card. With a
        // line spacing of 16 the limit is 34 pixels.
        text->setMaximumHeight(text->fontMetrics().lineSpacing() * 2 + 2);
        row->addWidget(text, 1);
        column->addWidget(box);
        m_errorBox = box;
    }

    // The buttons wrap onto a further line where the card is too narrow for them, so the card
    // grows to hold them instead of pushing past the window or cutting them off.
    auto *actions = new QWidget(this);
    actions->setObjectName(QStringLiteral("device-actions"));
    auto *flow = new KitFlowLayout(actions, 8);
    const bool testing = m_device.status == HardwareDeviceStatus::testing;
    // Creates a button, wires it to a signal of the card and records it in m_actions in display
    // order. A busy button gets no connection, so pressing it during a test does not start
    // another; it still takes the click, which therefore does not reach the card as an edit.
    auto add = [&](const QString &icon, const QString &label, const QColor &color, bool busy,
                   void (DeviceCard::*signal)()) {
        auto *button = new DeviceActionButton(icon, label, color, busy, actions);
        if (!busy)
            connect(button, &QPushButton::clicked, this, signal);
        flow->addWidget(button);
        m_actions << button;
    };
    // The label changes while a test runs, and the object name with it, so actionButton finds this
    // button under "Test..." then and under "Test Et" otherwise.
    add(QStringLiteral("sensors"), testing ? QStringLiteral("Test...") : QStringLiteral("Test Et"),
        DeviceColors::blue, testing, &DeviceCard::testRequested);
    add(QStringLiteral("edit"), QStringLiteral("Düzenle"), DeviceColors::grey, false, &DeviceCard::editRequested);
    // An inactive device has four buttons, an active one three.
    if (!m_active)
        add(QStringLiteral("check_circle"), QStringLiteral("Aktif Yap"), DeviceColors::green, false,
            &DeviceCard::activateRequested);
    add(QStringLiteral("trash"), QStringLiteral("Kaldır"), DeviceColors::red, false, &DeviceCard::removeRequested);
    column->addWidget(actions);
}

QColor DeviceCard::stripeColor() const
{
    return m_problem ? DeviceColors::red : DeviceLabels::typeColor(m_device.type);
}

// A problem takes precedence over being active: an inactive device with a problem still gets a red
// border. Without a problem, the type colour marks an active device and the neutral border an
// inactive one.
QColor DeviceCard::borderColor() const
{
    if (m_problem)
        return DeviceColors::red;
    return m_active ? DeviceLabels::typeColor(m_device.type) : AppColors::border;
}

qreal DeviceCard::borderWidth() const
{
    return m_problem || m_active ? 1.5 : 1.0;
}

// Reads the object names, because the buttons' own text is empty.
QStringList DeviceCard::actionLabels() const
{
    QStringList labels;
    for (const DeviceActionButton *button : m_actions)
        labels << button->objectName();
    return labels;
}

// Matches the exact label and returns null when the card has no such button, for example "Aktif
// Yap" on an active device. Callers must check for that.
DeviceActionButton *DeviceCard::actionButton(const QString &label) const
{
    for (DeviceActionButton *button : m_actions)
        if (button->objectName() == label)
            return button;
    return nullptr;
}

void DeviceCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = borderWidth();
    // Insets by half the border width, 0.75 for a highlighted card and 0.5 for a plain one, so the
    // stroke is not clipped at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
    QPainterPath outline;
    outline.addRoundedRect(r, 16, 16);
    p.fillPath(outline, Qt::white);
    p.save();
    // The clip makes the straight 5 pixel stripe follow the rounded corners. It has to be lifted
    // again before the border is drawn, or the outer half of the stroke would be lost. The border
    // comes last so that it covers the stripe's edge.
    p.setClipPath(outline);
    p.fillRect(QRectF(r.left(), r.top(), 5, r.height()), stripeColor());
    p.restore();
    p.setPen(QPen(borderColor(), w));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
}

// A left click on the card outside its buttons acts like the edit button. Checking the release
// position lets the user cancel by dragging off the card before letting go.
void DeviceCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT editRequested();
}

// The tiles and the button below them all emit the same addRequested signal, so the clicked tile's
// device type is not passed along.
EmptyDevices::EmptyDevices(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("empty-devices"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 12, 0, 12);
    auto *panel = new QWidget(this);
    panel->setMaximumWidth(480);
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    outer->addStretch(1);
    // The large stretch gives the panel nearly the full width on a narrow screen. Once it reaches
    // its 480 maximum, the two equal stretches share the rest and keep it centred.
    outer->addWidget(panel, 100, Qt::AlignVCenter);
    outer->addStretch(1);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *circle = new QLabel(panel);
    circle->setFixedSize(72, 72);
    circle->setAlignment(Qt::AlignCenter);
    circle->setPixmap(KitIcon::pixmap(QStringLiteral("device"), DeviceColors::green, 34, devicePixelRatioF()));
    // A radius of half the 72 pixel side turns the square label into a circle.
    circle->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 36px; }")
                                  .arg(cardsRgba(cardsTint(DeviceColors::green, 0.12))));
    column->addWidget(circle, 0, Qt::AlignHCenter);
    auto *title = KitText::label(QStringLiteral("Henüz cihaz eklenmedi"), AppTextStyle::titleMedium, panel);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *text = KitText::label(QStringLiteral("Aşağıdaki cihaz türlerinden birini ekleyerek başlayın.\n"
                                               "USB barkod okuyucular otomatik algılanır."),
                                AppTextStyle::bodyMedium, panel);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    struct Tile
    {
        const char *title;
        const char *text;
        const char *icon;
        QColor color;
    };
    const Tile tiles[] = {
        { "Fiş Yazıcısı", "Kasa fişi, mutfak çıktısı", "print", DeviceColors::blue },
        { "Etiket Yazıcısı", "Ürün ve raf etiketi", "label", DeviceColors::teal },
        { "Terazi", "Canlı tartım → satış", "scale", DeviceColors::green },
        { "Fiziksel POS", "Banka POS terminali", "credit_card", DeviceColors::amber },
    };
    auto *grid = new QGridLayout;
    grid->setSpacing(10);
    int index = 0;
    for (const Tile &t : tiles) {
        auto *tile = new QPushButton(panel);
        tile->setObjectName(QStringLiteral("tile:") + QString::fromUtf8(t.title));
        tile->setCursor(Qt::PointingHandCursor);
        // Tiles 2.3 times as wide as high in a 480 wide panel.
        tile->setMinimumHeight(84);
        // The height stays fixed while the width expands, so the two columns share the panel
        // evenly.
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tile->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid #DFE6E1;"
                                           " border-radius: 14px; }"
                                           "QPushButton:hover { border-color: %1; }")
                                    .arg(t.color.name()));
        auto *row = new QHBoxLayout(tile);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(10);
        row->addWidget(cardsIconSquare(QString::fromUtf8(t.icon), t.color, 36, tile));
        auto *words = new QVBoxLayout;
        words->setSpacing(2);
        words->addWidget(cardsElided(QString::fromUtf8(t.title),
                                     KitText::font(AppTextStyle::labelLarge, QFont::Bold), AppColors::ink, tile));
        words->addWidget(cardsElided(QString::fromUtf8(t.text), KitText::font(AppTextStyle::bodySmall),
                                     AppColors::muted, tile));
        row->addLayout(words, 1);
        auto *plus = new QLabel(tile);
        plus->setPixmap(KitIcon::pixmap(QStringLiteral("plus"), t.color, 16, devicePixelRatioF()));
        row->addWidget(plus);
        // Makes the icon and labels ignore the mouse, so hover and clicks on them belong to the
        // tile itself. It must run after the last child is created, because findChildren only sees
        // those that already exist.
        for (QWidget *child : tile->findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(tile, &QPushButton::clicked, this, &EmptyDevices::addRequested);
        // Fills two columns row by row: index 2, the third tile, goes to row 1, column 0.
        grid->addWidget(tile, index / 2, index % 2);
        m_tiles << tile;
        ++index;
    }
    column->addLayout(grid);
    // Keeps its caption as its object name, unlike the add button in the header.
    m_add = cardsFilledButton(QStringLiteral("Yeni Cihaz Ekle"), QStringLiteral("plus"), panel);
    connect(m_add, &QPushButton::clicked, this, &EmptyDevices::addRequested);
    column->addWidget(m_add);
}

// Shown in the teal that also marks cloud devices elsewhere on the screen. Its button only emits
// sharedRequested, the same request that the header's cloud button makes with its own signal.
EmptyCloudNotice::EmptyCloudNotice(QWidget *parent)
    : DevicePanel(cardsTint(DeviceColors::teal, 0.07), cardsTint(DeviceColors::teal, 0.3), parent)
{
    setObjectName(QStringLiteral("empty-cloud"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto *glyph = new QLabel(this);
    glyph->setPixmap(KitIcon::pixmap(QStringLiteral("cloud_queue"), DeviceColors::teal, 26, devicePixelRatioF()));
    row->addWidget(glyph);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Both lines wrap, so the notice never makes the list wider than a phone's screen.
    auto *title = KitText::label(QStringLiteral("Ağda ortak yazıcı bulunamadı"),
                                 KitText::font(AppTextStyle::labelLarge, QFont::Bold), AppColors::ink, this);
    title->setWordWrap(true);
    texts->addWidget(title);
    auto *line = KitText::label(QStringLiteral("Aynı işletmedeki diğer terminallerin paylaştığı "
                                               "yazıcılara bağlanabilirsiniz."),
                                KitText::font(AppTextStyle::bodySmall), AppColors::muted, this);
    line->setWordWrap(true);
    texts->addWidget(line);
    row->addLayout(texts, 1);
    // The doubled ampersand displays as a single one; alone it would be taken as a keyboard
    // shortcut marker. The object name is not parsed that way and has just one.
    m_connect = new QPushButton(QStringLiteral("Tara && Bağla"), this);
    m_connect->setObjectName(QStringLiteral("Tara & Bağla"));
    m_connect->setCursor(Qt::PointingHandCursor);
    m_connect->setStyleSheet(QStringLiteral("QPushButton { color: white; background: #0D9488; border: none;"
                                            " border-radius: 9px; padding: 7px 12px; font-weight: 600; }"));
    row->addWidget(m_connect);
    connect(m_connect, &QPushButton::clicked, this, &EmptyCloudNotice::sharedRequested);
}

// Shows a message in a red tinted panel and keeps the label, so that text() can read the message
// back.
InlineError::InlineError(const QString &text, QWidget *parent)
    : DevicePanel(cardsTint(DeviceColors::red, 0.07), cardsTint(DeviceColors::red, 0.3), parent)
{
    setObjectName(QStringLiteral("inline-error"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto *glyph = new QLabel(this);
    glyph->setPixmap(KitIcon::pixmap(QStringLiteral("error"), DeviceColors::red, 18, devicePixelRatioF()));
    // Aligned to the top so the icon stays beside the first line when the message wraps.
    row->addWidget(glyph, 0, Qt::AlignTop);
    m_text = KitText::label(text, KitText::font(AppTextStyle::bodyMedium), DeviceColors::red, this);
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
}

QString InlineError::text() const
{
    return m_text->text();
}

} // namespace korvane
