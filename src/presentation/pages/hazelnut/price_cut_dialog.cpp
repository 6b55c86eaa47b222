#include "presentation/pages/hazelnut/price_cut_dialog.h"

#include "config/theme/app_colors.h"
#include "domain/services/detached_task.h"
#include "domain/services/hazelnut_calculator.h"
#include "domain/utils/fixed_decimals.h"
#include "domain/utils/money_input.h"
#include "domain/utils/number_formatting.h"
#include "infrastructure/hazelnut/hazelnut_receipt_service.h"
#include "platform/logging/log_categories.h"
#include "presentation/pages/hazelnut/hazelnut_formats.h"
#include "presentation/pages/hazelnut/hazelnut_messages.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/kit_form.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"
#include "presentation/widgets/permission_denied_dialog.h"
#include "providers/customers/customer_providers.h"
#include "providers/hazelnut/hazelnut_providers.h"

#include <QCheckBox>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace korvane {

namespace {

const QStringList kPriceCutSettlements { QStringLiteral("OFFSET_DEBT"), QStringLiteral("CASH_PAID"),
                                         QStringLiteral("ACCOUNT_CREDIT") };


} // namespace

std::optional<QString> PriceCutDialog::kgError(const QString &text, double remainingKg)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("Miktar giriniz.");
    const auto v = HazelnutFormats::parseTyped(text);
    if (!v || std::isnan(*v) || *v <= 0)
        return QStringLiteral("Geçerli kilo giriniz.");
    if (*v > remainingKg + 0.001)
        return QStringLiteral("Kalan emanetten (") + HazelnutFormats::kg(remainingKg)
                + QStringLiteral(" kg) fazla olamaz.");
    return std::nullopt;
}

std::optional<QString> PriceCutDialog::priceError(const QString &text)
{
    const MoneyInput::Reading price = MoneyInput::read(text);
    if (price.isBlank())
        return QStringLiteral("Fiyat giriniz.");
    if (!price.isAmount())
        return price.refusal;
    if (*price.kurus <= 0)
        return QStringLiteral("Geçerli fiyat giriniz.");
    return std::nullopt;
}

QString PriceCutDialog::initialSettlement(double balance)
{
    return balance < -0.01 ? QStringLiteral("OFFSET_DEBT") : QStringLiteral("ACCOUNT_CREDIT");
}

PriceCutDialog::PriceCutDialog(Container &container, CustomerEntity customer,
                               CustomerHazelnutEscrowEntity batch, QWidget *parent)
    : HazelnutFormDialog(QStringLiteral("Fiyat Kesimi (Emanet Bozdurma)"),
                         QStringLiteral("price_check"), AppColors::onSecondaryContainer, parent)
    , m_container(&container)
    , m_customer(std::move(customer))
    , m_batch(std::move(batch))
{
    setObjectName(QStringLiteral("priceCutDialog"));
    QVBoxLayout *summary = addSection();
    auto *row = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(KitText::label(QStringLiteral("Fiş No: ") + m_batch.receiptNo.value_or(QStringLiteral("-")),
                                   KitText::font(AppTextStyle::bodyMedium, QFont::Bold), AppColors::ink, this));
    left->addWidget(KitText::label(
            QStringLiteral("Depo: ")
                    + (m_batch.warehouseName && !m_batch.warehouseName->trimmed().isEmpty()
                               ? *m_batch.warehouseName
                               : QStringLiteral("Ana Depo")),
            AppTextStyle::bodySmall, this));
    row->addLayout(left, 1);
    auto *right = new QVBoxLayout;
    QLabel *remaining = KitText::label(QStringLiteral("Kalan Emanet: ") + HazelnutFormats::kgWithUnit(m_batch.remainingKg),
                                       KitText::font(AppTextStyle::bodyMedium, QFont::Bold),
                                       HazelnutFormats::successGreen, this);
    remaining->setAlignment(Qt::AlignRight);
    right->addWidget(remaining);
    QLabel *rendiment = KitText::label(QStringLiteral("Randıman: ") + fixedDecimals(m_batch.rendiment, 1)
                                               + QStringLiteral(" R"),
                                       AppTextStyle::bodySmall, this);
    rendiment->setAlignment(Qt::AlignRight);
    right->addWidget(rendiment);
    row->addLayout(right);
    summary->addLayout(row);
    summary->addSpacing(8);

    beginRow();
    addLineField(QStringLiteral("kg"), QStringLiteral("Kesilecek Kilo (Kg) *"), QString(), QStringLiteral("kg"))
            ->setText(QString::number(m_batch.remainingKg, 'f', 1));
    addLineField(QStringLiteral("price"),
                 QStringLiteral("50 Randıman Baz Fiyat (TL) *"),
                 QString(),
                 QStringLiteral("₺/kg"))
            ->setText(MoneyInput::entryText(130.0));
    endRow();

    auto *figures = new QWidget(this);
    figures->setObjectName(QStringLiteral("cutFigures"));
    figures->setAttribute(Qt::WA_StyledBackground);
    figures->setStyleSheet(QStringLiteral("#cutFigures { background: %1; border-radius: 10px; }")
                                   .arg(AppColors::secondaryContainer.name()));
    auto *fc = new QVBoxLayout(figures);
    fc->setContentsMargins(14, 10, 14, 10);
    auto *r1 = new QHBoxLayout;
    r1->addWidget(KitText::label(fixedDecimals(m_batch.rendiment, 1) + QStringLiteral(" R Efektif Birim Fiyat:"),
                                 AppTextStyle::bodyMedium, figures), 1);
    m_unitPrice = KitText::label(QString(), KitText::font(AppTextStyle::bodyMedium, QFont::Bold),
                                 AppColors::ink, figures);
    m_unitPrice->setObjectName(QStringLiteral("unitPrice"));
    r1->addWidget(m_unitPrice);
    fc->addLayout(r1);
    auto *line = new QFrame(figures);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::border.name()));
    fc->addWidget(line);
    auto *r2 = new QHBoxLayout;
    r2->addWidget(KitText::label(QStringLiteral("Toplam Kesim Tutarı:"), AppTextStyle::bodyMedium, figures), 1);
    m_total = KitText::label(QString(), KitText::font(AppTextStyle::titleLarge, QFont::Bold),
                             HazelnutFormats::successGreen, figures);
    m_total->setObjectName(QStringLiteral("cutTotal"));
    r2->addWidget(m_total);
    fc->addLayout(r2);
    addSection()->addWidget(figures);

    const bool owes = m_customer.balance < -0.01;
    addSettlementChoice(
            QStringLiteral("Ödeme / Mahsup Türü:"),
            { { kPriceCutSettlements[0], QStringLiteral("Müşterinin Eski Borcuna Mahsup Et (Borçtan Düş)"),
                owes ? QString(QStringLiteral("Mevcut Borç: ")
                               + NumberFormatting::toTurkishCurrency(std::fabs(m_customer.balance)))
                     : QStringLiteral("Müşterinin borcu bulunmuyor"),
                owes ? AppColors::error : AppColors::muted },
              { kPriceCutSettlements[1], QStringLiteral("Kasadan Nakit Olarak Hemen Öde"),
                QStringLiteral("Kasadan nakit çıkışı yapılır, cari bakiye değişmez"), AppColors::muted },
              { kPriceCutSettlements[2], QStringLiteral("Cari Hesabına Alacak Olarak Yaz"),
                QStringLiteral("Müşterinin bakiyesine alacak işlenir, sonraki alışverişlerinde kullanır"),
                AppColors::muted } });
    setSettlementType(initialSettlement(m_customer.balance));

    addLineField(QStringLiteral("note"), QStringLiteral("Fiyat Kesim Notu (Opsiyonel)"));
    QVBoxLayout *checks = addSection();
    m_print = new QCheckBox(HazelnutFormats::buttonText(QStringLiteral("Fiyat Kesim & Mahsup Makbuzu Yazdır")), this);
    m_print->setObjectName(QStringLiteral("printStatement"));
    m_print->setChecked(true);
    checks->addWidget(m_print);
    m_whatsapp = new QCheckBox(m_customer.phone.trimmed().isEmpty()
                                           ? QStringLiteral("WhatsApp ile Gönder (Telefon Kayıtlı Değil)")
                                           : QStringLiteral("WhatsApp ile Bordro Gönder (") + m_customer.phone
                                                     + QStringLiteral(")"),
                                   this);
    m_whatsapp->setObjectName(QStringLiteral("sendWhatsApp"));
    m_whatsapp->setEnabled(!m_customer.phone.trimmed().isEmpty());
    checks->addWidget(m_whatsapp);

    addButtons(QStringLiteral("Fiyat Kesimini Onayla"), QStringLiteral("check"), AppColors::primary);
    setOnConfirm([this] { runDetached(confirm(), QStringLiteral("confirmPriceCut")); });
    connect(lineField(QStringLiteral("kg")), &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(lineField(QStringLiteral("price")), &QLineEdit::textChanged, this, [this] { refresh(); });
    refresh();
}

QString PriceCutDialog::settlementType() const
{
    return settlement(2);
}

void PriceCutDialog::setSettlementType(const QString &type)
{
    setSettlement(type, 2);
}

void PriceCutDialog::refresh()
{
    const double kg = HazelnutFormats::finiteOr(lineField(QStringLiteral("kg"))->text(), 0.0);
    const double base = MoneyInput::liraOrZero(lineField(QStringLiteral("price"))->text());
    const double unit = HazelnutCalculator::calculateEffectiveUnitPrice(base, m_batch.rendiment);
    const double total = HazelnutCalculator::calculateTotalAmount(kg, unit);
    m_unitPrice->setText(fixedDecimals(unit, 2) + QStringLiteral(" ₺/kg"));
    m_total->setText(NumberFormatting::toTurkishCurrency(total));
}

QCoro::Task<> PriceCutDialog::confirm()
{
    if (m_committed || isSaving() || !m_container)
        co_return;
    const QString kgText = lineField(QStringLiteral("kg"))->text();
    const QString priceText = lineField(QStringLiteral("price"))->text();
    const auto kgErr = kgError(kgText, m_batch.remainingKg);
    const auto priceErr = priceError(priceText);
    setError(QStringLiteral("kg"), kgErr.value_or(QString()));
    setError(QStringLiteral("price"), priceErr.value_or(QString()));
    if (kgErr || priceErr) {
        KitForm::revealFirstInvalid(this);
        co_return;
    }
    QPointer<PriceCutDialog> self = this;
    QPointer<Container> box = m_container;
    const double kg = *HazelnutFormats::parseTyped(kgText);
    const double base = MoneyInput::read(priceText).lira();
    const QString note = trimmedText(QStringLiteral("note"));
    const bool print = m_print->isChecked();
    const bool sendText = m_whatsapp->isEnabled() && m_whatsapp->isChecked();
    QPointer<QObject> screen = m_screen;
    const CustomerHazelnutEscrowEntity batch = m_batch;
    CustomerEntity customer = m_customer;
    const auto controller = m_container->read(hazelnutControllerProvider);
    setSaving(true);
    HazelnutPriceCutEntity cut;
    try {
        cut = controller->cutEscrowPrice(customer.id, customer.name, batch.id, base, kg,
                                         settlementType(),
                                         note.isEmpty() ? std::nullopt : std::optional(note));
    } catch (...) {
        const QString error = HazelnutFormats::currentErrorText();
        setSaving(false);
        // Signed in as someone else since the dialog opened: the refusal, not an error.
        if (!PermissionDeniedDialog::openFor(HazelnutFormats::dialogHost(this),
                                             std::current_exception()))
            HazelnutFormats::notifyFailure(error);
        co_return;
    }
    // The cut is stored and paid: nothing below may store it again.
    m_committed = true;
    QStringList warnings;
    const double remainingAfter = std::max(0.0, batch.remainingKg - kg);
    try {
        // The statement and the text show the balance as it stands after the cut.
        if (box && (print || sendText)) {
            box->invalidate(customerDetailProvider(customer.id));
            const auto stored = box->read(customerDetailProvider(customer.id));
            if (stored->hasValue() && stored->value())
                customer = *stored->value();
        }
    } catch (...) {
        qCWarning(lcUi).noquote()
                << QStringLiteral("[PriceCutDialog] Müşteri ") + customer.id
                        + QStringLiteral(
                                " yenilenemedi, belgeler kesim öncesi bakiyeyi gösterecek: ")
                        + HazelnutFormats::currentErrorText();
    }
    if (print) {
        try {
            auto printing = controller->printPriceCut(customer, batch, cut, remainingAfter);
            co_await printing;
        } catch (...) {
            qWarning().noquote() << QStringLiteral("[PriceCutDialog] Yazıcı hatası: ")
                            + HazelnutFormats::currentErrorText();
        }
    }
    if (sendText && !customer.phone.trimmed().isEmpty() && screen && box) {
        const QString text = HazelnutReceiptService::formatPriceCutWhatsAppMessage(
                HazelnutMessages::businessName(*box), customer, batch, cut, remainingAfter);
        auto sending = HazelnutMessages::send(screen, *box, QStringLiteral("hazelnut_price_cut"), text,
                                              customer.phone.trimmed());
        co_await sending;
    }
    if (self)
        self->finish(true);
    HazelnutFormats::notifySuccess(HazelnutFormats::kg(kg) + QStringLiteral(" kg fındık için ")
                                   + NumberFormatting::toTurkishCurrency(cut.totalAmount)
                                   + QStringLiteral(" tutarında fiyat kesildi."));
}

QCoro::Task<> PriceCutDialog::showPriceCutDialog(QWidget *host, Container &container,
                                                 CustomerEntity customer,
                                                 CustomerHazelnutEscrowEntity batch)
{
    auto *dialog = new PriceCutDialog(container, std::move(customer), std::move(batch));
    dialog->setCallingScreen(host);
    auto shown = HazelnutFormDialog::openScrolling(host, dialog, 480);
    co_await shown;
}

} // namespace korvane
