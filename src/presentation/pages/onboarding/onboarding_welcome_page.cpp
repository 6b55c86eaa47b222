/*
 * Builds the entry screen as one centred column inside a scroll area and lets it fade and slide
 * into place once. The column's layout margins are shared by two writers: the entrance animation
 * sets the top and bottom, and resizeEvent() sets the left and right. Each reads the current
 * margins and puts the other's values back, so a resize during the animation disturbs neither. The
 * start button reads the router from the container and goes to the business step.
 */
#include "presentation/pages/onboarding/onboarding_welcome_page.h"

#include "config/app_routes.h"
#include "platform/container/container.h"
#include "platform/router/router.h"
#include "presentation/pages/onboarding/onboarding_form_parts.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_motion.h"
#include "providers/app/router_providers.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace korvane {

namespace {

// The label has no parent until the caller adds it to a layout. Spacing is in pixels and may be
// negative, which draws the letters closer together, as the title does with -0.5.
QLabel *welcomeText(const QString &text, int px, QFont::Weight weight, const QString &color,
                    qreal spacing)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(px);
    font.setWeight(weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
    return label;
}

} // namespace

// The container is kept as a plain reference, so it has to outlive this screen: the button reads
// from it at the time of the click.
OnboardingSplashScreen::OnboardingSplashScreen(Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("onboardingWelcome"));
    paintOnboardingPage(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    // The column is stretched to the viewport's height when it is shorter, which gives the two
    // stretches at its ends room to centre the content; when it is taller, it scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without its own fill the viewport lets the page painted behind it show through.
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    m_column = new QWidget;
    m_column->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(28, 40, 28, 40);
    column->setSpacing(0);
    column->addStretch(1);
    // No picture of the mark ships with the program: the store icon stands in, as for a mark
    // that cannot be loaded.
    auto *mark = new QLabel;
    mark->setObjectName(QStringLiteral("welcomeMark"));
    mark->setFixedSize(96, 96);
    mark->setAlignment(Qt::AlignCenter);
    mark->setPixmap(KitIcon::pixmap(QStringLiteral("storefront"), OnboardingColors::primary(), 64));
    column->addWidget(mark, 0, Qt::AlignHCenter);
    column->addWidget(welcomeText(QStringLiteral("Korvane OS"), 28, QFont::ExtraBold,
                                  QStringLiteral("#19231F"), -0.5));
    column->addWidget(welcomeText(QStringLiteral("Perakende Yönetim Sistemi"), 13, QFont::Normal,
                                  QStringLiteral("#617069"), 0.3));
    column->addSpacing(40);
    auto *headline = welcomeText(QStringLiteral("İşletmenizi dakikalar içinde\nsatışa hazır hale getirin."),
                                 26, QFont::ExtraBold, QStringLiteral("#19231F"), 0);
    headline->setObjectName(QStringLiteral("welcomeHeadline"));
    column->addWidget(headline);
    column->addSpacing(52);
    m_start = new QPushButton(QStringLiteral("Kuruluma Başla"));
    m_start->setObjectName(QStringLiteral("welcomeStart"));
    m_start->setFixedHeight(56);
    m_start->setCursor(Qt::PointingHandCursor);
    m_start->setIcon(KitIcon::icon(QStringLiteral("send"), Qt::white, 20));
    m_start->setIconSize(QSize(20, 20));
    m_start->setStyleSheet(QStringLiteral("QPushButton { background: #11875D; color: white; border: 0;"
                                          " border-radius: 14px; font-size: 16px; font-weight: 700; }"
                                          "QPushButton:pressed { background: #086B48; }"));
    connect(m_start, &QPushButton::clicked, this, [this] {
        m_container.read(routerProvider)->go(AppRoutes::onboardingBusiness);
    });
    column->addWidget(m_start);
    column->addStretch(1);
    scroll->setWidget(m_column);

    // The column owns the effect, and the lambdas below only borrow the pointer. It starts at 0 so
    // the column is not seen before the first tick.
    auto *fade = new QGraphicsOpacityEffect(m_column);
    fade->setOpacity(0);
    m_column->setGraphicsEffect(fade);
    m_entrance = new QVariantAnimation(this);
    m_entrance->setStartValue(0.0);
    m_entrance->setEndValue(1.0);
    m_entrance->setEasingCurve(QEasingCurve::OutCubic);
    m_entrance->setDuration(KitMotion::duration(kEntranceMs));
    connect(m_entrance, &QVariantAnimation::valueChanged, this, [this, fade](const QVariant &v) {
        const double t = v.toDouble();
        fade->setOpacity(t);
        // Slides up from 6 % of the column's height below its place.
        const int lift = int(m_column->height() * 0.06 * (1.0 - t));
        // The lift moves from the bottom margin to the top one. With a column 500 high, t = 0
        // gives a lift of 30 and margins of 70 and 10, and t = 1 gives 40 and 40. A lift above 40
        // would make the bottom margin negative, so that one stops at 0.
        QMargins m = m_column->layout()->contentsMargins();
        m_column->layout()->setContentsMargins(m.left(), 40 + lift, m.right(), qMax(0, 40 - lift));
    });
    connect(m_entrance, &QVariantAnimation::finished, this, [fade] { fade->setOpacity(1); });
    m_entrance->start();
}

// The step is sharp: 600 gives 28, while 601 gives 150 and 1000 gives 250.
int OnboardingSplashScreen::sideInset(int windowWidth)
{
    return windowWidth > 600 ? windowWidth / 4 : 28;
}

int OnboardingSplashScreen::currentSideInset() const
{
    return m_column->layout()->contentsMargins().left();
}

void OnboardingSplashScreen::resizeEvent(QResizeEvent *event)
{
    // Top and bottom are written back as they are, since the entrance may be part of the way
    // through moving them.
    const int side = sideInset(event->size().width());
    QMargins m = m_column->layout()->contentsMargins();
    m_column->layout()->setContentsMargins(side, m.top(), side, m.bottom());
    QWidget::resizeEvent(event);
}

} // namespace korvane
