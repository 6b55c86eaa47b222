/*
 * Assembles the whole page in its constructor: a fixed-height bar on top and the body, wrapped in
 * a MaxWidthBox, in the space below, either directly or inside a scroll area. Afterwards it only
 * relays the close button as closeRequested and leaves the closing to the listener.
 */
#include "presentation/widgets/full_screen_settings_page.h"

#include "config/theme/app_colors.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/max_width_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>

namespace korvane {

FullScreenSettingsPage::FullScreenSettingsPage(
        const QString &title, QWidget *body, QList<QWidget *> actions, bool scroll, QWidget *parent)
    : QWidget(parent)
    , m_body(body)
{
    // A child widget does not paint its palette's window colour unless this is set.
    setAutoFillBackground(true);
    QPalette page = palette();
    page.setColor(QPalette::Window, AppColors::pageBackground);
    setPalette(page);

    m_appBar = new QWidget(this);
    m_appBar->setObjectName(QStringLiteral("settingsAppBar"));
    m_appBar->setAutoFillBackground(true);
    QPalette bar = m_appBar->palette();
    bar.setColor(QPalette::Window, AppColors::surface);
    m_appBar->setPalette(bar);
    m_appBar->setFixedHeight(56);
    auto *barRow = new QHBoxLayout(m_appBar);
    barRow->setContentsMargins(8, 0, 8, 0);
    barRow->setSpacing(8);
    m_close = new QToolButton(m_appBar);
    m_close->setIcon(KitIcon::icon(QStringLiteral("close"), AppColors::primary, 24));
    m_close->setIconSize(QSize(24, 24));
    m_close->setFixedSize(40, 40);
    m_close->setCursor(Qt::PointingHandCursor);
    connect(m_close, &QToolButton::clicked, this, &FullScreenSettingsPage::closeRequested);
    barRow->addWidget(m_close);
    auto *titleLabel = KitText::label(title, AppTextStyle::titleLarge, m_appBar);
    titleLabel->setObjectName(QStringLiteral("settingsTitle"));
    // The stretch lets the title take the free width, which pushes the actions to the far end.
    barRow->addWidget(titleLabel, 1);
    // Adding them to the bar's layout makes the bar their parent; they appear in list order.
    for (QWidget *action : actions)
        barRow->addWidget(action);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_appBar);

    // The scrolling path casts this box's layout to QVBoxLayout, so MaxWidthBox must keep using
    // one.
    auto *content = new MaxWidthBox(m_body, kMaxContentWidth, QMargins(16, 16, 16, 16));
    if (!scroll) {
        column->addWidget(content, 1);
        // Leaves m_scroll null, which is how scrollArea() tells the two modes apart.
        return;
    }
    // In the scroll view the body keeps its own height, from the top.
    static_cast<QVBoxLayout *>(content->layout())->addStretch(1);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so only its height can exceed the view.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    m_scroll->setWidget(content);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    column->addWidget(m_scroll, 1);
}

} // namespace korvane
