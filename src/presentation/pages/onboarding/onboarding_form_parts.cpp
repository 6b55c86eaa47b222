/*
 * Builds the shared pieces of the onboarding steps: header, cards, labelled fields, dropdowns,
 * switches, selectable tiles, the bottom button and the scrolling column. The widgets keep little
 * state of their own: user input goes out through handlers given by the owner, and the owner
 * pushes values and selection back in. Filling a dropdown from code does not call its handler.
 * Cards and section titles are created without a parent and are the caller's until a layout takes
 * them.
 */
#include "presentation/pages/onboarding/onboarding_form_parts.h"

#include "presentation/pages/auth/auth_form_parts.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/korvane_switch.h"
#include "presentation/widgets/step_indicator.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

// The size is set on the font and the style sheet carries only colours, so neither overrides the
// other. color.name() gives "#rrggbb", so an alpha value would be dropped.
QLabel *onboardingFormText(const QString &text, int px, bool bold, const QColor &color,
                           QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(px);
    font.setBold(bold);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
    label->setWordWrap(true);
    return label;
}

} // namespace

OnboardingHeader::OnboardingHeader(const QString &title, const QString &stepText, int currentIndex,
                                   std::function<void()> back, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("onboardingHeader"));
    // A QWidget subclass without its own paintEvent draws a style sheet background only with this
    // attribute. The id selector keeps the border off the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#onboardingHeader { background: white; border-bottom: 1px solid #DFE6E1; }"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(10);
    auto *row = new QHBoxLayout;
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("back"));
    m_back->setIcon(KitIcon::icon(QStringLiteral("arrow_back"), OnboardingColors::text(), 22));
    m_back->setAutoRaise(true);
    m_back->setFixedSize(40, 40);
    // The lambda holds its own copy of back; an empty one leaves the arrow without effect.
    connect(m_back, &QToolButton::clicked, this, [back] {
        if (back)
            back();
    });
    row->addWidget(m_back);
    auto *step = onboardingFormText(stepText, 12, false, OnboardingColors::secondary(), this);
    step->setAlignment(Qt::AlignCenter);
    row->addWidget(step, 1);
    // Matches the 40 pixel arrow on the left, so the step text is centred over the whole band.
    row->addSpacing(40);
    column->addLayout(row);
    m_indicator = new StepIndicator(3, StepIndicator::Look::Dots, this);
    m_indicator->setCurrentIndex(currentIndex);
    column->addWidget(m_indicator);
    auto *heading = onboardingFormText(title, 24, true, OnboardingColors::text(), this);
    heading->setObjectName(QStringLiteral("onboardingTitle"));
    column->addWidget(heading);
}

// column must not be null: it receives the card's layout, to which the caller adds the content.
// The layout belongs to the card and goes with it.
QWidget *onboardingCard(QVBoxLayout **column)
{
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("onboardingCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#onboardingCard { background: white; border: 1px solid #DFE6E1;"
                                       " border-radius: 16px; }"));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    *column = layout;
    return card;
}

QWidget *onboardingSectionTitle(const QString &icon, const QString &title)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *badge = new QLabel(row);
    badge->setFixedSize(32, 32);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background: #E9F6EF; border-radius: 8px;"));
    badge->setPixmap(KitIcon::pixmap(icon, OnboardingColors::primary(), 18));
    layout->addWidget(badge);
    layout->addWidget(onboardingFormText(title, 16, true, OnboardingColors::text(), row), 1);
    return row;
}

// required changes the label only and is not passed to AuthField, so a step must check the value
// itself.
AuthField *onboardingField(const QString &label, const QString &hint, const QString &icon,
                           bool required)
{
    return new AuthField(required ? label + QStringLiteral(" *") : label, hint, icon);
}

OnboardingDropdownField::OnboardingDropdownField(const QString &label, const QString &icon,
                                                 QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *title = new QHBoxLayout;
    auto *mark = new QLabel(this);
    mark->setPixmap(KitIcon::pixmap(icon, OnboardingColors::secondary(), 18));
    title->addWidget(mark);
    title->addWidget(onboardingFormText(label, 13, true, OnboardingColors::text(), this), 1);
    column->addLayout(title);
    m_box = new QComboBox(this);
    m_box->setObjectName(label);
    m_box->setMinimumHeight(48);
    m_box->setEnabled(false);
    m_box->setStyleSheet(QStringLiteral("QComboBox { background: white; border: 1px solid #DFE6E1;"
                                        " border-radius: 12px; padding-left: 12px; color: #19231F; }"));
    // activated comes only from the user, unlike currentIndexChanged, so refilling the box from
    // code stays silent. m_handler is read at the moment of the choice, so a handler set later
    // needs no new connection.
    connect(m_box, &QComboBox::activated, this, [this](int index) {
        if (m_handler && index >= 0)
            m_handler(m_box->itemData(index).toString());
    });
    column->addWidget(m_box);
}

// Refills the box and keeps the choice by value, not by position. If the old value is not in the
// new list, findData() gives -1 and nothing is selected.
void OnboardingDropdownField::setChoices(const QList<std::pair<QString, QString>> &choices)
{
    const std::optional<QString> keep = currentValue();
    m_box->clear();
    for (const auto &[value, shown] : choices)
        m_box->addItem(shown, value);
    // Needed even without an earlier choice: adding to an empty box can make Qt select the first
    // item, and this puts the index back to -1.
    setCurrentValue(keep);
}

// No value, an empty one and one that is not in the list all lead to index -1, where the box shows
// the hint. With the choices ₺, $, € and £, "€" selects index 2.
void OnboardingDropdownField::setCurrentValue(const std::optional<QString> &value)
{
    m_box->setCurrentIndex(value && !value->isEmpty() ? m_box->findData(*value) : -1);
}

std::optional<QString> OnboardingDropdownField::currentValue() const
{
    if (m_box->currentIndex() < 0)
        return std::nullopt;
    return m_box->currentData().toString();
}

void OnboardingDropdownField::setHint(const QString &hint)
{
    m_box->setPlaceholderText(hint);
}

void OnboardingDropdownField::setChangeHandler(std::function<void(const QString &)> handler)
{
    m_handler = std::move(handler);
    // An empty handler closes the box again; its choices and the current one stay.
    m_box->setEnabled(bool(m_handler));
}

bool OnboardingDropdownField::canOpen() const
{
    return m_box->isEnabled();
}

OnboardingSwitchTile::OnboardingSwitchTile(const QString &icon, const QString &title,
                                           const QString &line, bool value,
                                           std::function<void(bool)> handler, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *mark = new QLabel(this);
    mark->setPixmap(KitIcon::pixmap(icon, OnboardingColors::secondary(), 22));
    row->addWidget(mark);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(onboardingFormText(title, 14, true, OnboardingColors::text(), this));
    texts->addWidget(onboardingFormText(line, 12, false, OnboardingColors::secondary(), this));
    row->addLayout(texts, 1);
    m_switch = new KorvaneSwitch(this);
    m_switch->setObjectName(title);
    // Set before the connection, so the starting value does not reach the handler as a change.
    // Later changes do, whether from the user or from code.
    m_switch->setChecked(value);
    connect(m_switch, &QAbstractButton::toggled, this, [handler](bool on) {
        if (handler)
            handler(on);
    });
    row->addWidget(m_switch);
}

OnboardingBottomButton::OnboardingBottomButton(const QString &label, std::function<void()> press,
                                               QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("onboardingBottom"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#onboardingBottom { background: white; border-top: 1px solid #DFE6E1; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 12, 20, 12);
    m_button = new QPushButton(label, this);
    m_button->setObjectName(QStringLiteral("onboardingNext"));
    m_button->setFixedHeight(52);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setStyleSheet(QStringLiteral("QPushButton { background: #11875D; color: white; border: 0;"
                                           " border-radius: 14px; font-size: 16px; font-weight: 700; }"
                                           "QPushButton:pressed { background: #086B48; }"));
    connect(m_button, &QPushButton::clicked, this, [press] {
        if (press)
            press();
    });
    layout->addWidget(m_button);
}

// The title is kept as the button's text, which an owner can compare with its stored value to find
// the selected card. The card is not checkable: a click only emits the signal, and the look
// changes when the owner calls setSelected().
OnboardingChoiceCard::OnboardingChoiceCard(Shape shape, const QString &icon, const QString &title,
                                           const QString &description, QWidget *parent)
    : QAbstractButton(parent)
    , m_shape(shape)
    , m_icon(icon)
    , m_description(description)
{
    setText(title);
    setObjectName(title);
    setCursor(Qt::PointingHandCursor);
    if (shape == Shape::BusinessType)
        setMinimumSize(90, 90);
    else
        setMinimumHeight(72);
    // Fixed takes the height from sizeHint(), 100 or 76, while the width grows with the layout.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void OnboardingChoiceCard::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

QSize OnboardingChoiceCard::sizeHint() const
{
    return m_shape == Shape::BusinessType ? QSize(110, 100) : QSize(320, 76);
}

void OnboardingChoiceCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor green = OnboardingColors::primary();
    // Half of a 2 pixel pen falls outside the outline; the inset of 1.5 keeps it within the widget
    // with 0.5 to spare.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    if (m_shape == Shape::BusinessType) {
        p.setPen(QPen(m_selected ? green : OnboardingColors::border(), m_selected ? 2 : 1));
        p.setBrush(m_selected ? green : QColor(Qt::white));
        p.drawRoundedRect(box, 14, 14);
        const QColor ink = m_selected ? QColor(Qt::white) : OnboardingColors::secondary();
        const int iconSize = 30;
        // The icon stands above the title around the middle: at height 100 the icon takes 24 to 54
        // and the text 58 to 80.
        p.drawPixmap(QPointF(width() / 2.0 - iconSize / 2.0, height() / 2.0 - iconSize + 4),
                     KitIcon::pixmap(m_icon, ink, iconSize, devicePixelRatioF()));
        QFont f = font();
        f.setPixelSize(13);
        f.setBold(true);
        p.setFont(f);
        p.setPen(m_selected ? QColor(Qt::white) : OnboardingColors::text());
        p.drawText(QRectF(4, height() / 2.0 + 8, width() - 8, 22), Qt::AlignCenter, text());
        return;
    }
    p.setPen(QPen(m_selected ? green : OnboardingColors::border(), m_selected ? 2 : 1));
    p.setBrush(m_selected ? OnboardingColors::lightGreen() : OnboardingColors::page());
    p.drawRoundedRect(box, 14, 14);
    // At a height of 76 the box covers x 14 to 56 and y 17 to 59; the 22 pixel icon is centred in
    // it.
    const QRectF iconBox(14, height() / 2.0 - 21, 42, 42);
    p.setPen(Qt::NoPen);
    p.setBrush(m_selected ? green : QColor(Qt::white));
    p.drawRoundedRect(iconBox, 12, 12);
    p.drawPixmap(QPointF(iconBox.center().x() - 11, iconBox.center().y() - 11),
                 KitIcon::pixmap(m_icon, m_selected ? QColor(Qt::white) : OnboardingColors::secondary(),
                                 22, devicePixelRatioF()));
    const QRectF circle(width() - 38, height() / 2.0 - 11, 22, 22);
    if (m_selected) {
        // The pen is still off from the icon box, so the filled circle gets no outline.
        p.setBrush(green);
        p.drawEllipse(circle);
        p.drawPixmap(QPointF(circle.x() + 3, circle.y() + 3),
                     KitIcon::pixmap(QStringLiteral("check"), Qt::white, 16, devicePixelRatioF()));
    } else {
        p.setPen(QPen(OnboardingColors::border(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle);
    }
    QFont f = font();
    f.setPixelSize(15);
    f.setBold(true);
    p.setFont(f);
    p.setPen(OnboardingColors::text());
    // The text runs from 12 after the icon box to 10 before the circle: at width 320 it starts at
    // 68 and is 282 - 10 - 68 = 204 wide.
    const qreal left = iconBox.right() + 12;
    const qreal textWidth = circle.left() - 10 - left;
    p.drawText(QRectF(left, 10, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter, text());
    f.setPixelSize(12);
    f.setBold(false);
    p.setFont(f);
    p.setPen(OnboardingColors::secondary());
    p.drawText(QRectF(left, 32, textWidth, height() - 38), Qt::AlignLeft | Qt::TextWordWrap,
               m_description);
}

// The scroll area takes ownership of content. The margins go to content's own layout, so a content
// without a layout gets none.
OnboardingScroll::OnboardingScroll(QWidget *content, double fraction, int narrow, int vertical)
    : m_fraction(fraction)
    , m_narrow(narrow)
    , m_vertical(vertical)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    setWidget(content);
    // Must follow setWidget(), which turns this fill on. With both fills off the page's colour
    // shows through.
    content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

// The limit itself counts as narrow: 600 gives narrow, while 1000 with 0.15 gives 150. The result
// is cut to whole pixels, so 601 gives 90.
int OnboardingScroll::sideMargin(int width, double fraction, int narrow)
{
    return width > 600 ? int(width * fraction) : narrow;
}

void OnboardingScroll::resizeEvent(QResizeEvent *event)
{
    // The window's width decides, as the scroll area may be narrower than it.
    const int w = window() ? window()->width() : event->size().width();
    const int side = sideMargin(w, m_fraction, m_narrow);
    // Set before the base class resizes the content, so that it is laid out with the new margins.
    if (widget() && widget()->layout())
        widget()->layout()->setContentsMargins(side, m_vertical, side, m_vertical);
    QScrollArea::resizeEvent(event);
}

void paintOnboardingPage(QWidget *page)
{
    // Without this fill a plain child widget would not paint the window colour set below.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, OnboardingColors::page());
    page->setPalette(palette);
}

} // namespace korvane
