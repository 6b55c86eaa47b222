#include "presentation/widgets/pos_page_layout.h"

#include "config/theme/app_colors.h"
#include "domain/services/detached_task.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/permission_denied_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {

PosPageLayout::PosPageLayout(const QString &title, QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AppColors::pageBackground);
    setPalette(pal);

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setAutoFillBackground(true);
    QPalette headerPal = header->palette();
    headerPal.setColor(QPalette::Window, AppColors::surface);
    header->setPalette(headerPal);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 12, 12, 12);
    row->setSpacing(4);
    m_title = KitText::label(title, AppTextStyle::headlineSmall, header);
    row->addWidget(m_title);
    row->addStretch(1);
    m_searchToggle = new QToolButton(header);
    m_searchToggle->setIconSize(QSize(22, 22));
    connect(m_searchToggle, &QToolButton::clicked, this, [this] {
        Q_EMIT searchToggleRequested(!isSearchOpen());
    });
    row->addWidget(m_searchToggle);
    m_actions = new QHBoxLayout;
    m_actions->setSpacing(4);
    row->addLayout(m_actions);
    m_settings = new QToolButton(header);
    m_settings->setIconSize(QSize(22, 22));
    m_settings->setIcon(KitIcon::icon(QStringLiteral("settings"), AppColors::muted, 22));
    m_settings->setToolTip(QStringLiteral("Ayarlar"));
    connect(m_settings, &QToolButton::clicked, this, [this] {
        if (m_settingsAllowed && m_settingsAllowed())
            Q_EMIT settingsRequested();
        else
            runDetached(PermissionDeniedDialog::show(this, QStringLiteral("Ayarlar Yetkisi")),
                        QStringLiteral("PosPageLayout.settings"));
    });
    row->addWidget(m_settings);
    m_column->addWidget(header);
    auto *rule = new QWidget(this);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette rulePal = rule->palette();
    rulePal.setColor(QPalette::Window, AppColors::border);
    rule->setPalette(rulePal);
    m_column->addWidget(rule);

    m_searchRow = new QWidget(this);
    auto *searchBox = new QHBoxLayout(m_searchRow);
    searchBox->setContentsMargins(16, 12, 16, 0);
    m_search = new QLineEdit(m_searchRow);
    m_search->setPlaceholderText(QStringLiteral("Ara..."));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(KitIcon::icon(QStringLiteral("search"), AppColors::hint, 18),
                        QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        Q_EMIT searchTextEdited(text);
    });
    searchBox->addWidget(m_search);
    m_column->addWidget(m_searchRow);
    setSearchOpen(false);
}

void PosPageLayout::setBody(QWidget *body)
{
    if (m_body)
        delete m_body;
    m_body = body;
    if (m_body)
        m_column->addWidget(m_body, 1);
    if (m_floating)
        m_floating->raise();
}

void PosPageLayout::addHeaderAction(QWidget *action)
{
    m_actions->addWidget(action);
}

void PosPageLayout::setSearchHint(const QString &hint)
{
    m_search->setPlaceholderText(hint);
}

void PosPageLayout::setSearchOpen(bool open)
{
    m_searchRow->setVisible(open);
    m_searchToggle->setIcon(KitIcon::icon(
            open ? QStringLiteral("close") : QStringLiteral("search"), AppColors::muted, 22));
    m_searchToggle->setToolTip(open ? QStringLiteral("Aramayı kapat")
                                    : QStringLiteral("Ara ve filtrele"));
    if (open)
        m_search->setFocus();
}

bool PosPageLayout::isSearchOpen() const
{
    return !m_searchRow->isHidden();
}

void PosPageLayout::setFloatingButton(QWidget *button)
{
    if (m_floating == button)
        return;
    delete m_floating;
    m_floating = button;
    if (m_floating) {
        m_floating->setParent(this);
        m_floating->show();
        placeFloatingButton();
    }
}

void PosPageLayout::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFloatingButton();
}

void PosPageLayout::placeFloatingButton()
{
    if (!m_floating)
        return;
    const QSize size = m_floating->sizeHint().expandedTo(m_floating->minimumSize());
    m_floating->setGeometry(width() - size.width() - 16,
                            height() - size.height() - 16,
                            size.width(),
                            size.height());
    m_floating->raise();
}

} // namespace korvane
