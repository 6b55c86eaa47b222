/*
 * Shows the end of onboarding as a timed sequence: the check mark is drawn first, and the summary,
 * the feature box and the start button fade in once it is done. Step3Success turns an
 * OnboardingState into table rows, keeps a plain copy of them for summary(), and runs two chained
 * animations, the second started by the end of the first. The painting and the scale curve are
 * static functions of a progress value and hold no widget state. OnboardingSuccessPage loads the
 * stored state while it is built and passes in the callback that leads to the bootstrap route.
 */
#include "presentation/pages/onboarding/onboarding_success_page.h"

#include "config/app_routes.h"
#include "platform/container/container.h"
#include "platform/router/router.h"
#include "presentation/pages/onboarding/onboarding_form_parts.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_motion.h"
#include "providers/app/preferences_providers.h"
#include "providers/app/router_providers.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace korvane {

namespace {

// The check mark, drawn at the animation's progress and scale.
class SuccessCheckMark : public QWidget
{
public:
    explicit SuccessCheckMark(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(120, 120);
    }
    // Drawing and scale come in separately because each follows its own easing curve. Both start
    // at 0, so nothing of the mark shows before the first call.
    void setProgress(double draw, double scale)
    {
        m_draw = draw;
        m_scale = scale;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Moving the origin to the centre and back makes the mark grow from its middle, the point
        // (60, 60) here; without the pair it would grow out of the top left corner.
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(m_scale, m_scale);
        p.translate(-width() / 2.0, -height() / 2.0);
        Step3Success::paintCheck(p, width(), height(), m_draw);
    }

private:
    double m_draw = 0;
    double m_scale = 0;
};

// Returns a label without a parent, so the caller has to add it to a layout, whose widget then
// owns it.
QLabel *successText(const QString &text, int px, bool bold, const QString &color)
{
    auto *label = new QLabel(text);
    QFont f = label->font();
    f.setPixelSize(px);
    f.setBold(bold);
    // setBold() sets the weight itself, so the heavier weight has to come after it.
    if (bold)
        f.setWeight(QFont::Black);
    label->setFont(f);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
    return label;
}

// The caption's stretch of 1 takes the spare width and pushes the value to the right edge. The
// value's object name is built from the caption, so two rows with the same caption would share one
// name.
QWidget *successRow(const QString &icon, const QString &label, const QString &value, bool highlighted)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    auto *box = new QLabel(row);
    box->setFixedSize(36, 36);
    box->setAlignment(Qt::AlignCenter);
    box->setStyleSheet(highlighted ? QStringLiteral("background: #E9F6EF; border-radius: 10px;")
                                   : QStringLiteral("background: #F1F3F2; border-radius: 10px;"));
    box->setPixmap(KitIcon::pixmap(icon, highlighted ? OnboardingColors::primary() : OnboardingColors::secondary(), 18));
    layout->addWidget(box);
    layout->addWidget(successText(label, 14, false, QStringLiteral("#617069")), 1);
    auto *shown = new QLabel(value, row);
    shown->setObjectName(QStringLiteral("summary:") + label);
    shown->setStyleSheet(highlighted
            ? QStringLiteral("background: #E9F6EF; color: #11875D; font-weight: 700; font-size: 12px;"
                             " border-radius: 8px; padding: 3px 10px;")
            : QStringLiteral("color: #19231F; font-weight: 600; font-size: 14px;"));
    layout->addWidget(shown);
    return row;
}

} // namespace

// Two straight pieces that meet at 0.6: t = 0.3 gives 0.575, t = 0.6 gives 1.15, t = 0.8 gives
// 1.075 and t = 1 gives 1. Input outside 0 to 1 is clamped first.
double Step3Success::checkScale(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    if (t <= 0.6)
        return 1.15 * (t / 0.6);
    return 1.15 + (1.0 - 1.15) * ((t - 0.6) / 0.4);
}

void Step3Success::paintCheck(QPainter &painter, double w, double h, double t)
{
    // The caller's pen, brush and hints come back with restore(), so the mark can be painted in
    // the middle of other drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x11, 0x87, 0x5D));
    painter.drawEllipse(QPointF(w / 2, h / 2), (w / 2) * t, (w / 2) * t);
    if (t >= 0.4) {
        // The tick's own progress p runs from 0 to 1 while t runs from 0.4 to 1. Its first half
        // draws the short stroke a to b, its second half the long stroke b to c. At t = 0.55, p is
        // 0.25 and the line ends halfway to b; at t = 0.85, p is 0.75 and it ends halfway to c.
        const double p = std::clamp((t - 0.4) / 0.6, 0.0, 1.0);
        const QPointF a(0.22 * w, 0.52 * h), b(0.42 * w, 0.68 * h), c(0.76 * w, 0.32 * h);
        QPainterPath path(a);
        if (p < 0.5) {
            path.lineTo(a + (b - a) * (p / 0.5));
        } else {
            path.lineTo(b);
            path.lineTo(b + (c - b) * ((p - 0.5) / 0.5));
        }
        QPen pen(Qt::white, 0.08 * w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    painter.restore();
}

Step3Success::Step3Success(const OnboardingState &state, const QString &version,
                           std::function<void()> start, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("onboardingSuccess"));
    paintOnboardingPage(this);
    const auto orDash = [](const QString &text) { return text.isEmpty() ? QStringLiteral("—") : text; };
    using Row = std::tuple<const char *, const char *, QString, bool>;
    // The business name and type, the setup mode, the admin name and the version come from the
    // arguments; the other values are fixed texts. Captions hold Turkish letters and are decoded
    // as UTF-8 below, while the ASCII icon names can go through Latin-1. The last field picks the
    // green style.
    const std::vector<Row> rows {
        { "storefront", "İşletme", orDash(state.business.businessName), false },
        { "category", "Tür", orDash(state.business.businessType), false },
        { "inventory", "Katalog", QStringLiteral("Hazır katalog"), true },
        { "send", "Kurulum", state.initialData.mode == SetupMode::demo ? QStringLiteral("Demo")
                                                                       : QStringLiteral("Standart"), true },
        { "warehouse", "Veritabanı", QStringLiteral("Hazır"), true },
        { "cloud_done", "Yedekleme", QStringLiteral("Hazır"), true },
        { "admin_panel", "Admin", orDash(state.admin.adminFullName), true },
        { "device", "Cihaz", QStringLiteral("Aktif"), true },
        { "info", "Sürüm", version, false },
    };

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setSpacing(12);
    auto *mark = new SuccessCheckMark(content);
    m_mark = mark;
    column->addWidget(mark, 0, Qt::AlignHCenter);
    auto *heading = successText(QStringLiteral("Kurulum Tamamlandı"), 26, true, QStringLiteral("#19231F"));
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    auto *line = successText(QStringLiteral("Kurulum başarıyla tamamlandı."), 14, false, QStringLiteral("#617069"));
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);

    auto *cards = new QWidget(content);
    auto *cardColumn = new QVBoxLayout(cards);
    cardColumn->setContentsMargins(0, 12, 0, 0);
    cardColumn->setSpacing(16);
    QVBoxLayout *card = nullptr;
    // onboardingCard() hands back the card's inner layout through the pointer, so it has to run
    // before the first use of card.
    cardColumn->addWidget(onboardingCard(&card));
    card->setSpacing(4);
    card->addWidget(successText(QStringLiteral("Sistem Durumu"), 16, true, QStringLiteral("#19231F")));
    for (const auto &[icon, label, value, highlighted] : rows) {
        m_summary.push_back({ QString::fromUtf8(label), value });
        card->addWidget(successRow(QString::fromLatin1(icon), QString::fromUtf8(label), value, highlighted));
    }
    auto *features = new QWidget;
    features->setObjectName(QStringLiteral("successFeatures"));
    features->setAttribute(Qt::WA_StyledBackground);
    features->setStyleSheet(QStringLiteral("#successFeatures { background: #E9F6EF; border: 1px solid #C9E8D7;"
                                           " border-radius: 16px; }"));
    auto *featureColumn = new QVBoxLayout(features);
    featureColumn->setContentsMargins(20, 16, 20, 16);
    for (const char *text : { "✓  Tüm modüller açık", "✓  Güncelleme desteği", "✓  Offline kullanım",
                              "✓  Sınırsız işlem" })
        featureColumn->addWidget(successText(QString::fromUtf8(text), 14, false, QStringLiteral("#086B48")));
    cardColumn->addWidget(features);
    m_start = new QPushButton(QStringLiteral("Korvane OS'yi Başlat"));
    m_start->setObjectName(QStringLiteral("successStart"));
    m_start->setFixedHeight(56);
    m_start->setCursor(Qt::PointingHandCursor);
    m_start->setIcon(KitIcon::icon(QStringLiteral("send"), Qt::white, 20));
    m_start->setStyleSheet(QStringLiteral("QPushButton { background: #11875D; color: white; border: 0;"
                                          " border-radius: 14px; font-size: 16px; font-weight: 700; }"));
    // The lambda keeps its own copy of the callback; an empty one makes the click do nothing.
    connect(m_start, &QPushButton::clicked, this, [start] {
        if (start)
            start();
    });
    cardColumn->addWidget(m_start);
    column->addWidget(cards);
    column->addStretch(1);
    outer->addWidget(new OnboardingScroll(content, 0.15, 24, 32));

    // The effect sits on the widget that holds the summary, the features and the button, so one
    // opacity fades them together. That widget owns the effect.
    m_fade = new QGraphicsOpacityEffect(cards);
    m_fade->setOpacity(0);
    cards->setGraphicsEffect(m_fade);

    m_check = new QVariantAnimation(this);
    m_check->setStartValue(0.0);
    m_check->setEndValue(1.0);
    m_check->setDuration(KitMotion::duration(kCheckMs));
    // The animation itself stays linear because two curves are applied to each tick. Halfway
    // through, the drawing is at 0.5 while the scale's curve is already at 0.875, which gives a
    // scale of about 1.05.
    connect(m_check, &QVariantAnimation::valueChanged, this, [mark](const QVariant &v) {
        const double t = v.toDouble();
        mark->setProgress(QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(t),
                          checkScale(QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t)));
    });
    m_cards = new QVariantAnimation(this);
    m_cards->setStartValue(0.0);
    m_cards->setEndValue(1.0);
    m_cards->setEasingCurve(QEasingCurve::OutCubic);
    m_cards->setDuration(KitMotion::duration(kFadeMs));
    connect(m_cards, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_fade->setOpacity(v.toDouble()); });
    connect(m_cards, &QVariantAnimation::finished, this, [this] { m_fade->setOpacity(1); });
    // The fade starts nowhere else, so the cards stay at opacity 0 until the check animation
    // finishes.
    connect(m_check, &QVariantAnimation::finished, this, [this, mark] {
        mark->setProgress(1, 1);
        m_cards->start();
    });
    m_check->start();
}

double Step3Success::cardsOpacity() const
{
    return m_fade->opacity();
}

OnboardingSuccessPage::OnboardingSuccessPage(Container &container, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const OnboardingState state
            = OnboardingPersistence(*container.read(sharedPreferencesProvider)).loadState();
    // A click can come after the container is gone; the guarded pointer is then null and the click
    // is ignored.
    QPointer<Container> box = &container;
    m_view = new Step3Success(state, QStringLiteral("1.0.0"), [box] {
        if (box)
            box->read(routerProvider)->go(AppRoutes::onboardingBootstrap);
    }, this);
    layout->addWidget(m_view);
}

} // namespace korvane
