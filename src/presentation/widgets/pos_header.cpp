#include "presentation/widgets/pos_header.h"

#include "config/theme/app_colors.h"
#include "domain/services/detached_task.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/korvane_section_header.h"
#include "presentation/widgets/permission_denied_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

QToolButton *posHeaderButton(QWidget *parent, const QString &icon, const QString &tip)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIconSize(QSize(22, 22));
    if (!icon.isEmpty())
        button->setIcon(KitIcon::icon(icon, AppColors::muted, 22));
    button->setToolTip(tip);
    return button;
}

QWidget *posHeaderGap(QWidget *parent)
{
    auto *gap = new QWidget(parent);
    gap->setFixedSize(4, 1);
    return gap;
}

} // namespace

PosHeader::PosHeader(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_titleText(title)
{
    setObjectName(QStringLiteral("posHeader"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AppColors::surface);
    setPalette(pal);

    m_column = new QVBoxLayout(this);
    m_column->setSpacing(0);

    // The buttons live in one row that moves between the compact line and the section header,
    // so their order and their connections exist once.
    m_actionsRow = new QWidget(this);
    m_actionsRow->setObjectName(QStringLiteral("headerActions"));
    auto *buttons = new QHBoxLayout(m_actionsRow);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(4);
    m_actions = new QHBoxLayout;
    m_actions->setSpacing(4);
    buttons->addLayout(m_actions);
    m_searchToggle = posHeaderButton(m_actionsRow, {}, {});
    connect(m_searchToggle, &QToolButton::clicked, this, [this] {
        Q_EMIT searchToggleRequested(!m_searchOpen);
    });
    buttons->addWidget(m_searchToggle);
    m_refresh = posHeaderButton(m_actionsRow, QStringLiteral("refresh"), QStringLiteral("Yenile"));
    connect(m_refresh, &QToolButton::clicked, this, [this] {
        if (m_onRefresh)
            m_onRefresh();
    });
    buttons->addWidget(m_refresh);
    m_syncSlot = new QWidget(m_actionsRow);
    m_syncSlot->setObjectName(QStringLiteral("syncBadgeSlot"));
    new QHBoxLayout(m_syncSlot);
    m_syncSlot->layout()->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(m_syncSlot);
    m_syncGap = posHeaderGap(m_actionsRow);
    buttons->addWidget(m_syncGap);
    m_realtimeSlot = new QWidget(m_actionsRow);
    m_realtimeSlot->setObjectName(QStringLiteral("realtimeDotSlot"));
    new QHBoxLayout(m_realtimeSlot);
    m_realtimeSlot->layout()->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(m_realtimeSlot);
    m_realtimeGap = posHeaderGap(m_actionsRow);
    m_realtimeGap->setFixedWidth(8);
    buttons->addWidget(m_realtimeGap);
    m_settings = posHeaderButton(m_actionsRow, QStringLiteral("settings"), QStringLiteral("Ayarlar"));
    connect(m_settings, &QToolButton::clicked, this, [this] {
        if (m_settingsAllowed && m_settingsAllowed())
            Q_EMIT settingsRequested();
        else
            runDetached(PermissionDeniedDialog::show(this, QStringLiteral("Ayarlar Yetkisi")),
                        QStringLiteral("PosHeader.settings"));
    });
    buttons->addWidget(m_settings);

    m_compactRow = new QWidget(this);
    m_compactLayout = new QHBoxLayout(m_compactRow);
    m_compactLayout->setContentsMargins(0, 0, 0, 0);
    m_compactLayout->setSpacing(4);
    m_title = KitText::label(title, AppTextStyle::titleLarge, m_compactRow);
    m_title->setObjectName(QStringLiteral("headerTitle"));
    m_title->setMinimumWidth(0);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_compactLayout->addWidget(m_title, 1);
    m_column->addWidget(m_compactRow);

    auto *trailing = new QWidget;
    m_wideTrailing = new QHBoxLayout(trailing);
    m_wideTrailing->setContentsMargins(0, 0, 0, 0);
    m_wideRow = new KorvaneSectionHeader(title, QStringLiteral("KORVANE OS"), trailing, this);
    m_column->addWidget(m_wideRow);

    m_searchRow = new QWidget(this);
    m_searchRow->setObjectName(QStringLiteral("headerSearchRow"));
    auto *searchBox = new QHBoxLayout(m_searchRow);
    searchBox->setContentsMargins(0, 8, 0, 0);
    m_search = new QLineEdit(m_searchRow);
    m_search->setMaximumWidth(kSearchMaxWidth);
    m_search->setPlaceholderText(QStringLiteral("Ara..."));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(KitIcon::icon(QStringLiteral("search"), AppColors::hint, 18),
                        QLineEdit::LeadingPosition);
    QFont searchFont = KitText::font(AppTextStyle::bodyMedium);
    searchFont.setWeight(QFont::DemiBold);
    m_search->setFont(searchFont);
    KitText::setColor(m_search, AppColors::ink);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        Q_EMIT searchTextEdited(text);
    });
    searchBox->addWidget(m_search, 1);
    searchBox->addStretch(0);
    m_column->addWidget(m_searchRow);

    m_filterGap = new QWidget(this);
    m_filterGap->setFixedHeight(8);
    m_column->addWidget(m_filterGap);

    arrange(true);
    updateButtons();
}

void PosHeader::addAction(QWidget *action)
{
    m_actions->addWidget(action);
}

void PosHeader::setSearchOffered(bool offered)
{
    m_searchOffered = offered;
    updateButtons();
}

void PosHeader::setSearchHint(const QString &hint)
{
    m_search->setPlaceholderText(hint.isEmpty() ? QStringLiteral("Ara...") : hint);
}

void PosHeader::setSearchOpen(bool open)
{
    m_searchOpen = open;
    updateButtons();
    if (open)
        m_search->setFocus();
}

void PosHeader::setShowRefresh(bool show)
{
    m_showRefresh = show;
    updateButtons();
}

void PosHeader::setOnRefresh(std::function<void()> onRefresh)
{
    m_onRefresh = std::move(onRefresh);
    updateButtons();
}

void PosHeader::setShowRealtimeStatus(bool show)
{
    m_showRealtime = show;
    updateButtons();
}

void PosHeader::setShowSettings(bool show)
{
    m_settings->setVisible(show);
}

void PosHeader::setFilters(QWidget *filters)
{
    if (m_filters == filters)
        return;
    delete m_filters;
    m_filters = filters;
    if (m_filters)
        m_column->addWidget(m_filters);
    updateButtons();
}

void PosHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool compact = event->size().width() < kWideFrom;
    if (compact != m_compact)
        arrange(compact);
}

void PosHeader::arrange(bool compact)
{
    m_compact = compact;
    if (compact) {
        m_column->setContentsMargins(16, 8, 16, 8);
        m_compactLayout->addWidget(m_actionsRow);
    } else {
        m_column->setContentsMargins(24, 16, 24, 16);
        m_wideTrailing->addWidget(m_actionsRow);
    }
    m_compactRow->setVisible(compact);
    m_wideRow->setVisible(!compact);
    m_actionsRow->show();
    m_syncGap->setFixedWidth(compact ? 4 : 8);
    updateButtons();
}

void PosHeader::updateButtons()
{
    m_searchToggle->setVisible(m_searchOffered);
    QString icon = QStringLiteral("search");
    if (m_searchOpen)
        icon = QStringLiteral("close");
    else if (m_compact && m_filters)
        icon = QStringLiteral("filter");
    m_searchToggle->setIcon(KitIcon::icon(icon, AppColors::muted, 22));
    m_searchToggle->setToolTip(m_searchOpen ? QStringLiteral("Aramayı kapat")
                                            : QStringLiteral("Ara ve filtrele"));
    m_searchToggle->setObjectName(QStringLiteral("searchToggle:") + icon);
    m_refresh->setVisible(m_showRefresh && m_onRefresh);
    m_realtimeSlot->setVisible(m_showRealtime);
    m_realtimeGap->setVisible(m_showRealtime);
    m_searchRow->setVisible(m_searchOpen);
    const bool filtersShown = m_filters && (!m_compact || m_searchOpen);
    m_filterGap->setVisible(filtersShown);
    if (m_filters)
        m_filters->setVisible(filtersShown);
}

} // namespace korvane
