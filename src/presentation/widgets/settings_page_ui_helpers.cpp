/*
 * Builds the parts of a settings list as parentless widgets that the caller must place or delete.
 * Rows are made first and then given to buildRoundedCard, which becomes their parent and stacks
 * them. A category row relies on that direct parenting, because it clips its highlight to the
 * shape of its parent.
 */
#include "presentation/widgets/settings_page_ui_helpers.h"

#include "config/theme/app_colors.h"
#include "presentation/widgets/ios_divider.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_painting.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/korvane_switch.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace korvane {

namespace {

// Shared by the card's outline and the rows' clip, which must stay equal or a highlight would
// spill over the corners.
constexpr int kCardRadius = 12;

class RoundedCard : public QWidget
{
public:
    explicit RoundedCard(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("settingsCard"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        KitPainting::roundedBox(
                painter, rect(), kCardRadius, AppColors::surface, AppColors::border);
    }
};

// The ripple of a tappable row, kept inside the card's rounded corners.
class CategoryRow : public QAbstractButton
{
public:
    explicit CategoryRow(QWidget *parent = nullptr)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        // Asks for a repaint when the pointer enters or leaves, which the highlight in paintEvent
        // depends on.
        setAttribute(Qt::WA_Hover);
    }

    // QAbstractButton gives no size from its child widgets, so the layout's is used. A layout must
    // be installed before this is called.
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // At rest nothing is drawn and the card's surface shows through.
        if (!isDown() && !underMouse())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (QWidget *card = parentWidget()) {
            QPainterPath clip;
            // The card's rectangle is moved into the row's own coordinates. For a row at (1, 61)
            // it starts at (-1, -61), so only rows touching a rounded corner get cut there.
            clip.addRoundedRect(QRectF(card->rect()).translated(-pos()), kCardRadius, kCardRadius);
            painter.setClipPath(clip);
        }
        painter.fillRect(rect(),
                         AppColors::withOpacity(AppColors::primary, isDown() ? 0.10 : 0.04));
    }
};

QLabel *rowTitle(const QString &title, QWidget *parent)
{
    return KitText::label(title,
                          AppTypography::make(AppTypography::textFamily(), 15, 600),
                          AppColors::ink,
                          parent);
}

} // namespace

QWidget *SettingsPageUiHelpers::iOSIconBadge(const QString &icon)
{
    auto *badge = new QLabel();
    badge->setObjectName(QStringLiteral("iconBadge"));
    badge->setFixedSize(36, 36);
    badge->setAlignment(Qt::AlignCenter);
    // The pixmap is made for the screen's pixel ratio so that the icon stays sharp when scaled.
    badge->setPixmap(KitIcon::pixmap(icon, AppColors::primary, 18, badge->devicePixelRatioF()));
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; }")
                                 .arg(AppColors::primaryContainer.name()));
    return badge;
}

QWidget *SettingsPageUiHelpers::buildCategoryRow(const QString &icon,
                                                 const QString &title,
                                                 std::function<void()> onTap)
{
    auto *row = new CategoryRow();
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(0);
    layout->addWidget(iOSIconBadge(icon));
    layout->addSpacing(12);
    // The stretch of 1 gives the title all spare width and keeps the chevron at the right edge.
    layout->addWidget(rowTitle(title, row), 1);
    layout->addSpacing(6);
    auto *chevron = new QLabel(row);
    chevron->setPixmap(KitIcon::pixmap(
            QStringLiteral("chevron_right"), AppColors::muted, 20, row->devicePixelRatioF()));
    layout->addWidget(chevron);
    // Lets presses over the badge, title and chevron reach the button. It covers only labels that
    // exist by now, so it has to stay after the last one is added.
    for (QLabel *child : row->findChildren<QLabel *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    QObject::connect(row, &QAbstractButton::clicked, row, [onTap = std::move(onTap)] {
        // Calling an empty std::function throws, so a row without a handler just does nothing.
        if (onTap)
            onTap();
    });
    return row;
}

QWidget *SettingsPageUiHelpers::buildSwitchRow(bool value, std::function<void(bool)> onChanged)
{
    auto *row = new QWidget();
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(0);
    layout->addWidget(iOSIconBadge(QStringLiteral("volume")));
    layout->addSpacing(12);
    layout->addWidget(rowTitle(QStringLiteral("Satışta Sesli Bildirim"), row), 1);
    auto *toggle = new KorvaneSwitch(row);
    // Set before the signal is connected, so the starting value is not reported to onChanged as a
    // user's change.
    toggle->setChecked(value);
    layout->addWidget(toggle);
    QObject::connect(
            toggle, &QAbstractButton::toggled, row, [onChanged = std::move(onChanged)](bool on) {
                if (onChanged)
                    onChanged(on);
            });
    return row;
}

QWidget *SettingsPageUiHelpers::buildSectionHeader(const QString &caption)
{
    auto *label = KitText::label(
            caption, KitText::font(AppTextStyle::labelSmall, 700, 0.8), AppColors::muted);
    label->setContentsMargins(4, 12, 0, 8);
    return label;
}

QWidget *SettingsPageUiHelpers::buildRoundedCard(const QList<QWidget *> &rows)
{
    auto *card = new RoundedCard();
    auto *layout = new QVBoxLayout(card);
    // Leaves the card's outermost pixel free, so the rows do not cover its border.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // A divider goes before each row but the first: three rows get two dividers, and one row
        // gets none.
        if (i > 0)
            layout->addWidget(new IOSDivider(card));
        // The card takes ownership of the row from here on. Entries must not be null.
        rows[i]->setParent(card);
        layout->addWidget(rows[i]);
    }
    return card;
}

} // namespace korvane
