/*
 * Lets the user choose how much of each order line to return, give a reason and pick cash or the
 * customer's account, then books the refund. The constructor turns the order's JSON items into
 * rows and builds one set of widgets per row; every change goes through refresh, which recomputes
 * the texts, the total and the enabled buttons from those rows. The displayed total and the booked
 * refund both start from returnedLines, so they describe the same goods. On confirmation the
 * dialog closes first, and the result is reported through notifications.
 */
#include "presentation/pages/orders/order_return_dialog.h"

#include "config/theme/app_colors.h"
#include "config/theme/app_typography.h"
#include "domain/services/telemetry_service.h"
#include "infrastructure/orders/order_command_service.h"
#include "platform/container/container.h"
#include "platform/errors/app_error.h"
#include "platform/errors/diagnostics.h"
#include "presentation/pages/orders/order_detail_rules.h"
#include "presentation/pages/sales/sale_return_dialog.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/catalog/product_providers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace korvane {

namespace {

// Quantities are doubles, so the tests for nothing left and for the maximum allow this much slack
// instead of comparing exactly.
constexpr double kOrderReturnEpsilon = 0.0001;

// Tries key, then fallback, and takes the first that holds a JSON number; a null fallback is
// skipped. A number stored as text, such as "3", does not count and ends in the default.
double orderReturnReal(const Json &line, const char *key, const char *fallback, double none)
{
    for (const char *k : { key, fallback })
        if (k && line.contains(k) && line[k].is_number())
            return line[k].get<double>();
    return none;
}

QString orderReturnText(const Json &line, const char *key)
{
    if (!line.contains(key) || line[key].is_null())
        return {};
    if (line[key].is_string())
        return QString::fromStdString(line[key].get<std::string>());
    // An id stored as a number is still usable: 42 becomes the text "42".
    return QString::fromStdString(line[key].dump());
}

// Whole numbers without decimals, else two.
QString orderReturnQuantity(double quantity)
{
    if (quantity == std::floor(quantity))
        return QString::number(qint64(quantity));
    return QString::number(quantity, 'f', 2);
}

} // namespace

OrderReturnDialog::OrderReturnDialog(Container &container,
                                     OrderEntity order,
                                     QWidget *screen,
                                     QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_order(std::move(order))
    , m_screen(screen)
{
    setObjectName(QStringLiteral("orderReturnDialog"));
    QHash<QString, QString> names;
    // Names come only from a product list that is already loaded. Without it, or for a product not
    // in it, the row shows the product id instead.
    const auto products = m_container.read(productsControllerProvider);
    if (products->state().hasValue())
        for (const ProductEntity &p : products->state().value())
            names.insert(p.id, p.name);
    for (const Json &line : m_order.items) {
        Row row;
        row.productId = orderReturnText(line, "product_id");
        // Items may carry the id under either spelling, so the second is tried when the first is
        // missing, null or empty.
        if (row.productId.isEmpty())
            row.productId = orderReturnText(line, "productId");
        row.name = names.value(row.productId, row.productId);
        row.maxQty = orderReturnReal(line, "quantity", nullptr, 1.0);
        // Each row starts at its full quantity, so confirming without changes returns the whole
        // order. A line without a numeric quantity counts as one piece.
        row.returnQty = row.maxQty;
        row.unitPrice = orderReturnReal(line, "unit_price", "price", 0.0);
        m_rows << row;
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(10);
    auto *title = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setPixmap(KitIcon::pixmap(QStringLiteral("undo"), AppColors::warning, 22));
    title->addWidget(icon);
    title->addWidget(KitText::label(QStringLiteral("Sipariş İadesi"), AppTextStyle::titleLarge), 1);
    column->addLayout(title);
    QLabel *intro = KitText::label(QStringLiteral("İade edilecek ürün ve miktarları belirleyin:"),
                                   AppTextStyle::bodyMedium);
    KitText::setColor(intro, AppColors::muted);
    column->addWidget(intro);

    // The index ties a row to its widgets: m_minus, m_plus and m_quantities are filled in the same
    // order as m_rows, and refresh relies on all four matching. Adding or removing a row later
    // would break both that and the indexes captured by the click handlers.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        auto *box = new QFrame;
        box->setObjectName(QStringLiteral("returnRow"));
        box->setStyleSheet(QStringLiteral("QFrame#returnRow { background: #F8FAFC; border: 1px "
                                          "solid %1; border-radius: 10px; }")
                                   .arg(AppColors::border.name()));
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(12, 8, 8, 8);
        auto *texts = new QVBoxLayout;
        QLabel *name = KitText::label(m_rows[i].name, AppTextStyle::titleSmall);
        name->setMaximumWidth(220);
        // Shortened to the same 220 pixels as the label's maximum width, so a long name ends in an
        // ellipsis instead of being cut off.
        name->setText(name->fontMetrics().elidedText(m_rows[i].name, Qt::ElideRight, 220));
        texts->addWidget(name);
        QLabel *price = KitText::label(
                QStringLiteral("₺") + QString::number(m_rows[i].unitPrice, 'f', 2),
                AppTextStyle::bodySmall);
        KitText::setColor(price, AppColors::muted);
        texts->addWidget(price);
        row->addLayout(texts, 1);
        auto *minus = new QPushButton(QStringLiteral("−"));
        auto *plus = new QPushButton(QStringLiteral("+"));
        QLabel *quantity = KitText::label(QString(), AppTextStyle::titleSmall);
        minus->setObjectName(QStringLiteral("minus:%1").arg(i));
        plus->setObjectName(QStringLiteral("plus:%1").arg(i));
        quantity->setObjectName(QStringLiteral("quantity:%1").arg(i));
        quantity->setMinimumWidth(70);
        quantity->setAlignment(Qt::AlignCenter);
        for (QPushButton *b : { minus, plus })
            b->setFixedSize(32, 32);
        row->addWidget(minus);
        row->addWidget(quantity);
        row->addWidget(plus);
        column->addWidget(box);
        m_minus << minus;
        m_plus << plus;
        m_quantities << quantity;
        // One handler serves both buttons, with the direction as -1 or 1. It changes only the
        // row's quantity and leaves all display work to refresh.
        for (auto [button, direction] : { std::pair { minus, -1 }, std::pair { plus, 1 } })
            connect(button, &QPushButton::clicked, this, [this, i, direction = direction] {
                Row &r = m_rows[i];
                r.returnQty = OrderDetailRules::steppedReturn(r.returnQty, r.maxQty, direction);
                refresh();
            });
    }

    auto *divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::border.name()));
    column->addWidget(divider);
    auto *totalRow = new QHBoxLayout;
    totalRow->addWidget(
            KitText::label(QStringLiteral("Toplam İade Tutarı:"), AppTextStyle::titleSmall));
    totalRow->addStretch();
    m_total = KitText::label(QString(), AppTextStyle::titleMedium);
    m_total->setObjectName(QStringLiteral("returnTotal"));
    KitText::setColor(m_total, QColor(0xC2, 0x41, 0x0C));
    totalRow->addWidget(m_total);
    column->addLayout(totalRow);

    column->addWidget(
            KitText::label(QStringLiteral("İade Gerekçesi (zorunlu)"), AppTextStyle::labelMedium));
    m_reason = new QLineEdit(this);
    m_reason->setObjectName(QStringLiteral("reasonField"));
    m_reason->setPlaceholderText(QStringLiteral("Örn: Müşteri vazgeçti / Kusurlu ürün"));
    column->addWidget(m_reason);
    connect(m_reason, &QLineEdit::textChanged, this, &OrderReturnDialog::refresh);

    column->addWidget(KitText::label(QStringLiteral("İade Ödeme Yolu"), AppTextStyle::labelMedium));
    m_method = new QComboBox(this);
    m_method->setObjectName(QStringLiteral("refundMethod"));
    m_method->addItem(QStringLiteral("💵 Kasadan Nakit İade (Elden Para Verildi)"),
                      QStringLiteral("cash"));
    // Writing to an account needs a customer, so without one, or with an id of only spaces, cash
    // is the single choice.
    if (!m_order.customerId.trimmed().isEmpty())
        m_method->addItem(QStringLiteral("📋 Cari Hesaba Yaz (Borçtan Düş / Alacak Bırak)"),
                          QStringLiteral("balance"));
    column->addWidget(m_method);
    m_methodHint = KitText::label(QString(), AppTextStyle::bodySmall);
    m_methodHint->setObjectName(QStringLiteral("methodHint"));
    m_methodHint->setWordWrap(true);
    KitText::setColor(m_methodHint, AppColors::muted);
    column->addWidget(m_methodHint);
    // Connected after the items are added: the first addItem moves the index from -1 to 0, and
    // refresh would then run before the hint, the warning and the confirm button exist.
    connect(m_method, &QComboBox::currentIndexChanged, this, &OrderReturnDialog::refresh);

    m_balanceWarning = new QFrame;
    m_balanceWarning->setObjectName(QStringLiteral("balanceWarning"));
    m_balanceWarning->setStyleSheet(QStringLiteral("QFrame#balanceWarning { background: #FEF9C3; "
                                                   "border: 1px solid #FDE047; border-radius: "
                                                   "8px; }"));
    auto *warningRow = new QHBoxLayout(m_balanceWarning);
    auto *warningIcon = new QLabel;
    warningIcon->setPixmap(KitIcon::pixmap(QStringLiteral("info"), QColor(0xA1, 0x62, 0x07), 18));
    warningRow->addWidget(warningIcon, 0, Qt::AlignTop);
    QLabel *warningText = KitText::label(
            QStringLiteral("Dikkat: Müşterinin borcu yoksa bu tutar müşteriyi alacaklı yapacaktır."),
            AppTextStyle::bodySmall);
    warningText->setWordWrap(true);
    warningRow->addWidget(warningText, 1);
    column->addWidget(m_balanceWarning);

    m_confirm = addReturnDialogActions(this, column);
    connect(m_confirm, &QPushButton::clicked, this, &OrderReturnDialog::confirm);
    // Has to come last, since refresh touches every widget created above, including m_confirm. It
    // also fills the quantity and total labels, which were created empty.
    refresh();
}

// Asks the order service for the amount instead of multiplying quantities and prices here. An
// AppError becomes 0, so the total shows ₺0.00 while the user is still editing; other exceptions
// pass through.
qint64 OrderReturnDialog::refundCents() const
{
    try {
        return OrderCommandService::returnCents(m_order, returnedLines());
    } catch (const AppError &) {
        return 0;
    }
}

QList<SaleItemInput> OrderReturnDialog::returnedLines() const
{
    QList<SaleItemInput> lines;
    for (const Row &row : m_rows) {
        // A row stepped down to zero is left out entirely, so an empty result means nothing is
        // being returned.
        if (row.returnQty <= kOrderReturnEpsilon)
            continue;
        SaleItemInput line;
        line.productId = row.productId;
        // std::round takes halves away from zero.
        line.quantity = row.returnQty >= 1.0 ? qint64(std::round(row.returnQty)) : 1;
        // The exact amount travels here beside the whole-number quantity above, which never falls
        // below 1. Returning 2.5 gives quantity 3 and saleQuantity 2.5; returning 0.3 gives 1 and
        // 0.3.
        line.saleQuantity = row.returnQty;
        line.unitPrice = row.unitPrice;
        lines << line;
    }
    return lines;
}

// Derives the whole display from the rows, the reason and the chosen method, keeping no state of
// its own, so it can be called after any change.
void OrderReturnDialog::refresh()
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const Row &row = m_rows[i];
        m_quantities[i]->setText(orderReturnQuantity(row.returnQty) + QStringLiteral(" / ")
                                 + orderReturnQuantity(row.maxQty));
        m_minus[i]->setEnabled(row.returnQty > kOrderReturnEpsilon);
        // With a maximum of 3, a quantity of 2.99995 already counts as full and disables the plus
        // button.
        m_plus[i]->setEnabled(row.returnQty < row.maxQty - kOrderReturnEpsilon);
    }
    m_total->setText(QStringLiteral("₺") + QString::number(refundCents() / 100.0, 'f', 2));
    // The item's data, not its visible text, identifies the method, so labels can be reworded
    // freely. The hint and the credit warning both follow this one flag.
    const bool balance = m_method->currentData().toString() == QLatin1String("balance");
    m_methodHint->setText(balance
                                  ? QStringLiteral("Müşteriye para verilmedi, cari hesabına "
                                                   "artı/alacak yazılır")
                                  : QStringLiteral("Müşteriye elden nakit verildi (Cari bakiye "
                                                   "değişmez)"));
    m_balanceWarning->setVisible(balance);
    // Goods of an order discounted to nothing still come back onto the shelf, for nothing.
    m_confirm->setEnabled(!returnedLines().isEmpty() && !m_reason->text().trimmed().isEmpty());
}

void OrderReturnDialog::confirm()
{
    // Lines, reason, method and order id are copied into locals before the overlay is accepted,
    // because the code after that point must not depend on this dialog still existing.
    const QList<SaleItemInput> lines = returnedLines();
    const QString reason = m_reason->text().trimmed();
    QString method = m_method->currentData().toString();
    // No current item gives empty data, which is treated as a cash refund.
    if (method.isEmpty())
        method = QStringLiteral("cash");
    // The page may be destroyed separately from the dialog. The QPointer then turns null and the
    // notifications are skipped, while the refund itself still goes ahead.
    const QPointer<QWidget> screen = m_screen;
    Container &container = m_container;
    const QString orderId = m_order.id;
    if (HostOverlay *overlay = HostOverlay::containing(this))
        overlay->accept();
    if (screen)
        AppNotificationHost::show({ .text = QStringLiteral("İade işlemi yapılıyor..."),
                                    .duration = std::chrono::milliseconds(1500) });
    qint64 bookedCents = 0;
    try {
        // The service returns the cents it actually booked, and the success message shows that
        // figure, not the total calculated in the dialog. The order's detail and payment views are
        // invalidated only after this call returns.
        bookedCents = container.read(ordersControllerProvider)
                              ->refundOrder(lines, orderId, reason, method);
        container.invalidate(orderDetailProvider(orderId));
        container.invalidate(orderPaymentInfoProvider(orderId));
    } catch (...) {
        // The failure is logged whether or not the page still exists; only the message to the user
        // depends on it. Returning here keeps the success notification from following.
        TelemetryService::instance().logError(ErrorInfo::from(std::current_exception()),
                                              currentStackTrace(),
                                              QStringLiteral("order_refund"));
        if (screen)
            AppNotificationHost::show(
                    { .text = QStringLiteral("İade işlemi başarısız oldu: ")
                              + ErrorInfo::from(std::current_exception()).text,
                      .backgroundColor = AppColors::error });
        return;
    }
    if (screen)
        AppNotificationHost::show({ .text = QStringLiteral("Sipariş başarıyla iade alındı. ₺")
                                            + QString::number(bookedCents / 100.0, 'f', 2)
                                            + QStringLiteral(" iade edildi."),
                                    .backgroundColor = AppColors::warning });
}

// Screen must not be null, since its window hosts the overlay. It is also handed to the dialog,
// which uses it later to decide whether notifications are still wanted.
void OrderReturnDialog::open(QWidget *screen, Container &container, OrderEntity order)
{
    auto *content = new OrderReturnDialog(container, std::move(order), screen);
    OverlayDialogOptions options;
    // The card size is worked out from the finished content, so the dialog has to be built, with
    // all its rows, before the options are filled in.
    options.maxCardSize = OverlayDialog::fittedCardSize(content, 440);
    OverlayDialog::show(screen->window(), content, options);
}

} // namespace korvane
