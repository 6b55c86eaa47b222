/*
 * Builds the discount form and keeps its parts in step with two values, the discount in lira and
 * the input mode. The discount is held in lira in both modes, and a percentage is converted as
 * soon as it is entered. Edits and presets pass through setDiscount, which enforces the range, and
 * then refresh, which redraws the buttons, captions and totals from the state. Nothing leaves the
 * dialog until finish, which calls the apply action if there is something to apply and then closes
 * the surrounding overlay.
 */
#include "presentation/widgets/discount_dialog.h"

#include "config/theme/app_colors.h"
#include "domain/utils/checked_clamp.h"
#include "domain/utils/money_input.h"
#include "domain/utils/number_formatting.h"
#include "presentation/widgets/kit_flow_layout.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/money_field.h"
#include "presentation/widgets/overlay_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

QString discountSegmentStyle()
{
    return QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2; "
                          "border-radius: 10px; padding: 10px; font-weight: 600; } "
                          "QPushButton:checked { background: %3; color: white; border-color: %3; }")
            .arg(AppColors::muted.name(), AppColors::border.name(),
                 AppColors::onPrimaryContainer.name());
}

QString discountPresetStyle()
{
    return QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2; "
                          "border-radius: 8px; padding: 6px 9px; font-weight: 600; } "
                          "QPushButton:checked { background: %3; color: %4; border-color: %4; }")
            .arg(AppColors::ink.name(), AppColors::border.name(),
                 AppColors::primaryContainer.name(), AppColors::primary.name());
}

// The style is tied to the object name because a bare rule would also reach the labels inside and
// give each its own border and background.
QFrame *discountBox(const QString &name, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(name);
    box->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; "
                                      "border-radius: 12px; }")
                               .arg(name, AppColors::pageBackground.name(),
                                    AppColors::border.name()));
    return box;
}

// The returned layout has no owner yet, so the caller must install it on the box or add it to
// another layout.
QHBoxLayout *discountRow(const QString &caption, QLabel *value, QFrame *box)
{
    auto *row = new QHBoxLayout;
    row->addWidget(KitText::label(caption, AppTextStyle::bodyMedium, box));
    row->addStretch(1);
    row->addWidget(value);
    return row;
}

} // namespace

// Creates the widgets first and fills in the discount at the end, since refresh touches nearly all
// of them.
DiscountDialog::DiscountDialog(ApplyAction onApply,
                               double currentDiscount,
                               double subtotal,
                               QWidget *parent)
    : QWidget(parent)
    , m_onApply(std::move(onApply))
    // A negative subtotal would leave no valid range at all; nothing can be discounted then.
    , m_subtotal(std::max(0.0, subtotal))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *icon = new QLabel(this);
    icon->setPixmap(KitIcon::pixmap(
            QStringLiteral("price_tag"), AppColors::primary, 26, devicePixelRatioF()));
    header->addWidget(icon);
    header->addWidget(KitText::label(QStringLiteral("İskonto / İndirim"),
                                     KitText::font(AppTextStyle::titleMedium, QFont::Bold),
                                     AppColors::ink, this),
                      1);
    m_close = KitIcon::closeButton(this, AppColors::ink, QStringLiteral("discountClose"),
                                   QStringLiteral("Kapat"));
    header->addWidget(m_close);
    column->addLayout(header);

    QFrame *subtotalBox = discountBox(QStringLiteral("discountSubtotal"), this);
    auto *subtotalRow = discountRow(
            QStringLiteral("Sepet Tutarı (Ara Toplam):"),
            KitText::label(NumberFormatting::plainLira(m_subtotal),
                           KitText::font(AppTextStyle::titleMedium, QFont::Bold), AppColors::ink,
                           subtotalBox),
            subtotalBox);
    subtotalRow->setContentsMargins(14, 12, 14, 12);
    subtotalBox->setLayout(subtotalRow);
    column->addWidget(subtotalBox);

    auto *modes = new QHBoxLayout;
    modes->setSpacing(8);
    m_amountMode = new QPushButton(QStringLiteral("₺ Sabit Tutar"), this);
    m_percentageModeButton = new QPushButton(QStringLiteral("% Yüzde Oranı"), this);
    for (QPushButton *segment : { m_amountMode, m_percentageModeButton }) {
        segment->setCheckable(true);
        // Without focus of their own, the mode buttons and the chips leave the cursor in the field
        // when clicked, so typing can go on.
        segment->setFocusPolicy(Qt::NoFocus);
        segment->setStyleSheet(discountSegmentStyle());
        modes->addWidget(segment, 1);
    }
    connect(m_amountMode, &QPushButton::clicked, this, [this] { setPercentageMode(false); });
    connect(m_percentageModeButton, &QPushButton::clicked, this,
            [this] { setPercentageMode(true); });
    column->addLayout(modes);

    auto *presetRow = new QWidget(this);
    auto *presets = new KitFlowLayout(presetRow, 8);
    // The chips are appended in the order of kPresets, and refresh relies on that to match chip i
    // with kPresets[i].
    for (int preset : kPresets) {
        auto *chip = new QPushButton(QStringLiteral("%") + QString::number(preset), presetRow);
        chip->setCheckable(true);
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setStyleSheet(discountPresetStyle());
        connect(chip, &QPushButton::clicked, this, [this, preset] { setPercentagePreset(preset); });
        presets->addWidget(chip);
        m_presets.append(chip);
    }
    column->addWidget(presetRow);

    m_fieldLabel = KitText::label(QString(), KitText::font(AppTextStyle::labelMedium, QFont::DemiBold),
                                  AppColors::muted, this);
    column->addWidget(m_fieldLabel);
    m_field = new MoneyField(this);
    // The currency or percent sign is shown as a suffix that refresh sets according to the mode,
    // so the field has no prefix.
    m_field->setPrefix(QString());
    m_field->setPlaceholderText(QString());
    // The application style sheet sets the fields' type; the large amount needs its own.
    m_field->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 700;"));
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(m_field, &MoneyField::valueEdited, this, [this] { onValueChanged(); });
    column->addWidget(m_field);

    QFrame *summary = discountBox(QStringLiteral("discountSummary"), this);
    auto *summaryColumn = new QVBoxLayout(summary);
    summaryColumn->setContentsMargins(14, 12, 14, 12);
    summaryColumn->setSpacing(8);
    m_discountLabel = KitText::label(QString(),
                                     KitText::font(AppTextStyle::titleSmall, QFont::Bold),
                                     AppColors::error, summary);
    summaryColumn->addLayout(
            discountRow(QStringLiteral("Uygulanan İndirim:"), m_discountLabel, summary));
    auto *divider = new QFrame(summary);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::border.name()));
    summaryColumn->addWidget(divider);
    m_totalLabel = KitText::label(QString(),
                                  KitText::font(AppTextStyle::titleLarge, QFont::Bold),
                                  AppColors::primary, summary);
    summaryColumn->addLayout(discountRow(QStringLiteral("GENEL TOPLAM:"), m_totalLabel, summary));
    column->addWidget(summary);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    if (currentDiscount > 0) {
        m_remove = new QPushButton(QStringLiteral("Kaldır"), this);
        m_remove->setProperty("kind", QStringLiteral("text"));
        m_remove->setIcon(KitIcon::icon(QStringLiteral("trash"), AppColors::error, 18));
        m_remove->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::error.name()));
        // Removing counts as applying a discount of 0: the apply action runs with 0.0 and the
        // overlay ends as accepted, unlike a cancel.
        connect(m_remove, &QPushButton::clicked, this, [this] { finish(true, 0.0); });
        actions->addWidget(m_remove);
    }
    actions->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Vazgeç"), this);
    m_cancel->setProperty("kind", QStringLiteral("text"));
    m_apply = new QPushButton(QStringLiteral("Uygula"), this);
    m_apply->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: "
                                          "none; border-radius: 10px; padding: 10px 22px; "
                                          "font-weight: 700; }")
                                   .arg(AppColors::onPrimaryContainer.name()));
    actions->addWidget(m_cancel);
    actions->addWidget(m_apply);
    column->addLayout(actions);

    connect(m_cancel, &QPushButton::clicked, this, [this] { finish(false, 0.0); });
    connect(m_close, &QToolButton::clicked, this, [this] { finish(false, 0.0); });
    // The discount is read at the moment of the click, so the latest edit counts, already limited
    // to the valid range.
    connect(m_apply, &QPushButton::clicked, this, [this] { finish(true, m_discount); });

    // The discount is set before refresh because the totals are computed from it.
    setDiscount(currentDiscount);
    m_field->setText(amountFieldText(currentDiscount));
    refresh();
    // The constructor runs before the content sits in an overlay, so focus is requested from the
    // event loop afterwards. With the field as context, the call is dropped if the field is
    // deleted first.
    QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(); });
}

QString DiscountDialog::amountFieldText(double amount)
{
    // Written as a negation so that NaN, for which every comparison is false, also gives an empty
    // text.
    if (!(amount > 0))
        return QString();
    QString text = MoneyInput::entryText(amount);
    if (text.endsWith(QLatin1String(",00")))
        text.chop(3);
    return text;
}

void DiscountDialog::setDiscount(double amount)
{
    // NaN and infinity become 0 before the clamp. With a subtotal of 200, an amount of 250 becomes
    // 200 and -5 becomes 0.
    m_discount = checkedClamp(std::isfinite(amount) ? amount : 0.0, 0.0, m_subtotal);
}

// Reads the number according to the mode. With a subtotal of 240, typing 15 means 15 lira in
// amount mode and 15 / 100 * 240 = 36 lira in percentage mode. Typing 120 percent gives 288, which
// setDiscount cuts to 240.
void DiscountDialog::onValueChanged()
{
    const double value = m_field->value();
    setDiscount(m_percentageMode ? value / 100.0 * m_subtotal : value);
    refresh();
}

// Sets the mode directly, because setPercentageMode would first write the old discount into the
// field as a percentage. The discount is computed here since text set by code does not count as an
// edit: 20 percent of 250 gives 50.
void DiscountDialog::setPercentagePreset(int percentage)
{
    m_percentageMode = true;
    m_field->setText(QString::number(percentage));
    setDiscount(percentage / 100.0 * m_subtotal);
    refresh();
}

void DiscountDialog::setPercentageMode(bool on)
{
    if (on == m_percentageMode) {
        // A click on a checkable button has already toggled it, so clicking the active mode would
        // leave it unchecked; refresh checks it again.
        refresh();
        return;
    }
    m_percentageMode = on;
    // The text written here is no edit: the discount stays as it is until the cashier types.
    if (on) {
        // The percentage is rounded to a whole number for display only. A discount of 36 on 240
        // shows 15; 10 on 30 shows 33 while the discount stays 10, although typing 33 would make
        // it 9.90. A subtotal of 0 would divide by zero, so the field is left empty then.
        m_field->setText(m_subtotal > 0 && m_discount > 0
                                 ? QString::number(std::round(m_discount / m_subtotal * 100.0), 'f', 0)
                                 : QString());
    } else {
        m_field->setText(amountFieldText(m_discount));
    }
    refresh();
}

void DiscountDialog::refresh()
{
    m_amountMode->setChecked(!m_percentageMode);
    m_percentageModeButton->setChecked(m_percentageMode);
    m_fieldLabel->setText(m_percentageMode ? QStringLiteral("İndirim Yüzdesi")
                                           : QStringLiteral("İndirim Tutarı"));
    m_field->setSuffix(m_percentageMode ? QStringLiteral("%") : QStringLiteral("₺"));
    // A chip lights up when the field holds exactly its number, whether tapped or typed. The mode
    // is part of the test, so an amount of 10 lira does not mark the 10 percent chip.
    for (int i = 0; i < m_presets.size(); ++i) {
        m_presets[i]->setChecked(m_percentageMode
                                 && m_field->text() == QString::number(kPresets[i]));
    }
    m_discountLabel->setText(QStringLiteral("-") + NumberFormatting::plainLira(m_discount));
    m_totalLabel->setText(NumberFormatting::plainLira(std::max(0.0, m_subtotal - m_discount)));
}

// The apply action runs before the overlay is told to close, so the task returned by show ends
// after the action was called. The amount is ignored when apply is false, and a dialog used
// outside an overlay calls the action but closes nothing.
void DiscountDialog::finish(bool apply, double amount)
{
    if (apply && m_onApply)
        m_onApply(amount);
    if (HostOverlay *overlay = HostOverlay::containing(this))
        overlay->done(apply ? HostOverlay::Accepted : HostOverlay::Rejected);
}

QCoro::Task<> DiscountDialog::show(QWidget *host, ApplyAction onApply, double currentDiscount,
                                   double subtotal)
{
    // Created without a parent because the card size is measured from the finished content before
    // the overlay that receives it exists.
    auto *content = new DiscountDialog(std::move(onApply), currentDiscount, subtotal);
    OverlayDialogOptions options;
    options.maxCardSize = OverlayDialog::fittedCardSize(content, 400);
    options.cornerRadius = 16;
    options.margin = 16;
    co_await openOverlay(new OverlayDialog(host, content, options));
}

} // namespace korvane
