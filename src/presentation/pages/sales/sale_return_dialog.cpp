/*
 * Lets the user choose how much of each sold item comes back, prices that choice and records it as
 * a return. linesOf turns the sale's stored rows into lines, and the step buttons change a line's
 * selected quantity through stepped. Every such change, and every edit of the reason, runs
 * refresh, which has the sales controller price selectedInputs and decides whether the return can
 * be confirmed. confirm sends the same inputs, after copying what it needs and closing the
 * overlay. The lines and the three lists of row widgets share one index, so m_lines must keep its
 * size and order once the rows are built.
 */
#include "presentation/pages/sales/sale_return_dialog.h"

#include "config/theme/app_colors.h"
#include "config/theme/app_typography.h"
#include "domain/models/row_fields.h"
#include "platform/container/container.h"
#include "platform/logging/log_categories.h"
#include "presentation/pages/sales/sale_screen_text.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/catalog/product_providers.h"
#include "providers/sales/sales_controller_providers.h"
#include "providers/sales/sales_history_providers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QUuid>

#include <cmath>

namespace korvane {

namespace {

// Tolerance for quantities reached in steps of 0.1, which doubles cannot hold exactly. Three steps
// up from zero and three down can leave about 0.00000000000000003 instead of 0; that must not
// count as a selected quantity.
constexpr double kReturnEpsilon = 0.0001;

// Takes the first of the two keys that holds a JSON number. A null or a number stored as a string
// is passed over like a missing key, and when neither key fits the result is 0.
double returnRowReal(const Json &row, const char *key, const char *fallback)
{
    if (row.contains(key) && row[key].is_number())
        return row[key].get<double>();
    if (fallback && row.contains(fallback) && row[fallback].is_number())
        return row[fallback].get<double>();
    return 0.0;
}

// A missing or null value gives an empty string. A value that is not a string is written out as
// JSON, so a numeric id 17 becomes "17" and can still be matched against text ids.
QString returnRowText(const Json &row, const char *key)
{
    if (!row.contains(key) || row[key].is_null())
        return {};
    if (row[key].is_string())
        return row::text(row, key);
    return QString::fromStdString(row[key].dump());
}

} // namespace

// Each stored row gives one line, also when nothing of it can come back any more: such a line has
// returnable 0, so its plus button stays disabled.
QList<SaleReturnDialog::Line> SaleReturnDialog::linesOf(const SaleEntity &sale,
                                                        const QHash<QString, QString> &names)
{
    QList<Line> lines;
    for (const Json &row : sale.items) {
        Line line;
        line.saleItemId = returnRowText(row, "id");
        line.productId = returnRowText(row, "product_id");
        // A product that is not in `names` is shown by its id.
        line.name = names.value(line.productId, line.productId);
        const double sold = returnRowReal(row, "sale_quantity", "quantity");
        const double returned = returnRowReal(row, "refunded_quantity", "refundedQuantity");
        // Sold 5 with 2 already refunded leaves 3. The floor at zero also keeps the range that
        // stepped hands to std::clamp valid, since an upper bound below the lower one is undefined
        // behaviour.
        line.returnable = std::max(sold - returned, 0.0);
        line.unitPrice = returnRowReal(row, "unit_price", "unitPrice");
        // A weighed item counts as fractional even when exactly 2 were sold; any other item does
        // so only when its sold quantity is not whole, such as 1.25.
        line.fractional = returnRowText(row, "sale_type") == QLatin1String("weighed")
                || sold != std::floor(sold);
        lines << line;
    }
    return lines;
}

// Only computes the new quantity; the caller stores it in the line.
double SaleReturnDialog::stepped(const Line &line, int direction)
{
    const double step = line.fractional ? 0.1 : 1.0;
    // The clamp makes the last step shorter when the remainder is no multiple of the step: with
    // 0.25 returnable, plus gives 0.1, 0.2 and then 0.25, and minus leads from there to 0.15, 0.05
    // and 0.
    double next = std::clamp(line.selected + direction * step, 0.0, line.returnable);
    if (!line.fractional)
        next = std::round(next);
    return next;
}

// Shows selected over returnable, as "0.30 / 1.25" for a fractional line and "2 / 3" for a whole
// one.
QString SaleReturnDialog::quantityText(const Line &line)
{
    if (line.fractional)
        return QString::number(line.selected, 'f', 2) + QStringLiteral(" / ")
                + QString::number(line.returnable, 'f', 2);
    return QString::number(qint64(line.selected)) + QStringLiteral(" / ")
            + QString::number(qint64(line.returnable));
}

QPushButton *addReturnDialogActions(QWidget *dialog, QVBoxLayout *column)
{
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("İptal"), dialog);
    cancel->setObjectName(QStringLiteral("İptal"));
    cancel->setProperty("kind", QStringLiteral("outlined"));
    auto *confirm = new QPushButton(QStringLiteral("İadeyi Onayla"), dialog);
    confirm->setObjectName(QStringLiteral("İadeyi Onayla"));
    confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: "
                                          "none; border-radius: 8px; padding: 8px 16px; } "
                                          "QPushButton:disabled { background: #FBD5B5; }")
                                   .arg(AppColors::warning.name()));
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    column->addLayout(actions);
    // The overlay is looked up at the click because the dialog is built before it is put into one.
    // Without an overlay around it the button does nothing.
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] {
        if (HostOverlay *overlay = HostOverlay::containing(dialog))
            overlay->reject();
    });
    return confirm;
}

SaleReturnDialog::SaleReturnDialog(Container *container,
                                   SaleEntity sale,
                                   QWidget *screen,
                                   QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_sale(std::move(sale))
    , m_screen(screen)
{
    setObjectName(QStringLiteral("saleReturnDialog"));
    QHash<QString, QString> names;
    // The names come from the products loaded at this moment. The provider is read and not
    // listened to, so a catalogue that arrives later does not rename the rows.
    const auto products = m_container->read(productsControllerProvider);
    if (products->state().hasValue())
        for (const ProductEntity &p : products->state().value())
            names.insert(p.id, p.name);
    m_lines = linesOf(m_sale, names);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(10);
    column->addLayout(saleDialogTitle(
            QStringLiteral("undo"), QStringLiteral("İade İşlemi"), AppColors::warning));

    // The position i ties a line to its buttons and its quantity label, and it is also part of
    // their object names.
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        auto *row = new QHBoxLayout;
        auto *name = KitText::label(m_lines[i].name, AppTextStyle::bodyMedium);
        name->setWordWrap(true);
        row->addWidget(name, 1);
        auto *minus = new QPushButton(QStringLiteral("−"));
        auto *plus = new QPushButton(QStringLiteral("+"));
        auto *quantity = KitText::label(QString(), AppTextStyle::titleSmall);
        minus->setObjectName(QStringLiteral("minus:%1").arg(i));
        plus->setObjectName(QStringLiteral("plus:%1").arg(i));
        quantity->setObjectName(QStringLiteral("quantity:%1").arg(i));
        quantity->setMinimumWidth(90);
        quantity->setAlignment(Qt::AlignCenter);
        for (QPushButton *b : { minus, plus })
            b->setFixedSize(34, 34);
        row->addWidget(minus);
        row->addWidget(quantity);
        row->addWidget(plus);
        column->addLayout(row);
        m_minus << minus;
        m_plus << plus;
        m_quantities << quantity;
        // `direction` is copied by an init-capture because a structured binding cannot be captured
        // by its plain name before C++20. The handler keeps the index and not a reference to the
        // line.
        for (auto [button, direction] : { std::pair { minus, -1 }, std::pair { plus, 1 } })
            connect(button, &QPushButton::clicked, this, [this, i, direction = direction] {
                m_lines[i].selected = stepped(m_lines[i], direction);
                refresh();
            });
    }

    auto *totalRow = new QHBoxLayout;
    totalRow->addWidget(KitText::label(QStringLiteral("İade Tutarı:"), AppTextStyle::titleSmall));
    totalRow->addStretch();
    m_total = KitText::label(QString(), AppTextStyle::titleMedium);
    m_total->setObjectName(QStringLiteral("refundTotal"));
    KitText::setColor(m_total, AppColors::warning);
    totalRow->addWidget(m_total);
    column->addLayout(totalRow);
    m_error = KitText::label(QString(), AppTextStyle::bodySmall);
    m_error->setObjectName(QStringLiteral("refundError"));
    m_error->setWordWrap(true);
    KitText::setColor(m_error, AppColors::error);
    m_error->hide();
    column->addWidget(m_error);

    m_reason = new QLineEdit(this);
    m_reason->setObjectName(QStringLiteral("reasonField"));
    m_reason->setPlaceholderText(QStringLiteral("İade gerekçesi"));
    column->addWidget(m_reason);
    connect(m_reason, &QLineEdit::textChanged, this, &SaleReturnDialog::refresh);

    column->addWidget(KitText::label(QStringLiteral("İade Yöntemi"), AppTextStyle::labelMedium));
    m_method = new QComboBox(this);
    m_method->setObjectName(QStringLiteral("refundMethod"));
    // The engine pays out in cash at most what the sale took; what was never paid can only go
    // back to the customer's balance.
    qint64 cashLeft = 0;
    // A failure here does not stop the dialog from opening. It is kept in m_methodsFailure, which
    // refresh takes as its starting failure, so the reason is shown and confirming stays disabled.
    try {
        cashLeft = m_container->read(salesControllerProvider)->cashRefundableCents(m_sale.id);
    } catch (...) {
        m_methodsFailure = exceptionMessage(std::current_exception());
    }
    // A sale without a customer gets cash only. A customer's sale gets the balance, preceded by
    // cash when cashLeft is above 0, and cash is then preselected as the first entry. After a
    // failure cash is listed as well, though the return cannot be confirmed.
    if (cashLeft > 0 || m_sale.customerId.isEmpty() || m_methodsFailure)
        m_method->addItem(QStringLiteral("Nakit İade"), QStringLiteral("cash"));
    if (!m_sale.customerId.isEmpty())
        m_method->addItem(QStringLiteral("Müşteri Bakiyesine Ekle"), QStringLiteral("balance"));
    column->addWidget(m_method);

    // Made once per dialog and not per press, so whatever confirm sends from this dialog carries
    // the same key.
    m_idempotencyKey
            = QStringLiteral("return-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_confirm = addReturnDialogActions(this, column);
    connect(m_confirm, &QPushButton::clicked, this, &SaleReturnDialog::confirm);
    // Has to come last: refresh uses the total, error, reason and confirm widgets created above.
    refresh();
}

// Used for both the preview and the recording, so the amount shown and the return sent are built
// from the same lines. Lines with nothing selected are left out.
QList<SaleItemInput> SaleReturnDialog::selectedInputs() const
{
    QList<SaleItemInput> inputs;
    for (const Line &line : m_lines) {
        if (line.selected <= kReturnEpsilon)
            continue;
        SaleItemInput input;
        input.saleItemId = line.saleItemId;
        input.productId = line.productId;
        // `quantity` holds the selection rounded to a whole number and `saleQuantity` the exact
        // one: 0.3 selected gives 0 and 0.3.
        input.quantity = std::llround(line.selected);
        input.saleQuantity = line.selected;
        input.unitPrice = line.unitPrice;
        inputs << input;
    }
    return inputs;
}

// Rebuilds everything that depends on the selection or the reason, so a handler only has to change
// its value and call this. The price is asked for again on each call, also for a keystroke in the
// reason field.
void SaleReturnDialog::refresh()
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line &line = m_lines[i];
        m_quantities[i]->setText(quantityText(line));
        m_minus[i]->setEnabled(line.selected > kReturnEpsilon);
        m_plus[i]->setEnabled(line.selected < line.returnable - kReturnEpsilon);
    }
    // Starts from the failure found while the dialog was built. As that one is never cleared, a
    // successful preview below does not lift it.
    std::optional<QString> failure = m_methodsFailure;
    try {
        m_totalCents = m_container->read(salesControllerProvider)
                               ->refundPreviewCents(selectedInputs(), m_sale.id);
    } catch (...) {
        // Drops the amount of the previous selection, so that confirm cannot report it.
        m_totalCents = 0;
        failure = exceptionMessage(std::current_exception());
    }
    // An amount the engine could not work out is not shown as nothing to pay back.
    m_total->setText(failure ? QStringLiteral("—")
                             : SaleScreenText::amountCents(m_totalCents) + QStringLiteral(" TL"));
    m_error->setText(failure ? QStringLiteral("İade tutarı hesaplanamadı: ") + *failure
                             : QString());
    m_error->setVisible(failure.has_value());
    // The reason needs three characters without the spaces around it: "ab " counts as two and
    // keeps the button disabled.
    m_confirm->setEnabled(!failure && !m_confirmed && m_totalCents > 0
                          && m_reason->text().trimmed().size() >= 3);
}

void SaleReturnDialog::confirm()
{
    // The dialog stays on screen while it closes: a second press is the same return.
    if (m_confirmed)
        return;
    m_confirmed = true;
    m_confirm->setEnabled(false);
    // Everything needed later is copied before the overlay is closed, so the code after accept()
    // does not touch the dialog's members, whatever becomes of the dialog then.
    const QString key = m_idempotencyKey;
    const QList<SaleItemInput> inputs = selectedInputs();
    const QString reason = m_reason->text().trimmed();
    const QString method = m_method->currentData().toString().isEmpty()
            ? QStringLiteral("cash")
            : m_method->currentData().toString();
    const qint64 cents = m_totalCents;
    const QPointer<QWidget> screen = m_screen;
    Container *container = m_container;
    const QString saleId = m_sale.id;
    // Closes before the return is recorded, which is why success and failure are both reported by
    // a notification and not in the dialog's error label.
    if (HostOverlay *overlay = HostOverlay::containing(this))
        overlay->accept();
    try {
        container->read(salesControllerProvider)->returnItems(inputs, reason, method, saleId, key);
    } catch (...) {
        // A refusal mostly means the sale changed under the screen (another workstation took
        // the return first): the detail is read again, so it shows why.
        container->invalidate(saleDetailProvider(saleId));
        // The notice is tied to the sale screen still being there; the reload above happens either
        // way.
        if (screen)
            AppNotificationHost::show({ .text = QStringLiteral("İade işlemi tamamlanamadı: ")
                                                + exceptionMessage(std::current_exception()),
                                        .backgroundColor = AppColors::error });
        return;
    }
    container->invalidate(saleDetailProvider(saleId));
    if (screen)
        AppNotificationHost::show({ .text = QStringLiteral("İade tamamlandı. ")
                                            + SaleScreenText::amountCents(cents)
                                            + QStringLiteral(" TL iade edildi."),
                                    .backgroundColor = AppColors::warning });
}

// `screen` must not be null, as its window carries the overlay. The content is built first because
// the card size is worked out from it.
void SaleReturnDialog::open(QWidget *screen, Container *container, SaleEntity sale)
{
    auto *content = new SaleReturnDialog(container, std::move(sale), screen);
    OverlayDialogOptions options;
    options.maxCardSize = OverlayDialog::fittedCardSize(content, 460);
    OverlayDialog::show(screen->window(), content, options);
}

} // namespace korvane
