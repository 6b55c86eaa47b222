/*
 * Shows a centred card in place of an interface part that could not be loaded, with a short
 * reference generated from the error text. The error text itself is not displayed. The card
 * measures its two messages once they are created and uses that width in its size hint, so they
 * stay on one line where there is room and wrap otherwise.
 */
#include "presentation/widgets/error_fallback_card.h"

#include "config/theme/app_colors.h"
#include "domain/services/error_boundary.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_painting.h"
#include "presentation/widgets/kit_text.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace korvane {

namespace {

const QColor kAccent { 0x0F, 0x76, 0x6E };
const QColor kSlate { 0x1E, 0x29, 0x3B };
const QColor kGrey { 0x64, 0x74, 0x8B };
const QColor kChip { 0xF1, 0xF5, 0xF9 };

// As wide as the title on one line where the space allows; narrower, the texts wrap.
class Card : public QWidget
{
public:
    using QWidget::QWidget;
    // Set by ErrorFallbackCard once the labels exist; at 0 the hint of the layout alone decides
    // the width.
    int naturalWidth = 0;

    QSize sizeHint() const override
    {
        const QSize hint = QWidget::sizeHint();
        const int width = qMax(hint.width(), naturalWidth);
        // The height is asked for the widened width, since wrapping labels need fewer lines there
        // than at the narrower width of the base hint. This relies on the card's layout containing
        // wrapping labels; without them heightForWidth returns -1.
        return { width, heightForWidth(width) };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        KitPainting::roundedBox(
                painter, rect(), 12, AppColors::surface, AppColors::withOpacity(kAccent, 0.20));
    }
};

} // namespace

ErrorFallbackCard::ErrorFallbackCard(const QString &errorText, QWidget *parent)
    : QWidget(parent)
    , m_reference(ErrorBoundary::generateErrorReference(errorText))
    , m_card(new Card(this))
{
    m_card->setObjectName(QStringLiteral("errorFallbackCard"));
    // Maximum makes the size hint an upper limit: the card never stretches over a large window but
    // may shrink in a narrow one.
    m_card->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    KitPainting::addShadow(m_card, 18, 4, 0.08);

    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(8);

    auto *shield = new QLabel(m_card);
    shield->setPixmap(
            KitIcon::pixmap(QStringLiteral("shield"), kAccent, 36, m_card->devicePixelRatioF()));
    column->addWidget(shield, 0, Qt::AlignHCenter);

    auto *title = KitText::label(QStringLiteral("Arayüz Yüklenirken Bir Aksaklık Oluştu"),
                                 AppTypography::make(AppTypography::textFamily(), 14, 600),
                                 kSlate,
                                 m_card);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    column->addWidget(title);

    auto *line = KitText::label(QStringLiteral("Hata kaydı otomatik olarak teknik ekibimize "
                                               "iletildi."),
                                AppTypography::make(AppTypography::textFamily(), 12, 400),
                                kGrey,
                                m_card);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    column->addWidget(line);
    const int textWidth = qMax(title->fontMetrics().horizontalAdvance(title->text()),
                               line->fontMetrics().horizontalAdvance(line->text()));
    // Adds the left and right margins of 20 each and 2 spare pixels to the wider message, so a
    // text of 300 gives 342. The 20 must follow the column's margins, or the text would wrap too
    // early. The cast holds because the constructor creates m_card as a Card.
    static_cast<Card *>(m_card)->naturalWidth = textWidth + 2 * 20 + 2;

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    mono.setWeight(QFont::DemiBold);
    auto *reference
            = KitText::label(QStringLiteral("Referans: ") + m_reference, mono, kSlate, m_card);
    reference->setObjectName(QStringLiteral("errorReference"));
    // Lets the user mark the reference with the mouse and copy it instead of typing it out.
    reference->setTextInteractionFlags(Qt::TextSelectableByMouse);
    reference->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; "
                                            "padding: 4px 10px; }")
                                     .arg(kChip.name()));
    column->addSpacing(4);
    column->addWidget(reference, 0, Qt::AlignHCenter);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->addWidget(m_card, 0, Qt::AlignCenter);
}

} // namespace korvane
