#include "presentation/widgets/overlay_dialog.h"

#include <QLayout>

#include "config/theme/app_colors.h"
#include "presentation/widgets/kit_painting.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVBoxLayout>

namespace korvane {

namespace {

class DialogCard : public QWidget
{
public:
    explicit DialogCard(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("overlayDialogCard"));
    }
    int radius = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        KitPainting::roundedBox(painter, rect(), radius, AppColors::surface);
    }
};

} // namespace

OverlayDialog::OverlayDialog(QWidget *host, QWidget *content, OverlayDialogOptions options)
    : HostOverlay(host, 150, 120)
    , m_options(options)
    , m_card(new DialogCard(this))
{
    setScrimOpacity(m_options.backdropOpacity);
    setDismissible(m_options.closeOnBackdropTap);
    auto *layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content)
        setContent(content);
    // Elevation 12 with a shadow of ink at 14 %.
    KitPainting::addShadow(m_card, 24, 12, 0.14);
}

QCoro::Task<int> OverlayDialog::show(QWidget *host, QWidget *content, OverlayDialogOptions options)
{
    return openOverlay(new OverlayDialog(host, content, options));
}

void OverlayDialog::layoutContent()
{
    m_isCard = width() >= m_options.cardFromWidth;
    auto *card = static_cast<DialogCard *>(m_card);
    card->radius = m_isCard ? m_options.cornerRadius : 0;
    if (!m_isCard) {
        m_card->setGeometry(rect());
        m_card->graphicsEffect()->setEnabled(false);
    } else {
        const int w = qMin(m_options.maxCardSize.width(), width() - 2 * m_options.margin);
        const int h
                = qMin(m_options.maxCardSize.height(),
                       height()
                               - 2
                                       * (m_options.verticalMargin < 0 ? m_options.margin
                                                                       : m_options.verticalMargin));
        // The card rises a little as it fades in.
        const int lift = int(16 * (1.0 - progress()));
        m_card->setGeometry((width() - w) / 2, (height() - h) / 2 + lift, w, h);
        m_card->graphicsEffect()->setEnabled(true);
    }
    m_card->update();
}

void OverlayDialog::setContent(QWidget *content)
{
    Q_ASSERT(!m_content && content);
    m_content = content;
    m_card->layout()->addWidget(m_content);
}

void OverlayDialog::setMaxCardSize(QSize size)
{
    m_options.maxCardSize = size;
    layoutContent();
}

QSize OverlayDialog::fittedCardSize(QWidget *content, int width)
{
    content->ensurePolished();
    QLayout *layout = content->layout();
    if (!layout)
        return { width, content->sizeHint().height() };
    layout->activate();
    return { width,
             layout->hasHeightForWidth() ? layout->heightForWidth(width)
                                         : layout->sizeHint().height() };
}

bool OverlayDialog::isOnScrim(const QPoint &pos) const
{
    // Filling the host, the dialog has no backdrop to tap.
    return m_isCard && !m_card->geometry().contains(pos);
}

void OverlayDialog::paintEvent(QPaintEvent *event)
{
    if (m_isCard)
        HostOverlay::paintEvent(event);
}

} // namespace korvane
