/*
 * Asks for a product's weight in kilograms in an overlay and hands the answer to a coroutine.
 * ask() creates the widget with a shared optional, waits for the overlay to finish and returns
 * what the optional then holds. Preset chips and typed text both end in setKilograms(), which
 * stores the weight and lets refresh() bring the chips, the line amount and the add button in line
 * with it. close() writes the optional before it finishes the overlay, so the waiting coroutine
 * finds the value in place.
 */
#include "presentation/pages/orders/order_wizard_weight_dialog.h"

#include "config/theme/app_colors.h"
#include "domain/utils/decimal_input.h"
#include "domain/utils/number_formatting.h"
#include "presentation/pages/orders/order_creation_dialog_state.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/korvane_chip.h"
#include "presentation/widgets/overlay_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace korvane {

namespace {

constexpr int kWeightDialogWidth = 360;
const QColor kWeightDialogGreen { 0x16, 0xA3, 0x4A };

} // namespace

OrderWizardWeightDialog::OrderWizardWeightDialog(const ProductEntity &product,
                                                 double currentKilograms,
                                                 std::shared_ptr<std::optional<double>> result,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_result(std::move(result))
    , m_price(product.price)
    , m_kilograms(currentKilograms > 0 ? currentKilograms : 0.5)
{
    // A current weight of 0 or less opens the dialog at 0.5 kg, so the "500 gr" chip starts
    // checked and the add button starts enabled.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(12);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto *scale = new QLabel(this);
    scale->setPixmap(KitIcon::pixmap(QStringLiteral("scale"), kWeightDialogGreen, 26,
                                     devicePixelRatioF()));
    titleRow->addWidget(scale, 0, Qt::AlignTop);
    auto *titleColumn = new QVBoxLayout;
    titleColumn->setSpacing(2);
    m_title = KitText::label(product.name, AppTextStyle::titleLarge, this);
    m_title->setWordWrap(true);
    titleColumn->addWidget(m_title);
    QLabel *unitPrice = KitText::label(NumberFormatting::plainLira(product.price)
                                               + QStringLiteral(" / kg"),
                                       AppTextStyle::bodyMedium, this);
    KitText::setColor(unitPrice, AppColors::muted);
    titleColumn->addWidget(unitPrice);
    titleRow->addLayout(titleColumn, 1);
    column->addLayout(titleRow);

    auto *chips = new QGridLayout;
    chips->setHorizontalSpacing(8);
    chips->setVerticalSpacing(8);
    for (const Preset &preset : kPresets) {
        auto *chip = new KorvaneChip(QString::fromUtf8(preset.label), this);
        chip->setCheckable(true);
        const double kilograms = preset.kilograms;
        // A click toggles the checkable chip before this runs; refresh() then sets the mark from
        // the weight, so clicking the checked chip again leaves it checked. setText() does not
        // emit textEdited, so the typing handler stays out of it.
        connect(chip, &QAbstractButton::clicked, this, [this, kilograms] {
            setKilograms(kilograms);
            m_field->setText(OrderCreationDialogState::_formatQuantity(kilograms));
        });
        // The list size before the append is the chip's index, giving three chips to a row: the
        // fifth chip has index 4 and lands in row 1, column 1, counted from 0.
        chips->addWidget(chip, int(m_presets.size()) / 3, int(m_presets.size()) % 3);
        m_presets << chip;
    }
    column->addLayout(chips);

    column->addWidget(KitText::label(QStringLiteral("Miktar (Kilogram)"), AppTextStyle::labelLarge,
                                     this));
    auto *fieldRow = new QHBoxLayout;
    m_field = new QLineEdit(OrderCreationDialogState::_formatQuantity(m_kilograms), this);
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_field->setMinimumHeight(44);
    fieldRow->addWidget(m_field, 1);
    QLabel *suffix = KitText::label(QStringLiteral("kg"), AppTextStyle::titleMedium, this);
    KitText::setColor(suffix, AppColors::muted);
    fieldRow->addWidget(suffix);
    column->addLayout(fieldRow);

    auto *amountRow = new QHBoxLayout;
    amountRow->addWidget(KitText::label(QStringLiteral("Kalem Tutarı:"), AppTextStyle::bodyLarge,
                                        this));
    amountRow->addStretch(1);
    m_amount = KitText::label(QString(), AppTextStyle::titleMedium, this);
    KitText::setColor(m_amount, kWeightDialogGreen);
    amountRow->addWidget(m_amount);
    column->addLayout(amountRow);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("İptal"), this);
    m_cancel->setProperty("kind", QStringLiteral("text"));
    m_add = new QPushButton(QStringLiteral("Sepete Ekle"), this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_add);
    column->addLayout(buttons);
    // The extra 48 covers the 24 px margins on both sides, leaving 360 px for content. ask() reads
    // this width to size the card.
    setFixedWidth(kWeightDialogWidth + 48);

    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Only digits with at most one point or comma stay; the rest of the text is dropped.
        const QString kept = DecimalInput::leadingQuantity(text);
        if (kept != text) {
            // setText() moves the cursor to the end, so the old position is saved first and capped
            // at the shortened text's length.
            const int cursor = std::min<int>(m_field->cursorPosition(), int(kept.size()));
            m_field->setText(kept);
            m_field->setCursorPosition(cursor);
        }
        // A typed 0 is stored too, which sets the amount to zero and disables the add button.
        if (const std::optional<double> value = DecimalInput::read(kept); value && *value >= 0)
            setKilograms(*value);
    });
    // click() does nothing on a disabled button, so Enter cannot add a zero weight.
    connect(m_field, &QLineEdit::returnPressed, m_add, &QPushButton::click);
    connect(m_add, &QPushButton::clicked, this, [this] { close(true); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { close(false); });
    refresh();
    // Focus waits for the next turn of the event loop, after the constructor has returned. With
    // the field as context, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, m_field, [field = m_field] {
        field->setFocus();
        field->selectAll();
    });
}

void OrderWizardWeightDialog::setKilograms(double kilograms)
{
    m_kilograms = kilograms;
    refresh();
}

void OrderWizardWeightDialog::refresh()
{
    // Weights are compared with a tolerance of 0.001 kg instead of exact equality: a typed 0.75
    // checks "750 gr", while 0.6 leaves every chip unchecked.
    for (int i = 0; i < m_presets.size(); ++i)
        m_presets[i]->setChecked(std::abs(m_kilograms - kPresets[i].kilograms) < 0.001);
    m_amount->setText(NumberFormatting::plainLira(m_price * m_kilograms));
    m_add->setEnabled(m_kilograms > 0);
}

// Rejecting leaves the shared optional empty, which is how ask() tells a cancel from a chosen
// weight.
void OrderWizardWeightDialog::close(bool accepted)
{
    if (accepted) {
        if (!m_add->isEnabled())
            return;
        *m_result = m_kilograms;
    }
    if (HostOverlay *overlay = HostOverlay::containing(this))
        overlay->done(accepted ? HostOverlay::Accepted : HostOverlay::Rejected);
}

QCoro::Task<std::optional<double>>
OrderWizardWeightDialog::ask(QWidget *host, ProductEntity product, double currentKilograms)
{
    // The optional is shared, so reading it after the wait does not depend on the widget still
    // existing. It starts empty and stays so unless close(true) fills it.
    auto result = std::make_shared<std::optional<double>>();
    auto *content = new OrderWizardWeightDialog(product, currentKilograms, result);
    OverlayDialogOptions options;
    options.maxCardSize = OverlayDialog::fittedCardSize(content, content->width());
    co_await OverlayDialog::show(host, content, options);
    co_return *result;
}

} // namespace korvane
