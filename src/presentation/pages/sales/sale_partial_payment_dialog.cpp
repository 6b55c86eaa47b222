#include "presentation/pages/sales/sale_partial_payment_dialog.h"

#include "config/app_routes.h"
#include "config/theme/app_colors.h"
#include "config/theme/app_typography.h"
#include "domain/utils/money_input.h"
#include "domain/utils/safe_money.h"
#include "platform/clock/clock.h"
#include "platform/container/container.h"
#include "platform/logging/log_categories.h"
#include "presentation/pages/sales/sale_screen_text.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/app/router_providers.h"
#include "providers/sales/card_payment_providers.h"
#include "providers/sales/sales_controller_providers.h"
#include "providers/sales/sales_history_providers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace korvane {

namespace {

void partialPaymentNotify(const QString &text, const QColor &color)
{
    AppNotificationHost::show({ .text = text, .backgroundColor = color });
}

QPushButton *partialPaymentButton(const QString &text, const QColor &fill, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(text);
    button->setMinimumHeight(38);
    if (!fill.isValid())
        button->setProperty("kind", QStringLiteral("outlined"));
    else
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: "
                                             "none; border-radius: 8px; padding: 6px 18px; } "
                                             "QPushButton:disabled { background: #9FD3BD; }")
                                      .arg(fill.name()));
    return button;
}

// The Core Next engine's pointer to the customer's collection screen.
QWidget *partialPaymentRedirect(Container *container, const QString &customerId)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("collectionRedirect"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(22, 20, 22, 16);
    column->addLayout(saleDialogTitle(QStringLiteral("info"),
                                      QStringLiteral("Cari Tahsilat Yönlendirmesi"),
                                      AppColors::info));
    auto *text = KitText::label(
            QStringLiteral("Core Next satış motorunda tekil fiş üzerinden kısmi borç kapatma "
                           "yerine müşteri cari defter tahsilatı kullanılmaktadır.\n\nMüşterinin "
                           "tahsilat sayfasına gitmek istiyor musunuz?"),
            AppTextStyle::bodyMedium,
            content);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    QPushButton *cancel = partialPaymentButton(QStringLiteral("Vazgeç"), QColor(), content);
    QPushButton *go = partialPaymentButton(
            QStringLiteral("Tahsilat Ekranına Git"), AppColors::info, content);
    actions->addWidget(cancel);
    actions->addWidget(go);
    column->addLayout(actions);
    QObject::connect(cancel, &QPushButton::clicked, content, [content] {
        if (HostOverlay *overlay = HostOverlay::containing(content))
            overlay->reject();
    });
    QPointer<Container> box = container;
    QObject::connect(go, &QPushButton::clicked, content, [content, box, customerId] {
        if (HostOverlay *overlay = HostOverlay::containing(content))
            overlay->accept();
        if (box)
            box->read(routerProvider)->push(AppRoutes::customerCollect(customerId));
    });
    return content;
}

} // namespace

QString SalePartialPaymentDialog::validationError(const QString &text, qint64 remainingCents)
{
    const MoneyInput::Reading reading = MoneyInput::read(text);
    if (reading.isBlank())
        return QStringLiteral("Tutar girin");
    if (!reading.isAmount())
        return reading.refusal;
    if (*reading.kurus <= 0)
        return QStringLiteral("Geçerli tutar");
    // In kuruş, as the engine checks the payment against what is open.
    if (*reading.kurus > remainingCents)
        return QStringLiteral("Borçtan fazla olamaz");
    return {};
}

SalePartialPaymentDialog::SalePartialPaymentDialog(Container *container,
                                                   SaleEntity sale,
                                                   qint64 remainingCents,
                                                   QWidget *screen,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_sale(std::move(sale))
    , m_remainingCents(remainingCents)
    , m_screen(screen)
{
    setObjectName(QStringLiteral("partialPaymentDialog"));
    m_key = QStringLiteral("sale-partial-") + m_sale.id + QLatin1Char('-')
            + QString::number(Clock::instance().now().toMSecsSinceEpoch() * 1000);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(8);
    column->addLayout(saleDialogTitle(
            QStringLiteral("money"), QStringLiteral("Kısmi Ödeme"), AppColors::primary));
    auto *debt = KitText::label(QStringLiteral("Kalan borç: ")
                                        + SaleScreenText::amountCents(m_remainingCents)
                                        + QStringLiteral(" TL"),
                                AppTextStyle::bodyMedium,
                                this);
    debt->setObjectName(QStringLiteral("remainingDebt"));
    KitText::setColor(debt, AppColors::muted);
    column->addWidget(debt);
    column->addWidget(
            KitText::label(QStringLiteral("Ödenecek Tutar (TL)"), AppTextStyle::labelMedium, this));
    m_amount = new QLineEdit(MoneyInput::kurusEntryText(m_remainingCents), this);
    m_amount->setObjectName(QStringLiteral("amountField"));
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    column->addWidget(m_amount);
    m_error = KitText::label(QString(), AppTextStyle::bodySmall, this);
    m_error->setObjectName(QStringLiteral("amountError"));
    KitText::setColor(m_error, AppColors::error);
    m_error->hide();
    column->addWidget(m_error);
    column->addWidget(KitText::label(QStringLiteral("Yöntem"), AppTextStyle::labelMedium, this));
    m_method = new QComboBox(this);
    m_method->setObjectName(QStringLiteral("methodBox"));
    m_method->addItem(QStringLiteral("Nakit"), QStringLiteral("cash"));
    m_method->addItem(QStringLiteral("Kart"), QStringLiteral("card"));
    m_method->addItem(QStringLiteral("Havale"), QStringLiteral("transfer"));
    column->addWidget(m_method);

    auto *actions = new QHBoxLayout;
    actions->addStretch();
    m_cancel = partialPaymentButton(QStringLiteral("İptal"), QColor(), this);
    m_pay = partialPaymentButton(QStringLiteral("Öde"), AppColors::primary, this);
    actions->addWidget(m_cancel);
    actions->addWidget(m_pay);
    column->addLayout(actions);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (HostOverlay *overlay = HostOverlay::containing(this))
            overlay->reject();
    });
    connect(m_pay, &QPushButton::clicked, this, &SalePartialPaymentDialog::submit);
}

void SalePartialPaymentDialog::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    m_pay->setEnabled(!submitting);
    m_cancel->setEnabled(!submitting);
    m_amount->setReadOnly(submitting);
    m_method->setEnabled(!submitting && !m_authorized);
    if (HostOverlay *overlay = HostOverlay::containing(this))
        overlay->setDismissible(!submitting);
}

void SalePartialPaymentDialog::submit()
{
    if (m_submitting)
        return;
    const QString error = validationError(m_amount->text(), m_remainingCents);
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
    if (!error.isEmpty())
        return;
    const double amount = MoneyInput::liraOrZero(m_amount->text());
    std::optional<AuthorizedCardPayment> authorized;
    // An approved card that failed to record is recorded as approved, never charged again.
    if (m_authorized && SafeMoney::toCents(amount) == SafeMoney::toCents(m_authorizedAmount)
        && m_method->currentData().toString() == QLatin1String("card"))
        authorized = m_authorized;
    setSubmitting(true);
    pay(this,
        m_screen,
        m_container,
        m_sale.id,
        m_method->currentData().toString(),
        amount,
        m_key,
        authorized);
}

QCoro::Task<> SalePartialPaymentDialog::pay(QPointer<SalePartialPaymentDialog> dialog,
                                            QPointer<QWidget> screen,
                                            QPointer<Container> container,
                                            QString saleId,
                                            QString method,
                                            double amount,
                                            QString key,
                                            std::optional<AuthorizedCardPayment> authorized)
{
    const bool card = method == QLatin1String("card");
    const auto cards = container->read(physicalCardPaymentServiceProvider);
    const auto sales = container->read(salesControllerProvider);
    if (card && !authorized) {
        try {
            authorized = co_await cards->authorize(
                    key, amount, saleId, QStringLiteral("sale_partial_payment"));
        } catch (...) {
            const QString message = exceptionMessage(std::current_exception());
            if (dialog) {
                dialog->setSubmitting(false);
                partialPaymentNotify(QStringLiteral("Kart işlemi onaylanmadı: ") + message,
                                     AppColors::error);
            }
            co_return;
        }
        if (dialog) {
            dialog->m_authorized = authorized;
            dialog->m_authorizedAmount = amount;
        }
    }
    // From here on the money may be taken: the flow runs to its end whatever the dialog does.
    try {
        sales->recordPartialPayment(method,
                                    saleId,
                                    authorized ? std::optional(authorized->ledgerMetadata())
                                               : std::nullopt,
                                    amount);
    } catch (...) {
        const QString message = exceptionMessage(std::current_exception());
        if (authorized) {
            try {
                cards->markUnreconciled(*authorized, message);
            } catch (...) {
                qCWarning(lcUi).noquote()
                        << QStringLiteral("Kart ödemesi mutabakatsız işaretlenemedi: ")
                                + exceptionMessage(std::current_exception());
            }
        }
        if (dialog) {
            dialog->setSubmitting(false);
            partialPaymentNotify(QStringLiteral("Ödeme kaydedilemedi; mutabakat gerekiyor: ")
                                         + message,
                                 AppColors::error);
        }
        co_return;
    }
    // The payment is recorded; nothing after this may make it look failed.
    if (authorized) {
        try {
            cards->markLocalCommit(*authorized, saleId);
        } catch (...) {
            qCWarning(lcUi).noquote() << QStringLiteral("Kart ödemesi yerel kayıt işareti: ")
                            + exceptionMessage(std::current_exception());
        }
    }
    if (container)
        container->invalidate(saleDetailProvider(saleId));
    if (dialog) {
        dialog->m_authorized.reset();
        dialog->m_submitting = false;
        if (HostOverlay *overlay = HostOverlay::containing(dialog))
            overlay->accept();
    }
    if (screen)
        partialPaymentNotify(SaleScreenText::amount(amount) + QStringLiteral(" TL ödeme alındı."),
                             AppColors::primary);
}

void SalePartialPaymentDialog::open(QWidget *screen,
                                    Container *container,
                                    SaleEntity sale,
                                    qint64 remainingCents)
{
    if (container->read(coreNextSalesEngineEnabledProvider)->state()) {
        if (!sale.customerId.isEmpty()
            && sale.customerId != QLatin1String("customer-pesin-default")) {
            OverlayDialogOptions options;
            QWidget *content = partialPaymentRedirect(container, sale.customerId);
            options.maxCardSize = OverlayDialog::fittedCardSize(content, 440);
            OverlayDialog::show(screen->window(), content, options);
        } else {
            partialPaymentNotify(QStringLiteral("İsimsiz veya peşin satışlar için tekil kısmi "
                                                "ödeme desteklenmemektedir."),
                                 AppColors::warning);
        }
        return;
    }
    auto *content
            = new SalePartialPaymentDialog(container, std::move(sale), remainingCents, screen);
    OverlayDialogOptions options;
    options.maxCardSize = OverlayDialog::fittedCardSize(content, 420);
    OverlayDialog::show(screen->window(), content, options);
}

} // namespace korvane
