/*
 * Builds a small form for one price and runs it as a coroutine over a host widget. ask() creates a
 * shared optional, gives it to the form and suspends until the overlay ends. save() fills the
 * optional when the typed text reads as an amount, and close() then ends the overlay, so that
 * ask() resumes and returns what was stored. A refused entry keeps the form open with an error
 * under the field, which the next edit removes.
 */
#include "presentation/pages/products/quick_price_dialog.h"

#include "config/theme/app_colors.h"
#include "domain/utils/money_input.h"
#include "presentation/widgets/decimal_field.h"
#include "presentation/widgets/kit_form.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace korvane {

namespace {

// The price field takes any text: what is not a price is answered with the error text rather
// than silently dropped.
class PriceField final : public DecimalField
{
public:
    explicit PriceField(QWidget *parent)
        : DecimalField([](const QString &text) { return text; }, parent)
    { }
};

// Fixed notation with a point, whatever the system locale: 1234.5 becomes "1234.50", and a large
// price does not turn into an exponent.
QString twoDecimals(double value)
{
    return QString::number(value, 'f', 2);
}

} // namespace

QuickPriceDialog::QuickPriceDialog(const ProductEntity &product,
                                   std::shared_ptr<std::optional<double>> result,
                                   QWidget *parent)
    : QWidget(parent)
    , m_result(std::move(result))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(10);

    auto *title = new QHBoxLayout;
    title->setSpacing(10);
    auto *iconBox = new QLabel(this);
    iconBox->setFixedSize(36, 36);
    iconBox->setAlignment(Qt::AlignCenter);
    iconBox->setPixmap(KitIcon::pixmap(
            QStringLiteral("price_change"), AppColors::primary, 20, devicePixelRatioF()));
    iconBox->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;")
                                   .arg(AppColors::primaryContainer.name()));
    title->addWidget(iconBox);
    title->addWidget(
            KitText::label(QStringLiteral("Hızlı Fiyat Düzenle"), AppTextStyle::titleLarge, this));
    title->addStretch(1);
    column->addLayout(title);

    QLabel *name = KitText::label(product.name,
                                  KitText::font(AppTextStyle::bodyLarge, QFont::Bold),
                                  AppColors::ink,
                                  this);
    name->setWordWrap(true);
    // At most two lines.
    name->setMaximumHeight(QFontMetrics(name->font()).lineSpacing() * 2 + 2);
    column->addWidget(name);
    column->addWidget(KitText::label(QStringLiteral("Mevcut Fiyat: ₺") + twoDecimals(product.price),
                                     AppTextStyle::bodyMedium,
                                     this));
    column->addSpacing(4);
    column->addWidget(KitText::label(QStringLiteral("Yeni Satış Fiyatı"),
                                     KitText::font(AppTextStyle::labelMedium, QFont::DemiBold),
                                     AppColors::muted,
                                     this));
    auto *field = new PriceField(this);
    field->setPrefix(QStringLiteral("₺ "));
    field->setText(MoneyInput::entryText(product.price));
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The derived pointer is needed for setPrefix(); from here on the plain QLineEdit interface is
    // enough.
    m_field = field;
    column->addWidget(m_field);
    m_error = KitText::label(QString(), AppTextStyle::bodySmall, this);
    KitText::setColor(m_error, AppColors::error);
    // The line is kept while empty, so the dialog does not grow when an error appears.
    m_error->setMinimumHeight(QFontMetrics(m_error->font()).lineSpacing());
    column->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Vazgeç"), this);
    m_cancel->setProperty("kind", QStringLiteral("text"));
    m_save = new QPushButton(QStringLiteral("Kaydet"), this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addSpacing(6);
    column->addLayout(buttons);

    // Connected after the field was prefilled, so the starting text does not pass through here.
    // The check spares the field a change of its invalid mark on every keystroke.
    connect(m_field, &QLineEdit::textChanged, this, [this] {
        if (!m_error->text().isEmpty())
            showError(QString());
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { save(); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { close(false); });
    // Runs from the event loop, after the constructor has returned and ask() has gone on to show
    // the form. The field is the context object, so the call is dropped if the field is destroyed
    // first.
    QTimer::singleShot(0, m_field, [field = m_field] {
        field->setFocus();
        field->selectAll();
    });
}

QString QuickPriceDialog::errorText() const
{
    // The label is the only record of the error, so there is no separate flag to keep in step.
    return m_error->text();
}

void QuickPriceDialog::showError(const QString &text)
{
    m_error->setText(text);
    KitForm::setInvalid(m_field, !text.isEmpty());
}

void QuickPriceDialog::save()
{
    const MoneyInput::Reading price = MoneyInput::read(m_field->text());
    if (!price.isAmount()) {
        // A blank field has no refusal of its own and gets a general request for a price; other
        // bad input shows the reason that the reading carries. The early return leaves m_result
        // untouched.
        showError(price.isBlank() ? QStringLiteral("Geçerli bir fiyat girin.") : price.refusal);
        KitForm::revealFirstInvalid(this);
        return;
    }
    *m_result = price.lira();
    // Closing comes after the store, because ask() reads the result as soon as the overlay has
    // ended.
    close(true);
}

void QuickPriceDialog::close(bool accepted)
{
    // When the form does not stand in an overlay there is nothing to end, and the call has no
    // effect.
    if (HostOverlay *overlay = HostOverlay::containing(this))
        overlay->done(accepted ? HostOverlay::Accepted : HostOverlay::Rejected);
}

// The product is taken by value, so it lives in the coroutine frame and does not depend on the
// caller's object.
QCoro::Task<std::optional<double>> QuickPriceDialog::ask(QWidget *host, ProductEntity product)
{
    // Starts empty, which is the answer unless save() writes to it. Shared ownership keeps it
    // alive for the form and this coroutine, whichever ends first.
    auto result = std::make_shared<std::optional<double>>();
    auto *content = new QuickPriceDialog(product, result);
    OverlayDialogOptions options;
    options.maxCardSize = OverlayDialog::fittedCardSize(content, 420);
    co_await OverlayDialog::show(host, content, options);
    // Read through the local pointer and not through the form, which need not exist any more after
    // the wait.
    co_return *result;
}

} // namespace korvane
