#include "presentation/widgets/korvane_section_header.h"

#include "config/theme/app_colors.h"
#include "config/turkish_normalization.h"
#include "presentation/widgets/kit_painting.h"
#include "presentation/widgets/kit_text.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

namespace korvane {

namespace {

class AccentBar : public QWidget
{
public:
    explicit AccentBar(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(18, 4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        KitPainting::roundedBox(painter, rect(), 2, AppColors::secondary);
    }
};

} // namespace

KorvaneSectionHeader::KorvaneSectionHeader(const QString &title,
                                           const QString &eyebrow,
                                           QWidget *actions,
                                           QWidget *parent)
    : QWidget(parent)
    , m_actions(actions)
{
    auto *titleBlock = new QWidget(this);
    auto *block = new QVBoxLayout(titleBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(8);

    auto *eyebrowRow = new QHBoxLayout();
    eyebrowRow->setSpacing(8);
    eyebrowRow->addWidget(new AccentBar(titleBlock), 0, Qt::AlignVCenter);
    auto *eyebrowLabel = KitText::label(TurkishNormalization::toTurkishUpperCase(eyebrow),
                                        KitText::font(AppTextStyle::labelSmall, 800, 1.1),
                                        AppColors::primary,
                                        titleBlock);
    eyebrowLabel->setObjectName(QStringLiteral("eyebrow"));
    eyebrowRow->addWidget(eyebrowLabel);
    eyebrowRow->addStretch(1);
    block->addLayout(eyebrowRow);

    auto *titleLabel = KitText::label(title, AppTextStyle::headlineSmall, titleBlock);
    titleLabel->setObjectName(QStringLiteral("title"));
    titleLabel->setWordWrap(true);
    block->addWidget(titleLabel);

    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(titleBlock, 1);
    if (m_actions)
        m_layout->addWidget(m_actions);
    arrange(true);
}

void KorvaneSectionHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(event->size().width() >= kWideFrom);
}

void KorvaneSectionHeader::arrange(bool wide)
{
    m_wide = wide;
    m_layout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_layout->setSpacing(wide ? 16 : 8);
    if (m_actions)
        m_layout->setAlignment(m_actions, wide ? Qt::AlignTop : Qt::AlignRight);
}

} // namespace korvane
