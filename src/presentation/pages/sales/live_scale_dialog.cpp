/*
 * Weighs one product on the live scale in a modal dialog and hands back the grams, or nothing when
 * the weighing is given up. weigh() creates a shared result slot, shows the widget in an overlay
 * and waits for it to end. Meanwhile each change of the scale state runs refresh(), which feeds
 * new readings to the session and redraws the texts from the session and scale states. Accepting
 * writes the session's grams into the slot before closing, and weigh() then returns whatever the
 * slot holds.
 */
#include "presentation/pages/sales/live_scale_dialog.h"

#include "config/theme/app_colors.h"
#include "domain/hardware/hardware_failure.h"
#include "domain/utils/line_amount.h"
#include "domain/utils/number_formatting.h"
#include "platform/container/container.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/host_overlay.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/hardware/scale_providers.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

constexpr int liveScaleWeightPoints = 42;
constexpr int liveScaleMaxWidth = 420;

// Without a reading the weight counts as 0 g, so the dialog shows "0.000 kg" and prices zero
// grams.
qint64 liveScaleGrams(const ScaleHardwareState &state)
{
    return state.reading ? state.reading->grams : 0;
}

} // namespace

LiveScaleDialog::LiveScaleDialog(const ProductEntity &product,
                                 std::shared_ptr<StateNotifier<ScaleHardwareState>> scale,
                                 std::shared_ptr<std::optional<qint64>> result,
                                 QWidget *parent)
    : QWidget(parent)
    , m_product(product)
    , m_scale(std::move(scale))
    , m_result(std::move(result))
    , m_session(product.minimumWeightGrams)
{
    // Must come before the refresh() at the end of the constructor, which may already pass a
    // reading to the session.
    m_session.start(product.id);
    setMaximumWidth(liveScaleMaxWidth);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(12);

    auto *title = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(KitIcon::pixmap(QStringLiteral("scale"), AppColors::primary, 24));
    title->addWidget(icon);
    auto *name = KitText::label(product.name, AppTextStyle::titleLarge, this);
    name->setWordWrap(true);
    title->addWidget(name, 1);
    column->addLayout(title);

    m_weight = new QLabel(this);
    QFont weightFont = m_weight->font();
    weightFont.setPointSize(liveScaleWeightPoints);
    weightFont.setBold(true);
    m_weight->setFont(weightFont);
    m_weight->setAlignment(Qt::AlignCenter);
    column->addWidget(m_weight);

    m_status = KitText::label(QString(), AppTextStyle::titleMedium, this);
    m_status->setAlignment(Qt::AlignCenter);
    column->addWidget(m_status);

    m_price = KitText::label(QString(), AppTextStyle::bodyLarge, this);
    m_price->setAlignment(Qt::AlignCenter);
    KitText::setColor(m_price, AppColors::muted);
    column->addWidget(m_price);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("İptal"), this);
    m_cancel->setProperty("kind", QStringLiteral("text"));
    m_add = new QPushButton(KitIcon::icon(QStringLiteral("cart"), AppColors::onPrimary, 18),
                            QStringLiteral("Sepete Ekle"),
                            this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_add);
    column->addLayout(buttons);

    connect(m_add, &QPushButton::clicked, this, &LiveScaleDialog::acceptWeight);
    connect(m_cancel, &QPushButton::clicked, this, [this] { close(false); });
    // m_scale shares ownership of the notifier, so it lives at least as long as the dialog listens
    // to it.
    connect(m_scale.get(), &StateNotifierBase::changed, this, &LiveScaleDialog::refresh);
    // The labels are still empty here, so they are filled from the current state instead of
    // waiting for the next change.
    refresh();
}

void LiveScaleDialog::refresh()
{
    const ScaleHardwareState &scale = m_scale->state();
    // refresh() also runs when no new reading came, for example after a failed accept. The
    // sequence check keeps the session from being given the same reading twice.
    if (scale.reading && scale.reading->sequence != m_lastSequence) {
        m_lastSequence = scale.reading->sequence;
        m_session.addReading(*scale.reading);
    }

    const QString weight = weightText();
    // Large weights shrink to the dialog's width rather than being cut.
    QFont font = m_weight->font();
    // Starts from the full size each time, so the text grows back once the weight gets shorter.
    font.setPointSize(liveScaleWeightPoints);
    // 420 less the 24 px margins left and right leaves 372 px. The loop goes down in steps of 2
    // points and stops at 12, even if the text is still too wide.
    const int room = liveScaleMaxWidth - 48;
    while (font.pointSize() > 12 && QFontMetrics(font).horizontalAdvance(weight) > room)
        font.setPointSize(font.pointSize() - 2);
    m_weight->setFont(font);
    m_weight->setText(weight);

    QString status;
    switch (m_session.state()) {
    case ScaleSessionState::stable:
        status = QStringLiteral("AĞIRLIK STABİL");
        m_statusColor = AppColors::primary;
        break;
    case ScaleSessionState::error:
        // The session has one error state for both cases; only the overload flag of the latest
        // reading tells them apart.
        status = scale.reading && scale.reading->overload
                ? QStringLiteral("AŞIRI YÜK! (Ağırlığı azaltın)")
                : QStringLiteral("SIFIRLAMA GEREKLİ (Kefeyi boşaltın / dara alın)");
        m_statusColor = AppColors::error;
        break;
    default:
        status = scale.connected ? QStringLiteral("Stabil ağırlık bekleniyor…")
                                 : QStringLiteral("Terazi bağlı değil");
        m_statusColor = AppColors::warning;
        break;
    }
    m_status->setText(status);
    KitText::setColor(m_status, m_statusColor);

    // The total follows the live weight, even before it is stable. It is computed in whole cents
    // and divided by 100 only for display, so 1234 cents become 12.34.
    const qint64 totalCents = LineAmount::weighedCents(m_product.priceCents(), liveScaleGrams(scale));
    m_price->setText(NumberFormatting::plainLira(m_product.price) + QStringLiteral("/kg  •  Toplam ")
                     + NumberFormatting::plainLira(static_cast<double>(totalCents) / 100.0));
    m_add->setEnabled(m_session.state() == ScaleSessionState::stable);
}

QString LiveScaleDialog::weightText() const
{
    // Three decimals keep every gram visible: 1250 g gives "1.250 kg".
    const double kilograms = static_cast<double>(liveScaleGrams(m_scale->state())) / 1000.0;
    return QString::number(kilograms, 'f', 3) + QStringLiteral(" kg");
}

QString LiveScaleDialog::statusText() const
{
    return m_status->text();
}

QString LiveScaleDialog::priceText() const
{
    return m_price->text();
}

void LiveScaleDialog::acceptWeight()
{
    // When accept() throws, the assignment never happens: the slot stays empty, and the dialog
    // stays open with the failure shown so the user can weigh again.
    try {
        *m_result = m_session.accept().grams;
    } catch (const HardwareFailure &failure) {
        AppNotification n;
        n.text = failure.detail();
        n.backgroundColor = AppColors::error;
        AppNotificationHost::show(n);
        refresh();
        return;
    }
    close(true);
}

// The accepted flag only sets the overlay's result code. weigh() ignores that code and reads the
// slot, which cancelling leaves empty.
void LiveScaleDialog::close(bool accepted)
{
    if (HostOverlay *overlay = HostOverlay::containing(this))
        overlay->done(accepted ? HostOverlay::Accepted : HostOverlay::Rejected);
}

QCoro::Task<std::optional<qint64>>
LiveScaleDialog::weigh(QWidget *host, Container &container, ProductEntity product)
{
    return weigh(host, container.read(scaleHardwareProvider), std::move(product));
}

// The scale and product are taken by value because the coroutine suspends, and references to the
// caller's objects could dangle by then.
QCoro::Task<std::optional<qint64>>
LiveScaleDialog::weigh(QWidget *host,
                       std::shared_ptr<StateNotifier<ScaleHardwareState>> scale,
                       ProductEntity product)
{
    // Starts empty. The coroutine holds its own share, so the value can still be read if the
    // dialog is already destroyed.
    auto result = std::make_shared<std::optional<qint64>>();
    auto *content = new LiveScaleDialog(product, std::move(scale), result);
    OverlayDialogOptions options;
    options.maxCardSize = OverlayDialog::fittedCardSize(content, liveScaleMaxWidth);
    // A tap beside the dialog must not throw a weighing away.
    options.closeOnBackdropTap = false;
    co_await OverlayDialog::show(host, content, options);
    co_return *result;
}

} // namespace korvane
