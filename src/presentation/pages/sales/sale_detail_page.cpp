#include "presentation/pages/sales/sale_detail_page.h"

#include "config/id_shortener.h"
#include "config/theme/app_colors.h"
#include "config/theme/app_typography.h"
#include "domain/models/row_fields.h"
#include "domain/utils/line_unit.h"
#include "platform/container/container.h"
#include "presentation/pages/detail_screen.h"
#include "presentation/pages/earchive/create_gib_invoice_dialog.h"
#include "presentation/pages/sales/sale_partial_payment_dialog.h"
#include "presentation/pages/sales/sale_return_dialog.h"
#include "presentation/pages/sales/sale_screen_text.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/kit_icon.h"
#include "providers/customers/customer_providers.h"
#include "providers/sales/sales_controller_providers.h"
#include "providers/sales/sales_history_providers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>

#include <cmath>

namespace korvane {

namespace {

// A label at the left and an amount in lira at the right; `name` names the amount.
// Not the order screen's info row: no icon and no overdue tag, and a total may be bold.
QWidget *detailRow(const QString &label,
                   const QString &value,
                   const QString &name,
                   const QColor &color = AppColors::ink,
                   bool bold = false)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    const AppTextStyle style = bold ? AppTextStyle::titleMedium : AppTextStyle::bodyMedium;
    line->addWidget(DetailScreen::label(label, style));
    line->addStretch();
    line->addWidget(DetailScreen::label(value, style, name, color));
    return row;
}

QString detailLira(double lira)
{
    return SaleScreenText::amount(lira) + QStringLiteral(" TL");
}

// A return leaves the sale's `status` as it was and records itself in the refund state, which
// is what the screen shows once goods came back.
QString detailShownStatus(const SaleEntity &sale)
{
    if (sale.refundState == QLatin1String("refunded")
        || sale.refundState == QLatin1String("partially_refunded"))
        return sale.refundState;
    return sale.status;
}

double detailItemReal(const Json &row, std::initializer_list<const char *> keys)
{
    for (const char *key : keys)
        if (row.contains(key) && row[key].is_number())
            return row[key].get<double>();
    return 0.0;
}

} // namespace

SaleDetailsPage::SaleDetailsPage(Container &container, QString saleId, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_saleId(std::move(saleId))
{
    setObjectName(QStringLiteral("saleDetailsPage"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    QToolButton *back = KitIcon::backButton(this, AppColors::ink);
    connect(back, &QToolButton::clicked, this, &SaleDetailsPage::closeRequested);
    QLabel *title = DetailScreen::label(QStringLiteral("Satış Detayı #")
                                                + IdShortener::toShortId(m_saleId),
                                        AppTextStyle::titleLarge,
                                        QStringLiteral("detailTitle"));
    // The sale's bar lies on the page itself: the screen is always pushed, never a dialog.
    root->addLayout(DetailScreen::topBar(back, title, QMargins(8, 8, 16, 4), 4));
    m_body = DetailScreen::addBody(root, this, new QWidget, QMargins(16, 8, 16, 16));

    const auto rerender = [this] {
        render();
    };
    m_container.listen(saleDetailProvider(m_saleId), this, rerender);
    m_container.listen(customerLookupMapProvider, this, rerender);
    render();
}

void SaleDetailsPage::render()
{
    DetailScreen::clear(m_body);
    const auto value = m_container.read(saleDetailProvider(m_saleId));
    if (!value->hasValue() && value->isLoading())
        return DetailScreen::showLoading(m_body);
    if (!value->hasValue())
        return DetailScreen::showFailure(m_body, value->error().message);
    if (!value->value())
        return DetailScreen::showMissing(m_body, QStringLiteral("Satış bulunamadı."));
    const SaleEntity &sale = *value->value();

    std::optional<QString> name;
    if (!sale.customerId.isEmpty()) {
        if (m_listenedCustomer != sale.customerId) {
            m_listenedCustomer = sale.customerId;
            m_container.listen(customerDetailProvider(sale.customerId), this, [this] { render(); });
        }
        const auto record = m_container.read(customerDetailProvider(sale.customerId));
        if (record->hasValue() && record->value())
            name = record->value()->name;
    }
    if (!name) {
        const auto lookup = m_container.read(customerLookupMapProvider);
        name = SaleScreenText::customerName(
                sale.customerId, lookup->hasValue() ? lookup->value() : QHash<QString, QString>());
    }
    const qint64 remaining = m_container.read(salesControllerProvider)->remainingCents(sale);

    m_body->addWidget(buildSummary(sale, *name));
    if (!sale.items.isEmpty()) {
        m_body->addWidget(DetailScreen::label(QStringLiteral("Ürünler"),
                                              AppTextStyle::titleMedium,
                                              QStringLiteral("itemsHeading")));
        m_body->addWidget(buildItems(sale));
    }
    m_body->addWidget(buildPayment(sale, remaining));
    const QString shown = detailShownStatus(sale);
    if (shown != QLatin1String("cancelled") && shown != QLatin1String("refunded"))
        m_body->addWidget(buildActions(sale, remaining));
    m_body->addStretch();
}

QWidget *SaleDetailsPage::buildSummary(const SaleEntity &sale, const QString &customerName)
{
    QFrame *card = DetailScreen::card(QStringLiteral("summaryCard"));
    auto *column = static_cast<QVBoxLayout *>(card->layout());
    auto *head = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->addWidget(
            DetailScreen::label(QStringLiteral("Satış #") + IdShortener::toShortId(sale.id),
                                AppTextStyle::titleMedium));
    titles->addWidget(DetailScreen::label(QLocale(QLocale::Turkish, QLocale::Turkey)
                                                  .toString(sale.createdAt, u"dd MMMM yyyy, HH:mm"),
                                          AppTextStyle::bodySmall,
                                          QStringLiteral("saleTime"),
                                          AppColors::muted));
    head->addLayout(titles, 1);
    const SaleChipLook chip = SaleScreenText::detailStatusChip(detailShownStatus(sale));
    QLabel *status = DetailScreen::label(
            chip.text, AppTextStyle::labelMedium, QStringLiteral("statusChip"), chip.foreground);
    status->setStyleSheet(status->styleSheet()
                          + QStringLiteral("QLabel { background: %1; border-radius: 10px; "
                                           "padding: 3px 10px; }")
                                    .arg(chip.background.name()));
    status->setProperty("background", chip.background);
    head->addWidget(status, 0, Qt::AlignTop);
    column->addLayout(head);
    const auto info = [column](const QString &label, const QString &value, const QString &name) {
        column->addWidget(DetailScreen::label(
                label + QStringLiteral(": ") + value, AppTextStyle::bodyMedium, name));
    };
    info(QStringLiteral("Müşteri"), customerName, QStringLiteral("customerRow"));
    info(QStringLiteral("Ödeme Yöntemi"),
         SaleScreenText::detailPaymentLabel(sale.paymentMethod),
         QStringLiteral("paymentRow"));
    if (sale.createdBy && !sale.createdBy->isEmpty())
        info(QStringLiteral("Kasiyer / İşlemi Yapan"),
             *sale.createdBy,
             QStringLiteral("cashierRow"));
    return card;
}

// A hairline across the items card, starting `indent` from its content's left edge.
static QWidget *saleDetailDivider(int indent)
{
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(indent, 0, 0, 0);
    auto *line = new QFrame;
    line->setObjectName(QStringLiteral("itemsDivider"));
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::border.name()));
    row->addWidget(line);
    return holder;
}

QWidget *SaleDetailsPage::buildItems(const SaleEntity &sale)
{
    QFrame *card = DetailScreen::card(QStringLiteral("itemsCard"));
    auto *column = static_cast<QVBoxLayout *>(card->layout());
    double sum = 0;
    for (const Json &item : sale.items) {
        // Rows are separated past the quantity badge.
        if (&item != &sale.items.front())
            column->addWidget(saleDetailDivider(44));
        const double quantity = detailItemReal(item, { "quantity" });
        const double price = detailItemReal(item, { "unit_price", "unitPrice" });
        QString name = row::text(item, "product_name");
        if (name.isEmpty())
            name = row::text(item, "name");
        if (name.isEmpty())
            name = row::text(item, "product_id");
        sum += quantity * price;
        const QString unit = LineUnit::ofLine(item);
        auto *line = new QHBoxLayout;
        QLabel *badge = DetailScreen::label(LineUnit::factorText(quantity, unit),
                                            AppTextStyle::labelLarge,
                                            QStringLiteral("quantityBadge"),
                                            AppColors::onPrimaryContainer);
        // A count fits the square; a weight with its unit widens it.
        badge->setFixedHeight(36);
        badge->setMinimumWidth(36);
        badge->setAlignment(Qt::AlignCenter);
        badge->setStyleSheet(badge->styleSheet()
                             + QStringLiteral("QLabel { background: %1; border-radius: 8px; "
                                              "padding: 0 6px; }")
                                       .arg(AppColors::primaryContainer.name()));
        line->addWidget(badge);
        auto *texts = new QVBoxLayout;
        texts->addWidget(DetailScreen::label(name, AppTextStyle::bodyMedium));
        texts->addWidget(
                DetailScreen::label(SaleScreenText::amount(price) + QStringLiteral(" TL / ") + unit,
                                    AppTextStyle::bodySmall,
                                    QStringLiteral("unitPrice"),
                                    AppColors::muted));
        line->addLayout(texts, 1);
        line->addWidget(DetailScreen::label(detailLira(quantity * price),
                                            AppTextStyle::titleSmall,
                                            QStringLiteral("lineAmount")));
        column->addLayout(line);
    }
    column->addWidget(saleDetailDivider(0));
    if (sale.discountAmount > 0) {
        column->addWidget(detailRow(
                QStringLiteral("Ara Toplam"), detailLira(sum), QStringLiteral("itemsSubtotal")));
        column->addWidget(detailRow(QStringLiteral("İndirim"),
                                    QStringLiteral("-") + detailLira(sale.discountAmount),
                                    QStringLiteral("itemsDiscount"),
                                    AppColors::error));
    }
    column->addWidget(detailRow(sale.discountAmount > 0 ? QStringLiteral("Genel Toplam")
                                                        : QStringLiteral("Toplam"),
                                detailLira(std::max(sum - sale.discountAmount, 0.0)),
                                QStringLiteral("itemsTotal"),
                                AppColors::primary,
                                true));
    return card;
}

QWidget *SaleDetailsPage::buildPayment(const SaleEntity &sale, qint64 remainingCents)
{
    QFrame *card = DetailScreen::card(QStringLiteral("paymentCard"));
    auto *column = static_cast<QVBoxLayout *>(card->layout());
    column->addWidget(
            DetailScreen::label(QStringLiteral("Ödeme Özeti"), AppTextStyle::titleMedium));
    if (sale.discountAmount > 0) {
        column->addWidget(detailRow(QStringLiteral("Ara Toplam"),
                                    detailLira(sale.totalAmount + sale.discountAmount),
                                    QStringLiteral("paySubtotal")));
        column->addWidget(detailRow(QStringLiteral("İndirim"),
                                    detailLira(-sale.discountAmount),
                                    QStringLiteral("payDiscount"),
                                    AppColors::error));
    }
    column->addWidget(detailRow(QStringLiteral("Toplam Tutar"),
                                detailLira(sale.totalAmount),
                                QStringLiteral("payTotal"),
                                AppColors::ink,
                                true));
    column->addWidget(detailRow(QStringLiteral("Ödenen"),
                                detailLira(sale.paidAmount),
                                QStringLiteral("payPaid"),
                                AppColors::primary));
    if (sale.refundedAmount > 0)
        column->addWidget(detailRow(QStringLiteral("İade Edilen"),
                                    detailLira(-sale.refundedAmount),
                                    QStringLiteral("payRefunded"),
                                    AppColors::warning));
    if (remainingCents > 0)
        column->addWidget(
                detailRow(QStringLiteral("Kalan Borç"),
                          SaleScreenText::amountCents(remainingCents) + QStringLiteral(" TL"),
                          QStringLiteral("payRemaining"),
                          AppColors::error,
                          true));
    return card;
}

QWidget *SaleDetailsPage::buildActions(const SaleEntity &sale, qint64 remainingCents)
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("actionBar"));
    auto *column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const auto button = [column](const QString &text,
                                 const QString &kind,
                                 const QColor &color,
                                 const QString &icon) {
        auto *b = new QPushButton(text);
        b->setIcon(KitIcon::icon(
                icon, kind == QLatin1String("filled") ? QColor(Qt::white) : color, 18));
        b->setObjectName(text);
        b->setMinimumHeight(44);
        b->setStyleSheet(kind == QLatin1String("filled")
                                 ? QStringLiteral("QPushButton { background: %1; color: white; "
                                                  "border: none; border-radius: 10px; "
                                                  "font-weight: 600; }")
                                           .arg(color.name())
                                 : QStringLiteral("QPushButton { background: white; color: %1; "
                                                  "border: 1px solid %1; border-radius: 10px; "
                                                  "font-weight: 600; }")
                                           .arg(color.name()));
        column->addWidget(b);
        return b;
    };
    connect(button(QStringLiteral("GİB e-Arşiv Fatura Kes (Ücretsiz)"),
                   QStringLiteral("filled"),
                   QColor(0x0D, 0x94, 0x88),
                   QStringLiteral("receipt")),
            &QPushButton::clicked,
            this,
            [this, sale] {
                std::optional<CustomerEntity> customer;
                if (!sale.customerId.isEmpty()) {
                    const auto record = m_container.read(customerDetailProvider(sale.customerId));
                    if (record->hasValue() && record->value())
                        customer = *record->value();
                }
                auto opening = CreateGibInvoiceDialog::show(this, &m_container, customer, sale,
                                                            sale.totalAmount);
                Q_UNUSED(opening)
            });
    if (remainingCents > 0) {
        QPushButton *pay = button(QStringLiteral("Kısmi Ödeme Yap (")
                                          + SaleScreenText::amountCents(remainingCents)
                                          + QStringLiteral(" TL borç)"),
                                  QStringLiteral("filled"),
                                  AppColors::primary,
                                  QStringLiteral("money"));
        pay->setObjectName(QStringLiteral("partialPayment"));
        connect(pay, &QPushButton::clicked, this, [this, sale, remainingCents] {
            SalePartialPaymentDialog::open(this, &m_container, sale, remainingCents);
        });
    }
    if (!sale.items.isEmpty()) {
        QPushButton *back = button(QStringLiteral("İade İşlemi"),
                                   QStringLiteral("outlined"),
                                   AppColors::warning,
                                   QStringLiteral("undo"));
        connect(back, &QPushButton::clicked, this, [this, sale] {
            SaleReturnDialog::open(this, &m_container, sale);
        });
    }
    return bar;
}

} // namespace korvane
