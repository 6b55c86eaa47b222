/*
 * Asks for a piece quantity in an overlay and hands the answer back to an awaiting caller. ask()
 * creates the widget together with a shared result slot, shows it and waits; close() fills the
 * slot on acceptance and ends the overlay, after which ask() returns what the slot holds. Typing
 * is checked on each edit by validate(), whose answer sets the error text, the field's look and
 * whether the update button is enabled.
 */
#include "presentation/pages/sales/cart_quantity_dialog.h"

#include "config/theme/app_colors.h"
#include "presentation/widgets/kit_form.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace korvane {

namespace {

// 0 for a text that is no whole number.
qint64 cartQuantityOfText(const QString &text)
{
    // Trimmed first, so " 12 " gives 12. An empty text, "12a", "1.5" or a number too large for 64
    // bits gives 0, which validate() refuses as below 1.
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

// The stock as the record holds it, without grouping.
QString cartStockText(const Number &stock)
{
    return stock.toString();
}

} // namespace

// The slot is shared with ask(), so the answer can be read without touching the widget after the
// overlay has closed.
CartQuantityDialog::CartQuantityDialog(const ProductEntity &product,
                                       qint64 quantity,
                                       std::shared_ptr<std::optional<qint64>> result,
                                       QWidget *parent)
    : QWidget(parent)
    , m_result(std::move(result))
    , m_quantity(quantity)
{
    // A stock of 0 or less means unknown: the dialog says so, hides the maximum, and validate()
    // sets no upper limit.
    const double stock = product.quantity.toDouble();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(10);

    QLabel *title = KitText::label(product.name, AppTextStyle::titleLarge, this);
    title->setWordWrap(true);
    column->addWidget(title);
    m_stock = KitText::label(stock > 0
                                     ? QStringLiteral("Stokta: ") + cartStockText(product.quantity)
                                             + QStringLiteral(" adet")
                                     : QStringLiteral("Stok bilgisi yok"),
                             AppTextStyle::bodyMedium,
                             this);
    column->addWidget(m_stock);
    column->addWidget(KitText::label(QStringLiteral("Miktar"),
                                     KitText::font(AppTextStyle::labelMedium, QFont::DemiBold),
                                     AppColors::muted,
                                     this));
    m_field = new QLineEdit(QString::number(quantity), this);
    m_field->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(m_field);
    m_hint = KitText::label(
            stock > 0 ? QStringLiteral("Maksimum: ") + cartStockText(product.quantity) : QString(),
            AppTextStyle::bodySmall,
            this);
    m_hint->setVisible(stock > 0);
    column->addWidget(m_hint);
    m_error = KitText::label(QString(), AppTextStyle::bodySmall, this);
    KitText::setColor(m_error, AppColors::error);
    // Keeps a line's height free while there is no error, so the fields do not shift when one
    // appears; ask() measures the card before any error is shown.
    m_error->setMinimumHeight(QFontMetrics(m_error->font()).lineSpacing());
    column->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("İptal"), this);
    m_cancel->setProperty("kind", QStringLiteral("text"));
    m_update = new QPushButton(QStringLiteral("Güncelle"), this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_update);
    column->addLayout(buttons);

    // textEdited fires for the user's typing and not for setText(), so the opening quantity is not
    // checked and the button starts enabled.
    connect(m_field,
            &QLineEdit::textEdited,
            this,
            [this, stock = product.quantity](const QString &text) {
                const QString error = validate(text, stock);
                m_error->setText(error);
                KitForm::setInvalid(m_field, !error.isEmpty());
                m_update->setEnabled(error.isEmpty());
            });
    // click() does nothing on a disabled button, so Enter follows the same check as the mouse.
    connect(m_field, &QLineEdit::returnPressed, m_update, &QPushButton::click);
    connect(m_update, &QPushButton::clicked, this, [this] { close(true); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { close(false); });
    // Delayed to the next turn of the event loop, when ask() has handed the widget to the overlay.
    // With the field as context the call is dropped if the field is gone by then. Selecting all
    // lets the first digit replace the old quantity.
    QTimer::singleShot(0, m_field, [field = m_field] {
        field->setFocus();
        field->selectAll();
    });
}

QString CartQuantityDialog::validate(const QString &text, const Number &stock)
{
    // With a stock of 5, "5" passes, "6" is over the stock and "0" or "abc" is under 1; with an
    // unknown stock "6" passes too.
    const qint64 value = cartQuantityOfText(text);
    if (value < 1)
        return QStringLiteral("En az 1 olmalı");
    if (stock.toDouble() > 0 && static_cast<double>(value) > stock.toDouble())
        return QStringLiteral("Stok yetersiz (max ") + cartStockText(stock) + u')';
    return {};
}

QString CartQuantityDialog::stockText() const
{
    return m_stock->text();
}

QString CartQuantityDialog::hintText() const
{
    // Empty when the stock is unknown, as the hint is hidden then.
    return m_hint->isVisibleTo(this) ? m_hint->text() : QString();
}

QString CartQuantityDialog::errorText() const
{
    return m_error->text();
}

// The slot must be filled before done(), because that ends the wait in ask(), which then reads it.
// On rejection it stays empty, which the caller sees as no answer.
void CartQuantityDialog::close(bool accepted)
{
    if (accepted) {
        // Enter on a refused text does nothing, as the disabled button does.
        if (!m_update->isEnabled())
            return;
        // A text set by code has not passed the check; if it is no whole number, the quantity the
        // dialog opened with is returned.
        bool ok = false;
        const qint64 value = m_field->text().trimmed().toLongLong(&ok);
        *m_result = ok ? value : m_quantity;
    }
    if (HostOverlay *overlay = HostOverlay::containing(this))
        overlay->done(accepted ? HostOverlay::Accepted : HostOverlay::Rejected);
}

// The product is taken by value so that it lives in the coroutine's frame and does not depend on
// the caller's record during the wait.
QCoro::Task<std::optional<qint64>>
CartQuantityDialog::ask(QWidget *host, ProductEntity product, qint64 quantity)
{
    auto result = std::make_shared<std::optional<qint64>>();
    auto *content = new CartQuantityDialog(product, quantity, result);
    OverlayDialogOptions options;
    options.maxCardSize = OverlayDialog::fittedCardSize(content, 400);
    co_await OverlayDialog::show(host, content, options);
    // Dismissing the overlay without a button leaves the slot untouched, so it gives the same
    // empty result as "İptal".
    co_return *result;
}

} // namespace korvane
