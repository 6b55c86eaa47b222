#include "presentation/pages/hazelnut/bulk_price_cut_dialog.h"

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
#include "presentation/pages/hazelnut/price_cut_dialog.h"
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

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

const QStringList kBulkSettlements { QStringLiteral("OFFSET_DEBT"), QStringLiteral("CASH_PAID"),
                                     QStringLiteral("ACCOUNT_CREDIT") };


} // namespace

QList<CustomerHazelnutEscrowEntity> BulkPriceCutDialog::oldestFirst(QList<CustomerHazelnutEscrowEntity> batches)
{
    std::stable_sort(batches.begin(), batches.end(),
                     [](const auto &a, const auto &b) { return a.createdAt < b.createdAt; });
    return batches;
}

BulkPriceCutDialog::Preview BulkPriceCutDialog::preview(const QList<CustomerHazelnutEscrowEntity> &batches,
                                                        double kg, double basePrice, double givenAverage,
                                                        double balance)
{
    Preview p;
    double left = kg;
    double weighted = 0.0;
    for (const CustomerHazelnutEscrowEntity &b : batches) {
        if (left <= 0.0001)
            break;
        Row row;
        row.kg = std::min(b.remainingKg, left);
        row.rendiment = b.rendiment;
        row.unitPrice = HazelnutCalculator::calculateEffectiveUnitPrice(basePrice, b.rendiment);
        row.total = HazelnutCalculator::calculateTotalAmount(row.kg, row.unitPrice);
        row.receipt = b.receiptNo && !b.receiptNo->isEmpty() ? *b.receiptNo
                                                             : QStringLiteral("Parti-") + b.id.left(6);
        p.total += row.total;
        weighted += row.kg * b.rendiment;
        left -= row.kg;
        p.rows << row;
    }
    p.averageRendiment = kg > 0 ? weighted / kg : givenAverage;
    p.averagePrice = kg > 0 ? p.total / kg : basePrice;
    const double debt = balance < -0.01 ? std::fabs(balance) : 0.0;
    p.debtOffset = std::min(p.total, debt);
    p.cashPaid = std::max(0.0, p.total - p.debtOffset);
    return p;
}

QList<double> BulkPriceCutDialog::remainingAfterEach(const QList<HazelnutPriceCutEntity> &cuts,
                                                     double remainingAfterAll)
{
    QList<double> after(cuts.size());
    double left = remainingAfterAll;
    for (qsizetype i = cuts.size() - 1; i >= 0; --i) {
        after[i] = left;
        left += cuts[i].cutKg;
    }
    return after;
}

BulkPriceCutDialog::BulkPriceCutDialog(Container &container, CustomerEntity customer,
                                       QList<CustomerHazelnutEscrowEntity> batches, double averageRendiment,
                                       double totalRemainingKg, QPointer<QObject> screen, QWidget *parent)
    : HazelnutFormDialog(QStringLiteral("Toplu Fiyat Kesimi & Mahsup"), QStringLiteral("price_check"),
                         AppColors::onSecondaryContainer, parent)
    , m_container(&container)
    , m_customer(std::move(customer))
    , m_batches(oldestFirst(std::move(batches)))
    , m_average(averageRendiment)
    , m_totalKg(totalRemainingKg)
    , m_screen(std::move(screen))
{
    setObjectName(QStringLiteral("bulkPriceCutDialog"));
    QVBoxLayout *summary = addSection();
    auto *row = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(KitText::label(m_customer.name, KitText::font(AppTextStyle::bodyMedium, QFont::Bold),
                                   AppColors::ink, this));
    left->addWidget(KitText::label(QString::number(m_batches.size()) + QStringLiteral(" Aktif Emanet Partisi"),
                                   AppTextStyle::bodySmall, this));
    row->addLayout(left, 1);
    auto *right = new QVBoxLayout;
    QLabel *remaining = KitText::label(QStringLiteral("Kalan: ") + HazelnutFormats::kgWithUnit(m_totalKg),
                                       KitText::font(AppTextStyle::bodyMedium, QFont::Bold),
                                       HazelnutFormats::successGreen, this);
    remaining->setAlignment(Qt::AlignRight);
    right->addWidget(remaining);
    QLabel *average = KitText::label(QStringLiteral("Ort. Randıman: ") + HazelnutFormats::rendiment(m_average),
                                     AppTextStyle::bodySmall, this);
    average->setAlignment(Qt::AlignRight);
    right->addWidget(average);
    row->addLayout(right);
    summary->addLayout(row);
    const bool owes = m_customer.balance < -0.01;
    if (owes) {
        auto *debt = new QHBoxLayout;
        QLabel *label = KitText::label(QStringLiteral("Müşteri Cari Borcu:"), AppTextStyle::bodySmall, this);
        KitText::setColor(label, AppColors::error);
        debt->addWidget(label, 1);
        QLabel *value = KitText::label(NumberFormatting::toTurkishCurrency(std::fabs(m_customer.balance)),
                                       KitText::font(AppTextStyle::bodySmall, QFont::Bold), AppColors::error, this);
        value->setObjectName(QStringLiteral("customerDebt"));
        debt->addWidget(value);
        summary->addLayout(debt);
    }
    summary->addSpacing(8);

    beginRow();
    addLineField(QStringLiteral("kg"), QStringLiteral("Kesilecek Kilo (Kg) *"), QString(), QStringLiteral("kg"))
            ->setText(QString::number(m_totalKg, 'f', 1));
    addLineField(QStringLiteral("price"),
                 QStringLiteral("50 Baz Fiyat (TL) *"),
                 QString(),
                 QStringLiteral("₺/kg"))
            ->setText(MoneyInput::entryText(130.0));
    endRow();

    m_distribution = new QWidget(this);
    m_distribution->setObjectName(QStringLiteral("distribution"));
    auto *dist = new QVBoxLayout(m_distribution);
    dist->setContentsMargins(0, 4, 0, 4);
    dist->setSpacing(4);
    dist->addWidget(KitText::label(QStringLiteral("Parti Dağılımı (FIFO - Eskiden Yeniye):"),
                                   KitText::font(AppTextStyle::labelMedium, QFont::DemiBold), AppColors::muted,
                                   m_distribution));
    m_distributionLines = new QLabel(m_distribution);
    m_distributionLines->setObjectName(QStringLiteral("distributionLines"));
    m_distributionLines->setTextFormat(Qt::RichText);
    dist->addWidget(m_distributionLines);
    addSection()->addWidget(m_distribution);

    auto *figures = new QWidget(this);
    figures->setObjectName(QStringLiteral("bulkFigures"));
    figures->setAttribute(Qt::WA_StyledBackground);
    figures->setStyleSheet(QStringLiteral("#bulkFigures { background: %1; border-radius: 10px; }")
                                   .arg(AppColors::secondaryContainer.name()));
    auto *fc = new QVBoxLayout(figures);
    fc->setContentsMargins(14, 10, 14, 10);
    auto *r1 = new QHBoxLayout;
    m_averageLabel = KitText::label(QString(), AppTextStyle::bodyMedium, figures);
    m_averageLabel->setObjectName(QStringLiteral("averageLabel"));
    r1->addWidget(m_averageLabel, 1);
    m_averagePrice = KitText::label(QString(), KitText::font(AppTextStyle::bodyMedium, QFont::Bold), AppColors::ink,
                                    figures);
    m_averagePrice->setObjectName(QStringLiteral("averagePrice"));
    r1->addWidget(m_averagePrice);
    fc->addLayout(r1);
    auto *line = new QFrame(figures);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::border.name()));
    fc->addWidget(line);
    auto *r2 = new QHBoxLayout;
    r2->addWidget(KitText::label(QStringLiteral("Toplam Kesim Tutarı:"), AppTextStyle::bodyMedium, figures), 1);
    m_total = KitText::label(QString(), KitText::font(AppTextStyle::titleLarge, QFont::Bold),
                             HazelnutFormats::successGreen, figures);
    m_total->setObjectName(QStringLiteral("bulkTotal"));
    r2->addWidget(m_total);
    fc->addLayout(r2);
    addSection()->addWidget(figures);

    const QList<QLabel *> subtitles = addSettlementChoice(
            QStringLiteral("Mahsup & Ödeme Şekli:"),
            { { kBulkSettlements[0], QStringLiteral("Cari Borcu Kapat & Kalanı Nakit Ver (Önerilen)"), QString(), {} },
              { kBulkSettlements[1], QStringLiteral("Tamamını Kasadan Nakit Öde"),
                QStringLiteral("Cari hesaba dokunulmaz; tutarın tamamı kasadan elden verilir."), {} },
              { kBulkSettlements[2], QStringLiteral("Tamamını Cari Hesaba Alacak Yaz"),
                QStringLiteral("Kasadan para çıkmaz; tutarın tamamı müşterinin bakiyesine alacak işlenir."),
                {} } });
    m_offsetSubtitle = subtitles.first();
    setSettlementType(kBulkSettlements[0]);

    addLineField(QStringLiteral("note"), QStringLiteral("İşlem Notu (İsteğe Bağlı)"));
    QVBoxLayout *checks = addSection();
    m_print = new QCheckBox(QStringLiteral("Fiyat Kesim Bordrosu Yazdır"), this);
    m_print->setObjectName(QStringLiteral("printStatement"));
    m_print->setChecked(true);
    checks->addWidget(m_print);
    m_whatsapp = new QCheckBox(QStringLiteral("WhatsApp ile Bilgilendirme Gönder"), this);
    m_whatsapp->setObjectName(QStringLiteral("sendWhatsApp"));
    const bool phone = !m_customer.phone.trimmed().isEmpty();
    m_whatsapp->setChecked(phone);
    m_whatsapp->setVisible(phone);
    checks->addWidget(m_whatsapp);

    addButtons(QStringLiteral("Fiyat Kes ve İşlemi Tamamla"), QStringLiteral("check"), AppColors::primary);
    setOnConfirm([this] { runDetached(confirm(), QStringLiteral("confirmBulkPriceCut")); });
    connect(lineField(QStringLiteral("kg")), &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(lineField(QStringLiteral("price")), &QLineEdit::textChanged, this, [this] { refresh(); });
    refresh();
}

QString BulkPriceCutDialog::settlementType() const
{
    return settlement(0);
}

void BulkPriceCutDialog::setSettlementType(const QString &type)
{
    setSettlement(type, 0);
}

void BulkPriceCutDialog::refresh()
{
    const double kg = HazelnutFormats::finiteOr(lineField(QStringLiteral("kg"))->text(), 0.0);
    const double base = MoneyInput::liraOrZero(lineField(QStringLiteral("price"))->text());
    const Preview p = preview(m_batches, kg, base, m_average, m_customer.balance);
    m_distribution->setVisible(p.rows.size() > 1);
    QString lines = QStringLiteral("<table width='100%' cellspacing='0' cellpadding='1'>");
    for (const Row &r : p.rows)
        lines += QStringLiteral("<tr><td>• %1 (%2 kg, %3 R)</td><td align='right'>%4</td></tr>")
                         .arg(r.receipt.toHtmlEscaped(), fixedDecimals(r.kg, 1), HazelnutFormats::plainDecimal(r.rendiment),
                              NumberFormatting::toTurkishCurrency(r.total));
    m_distributionLines->setText(lines + QStringLiteral("</table>"));
    m_averageLabel->setText(fixedDecimals(p.averageRendiment, 1) + QStringLiteral(" R Ortalama Fiyat:"));
    m_averagePrice->setText(fixedDecimals(p.averagePrice, 2) + QStringLiteral(" ₺/kg"));
    m_total->setText(NumberFormatting::toTurkishCurrency(p.total));
    if (m_customer.balance < -0.01) {
        m_offsetSubtitle->setText(QStringLiteral("Borç Mahsubu: ") + NumberFormatting::toTurkishCurrency(p.debtOffset)
                                  + QStringLiteral(" | Kasadan Çıkan Nakit: ")
                                  + NumberFormatting::toTurkishCurrency(p.cashPaid));
        KitText::setColor(m_offsetSubtitle, HazelnutFormats::successGreen);
    } else {
        m_offsetSubtitle->setText(QStringLiteral("Borç bulunmuyor; tutarın tamamı kasadan nakit ödenir."));
        KitText::setColor(m_offsetSubtitle, AppColors::muted);
    }
}

QCoro::Task<> BulkPriceCutDialog::confirm()
{
    if (m_committed || isSaving() || !m_container)
        co_return;
    const QString kgText = lineField(QStringLiteral("kg"))->text();
    const QString priceText = lineField(QStringLiteral("price"))->text();
    const auto kgErr = PriceCutDialog::kgError(kgText, m_totalKg);
    const auto priceErr = PriceCutDialog::priceError(priceText);
    setError(QStringLiteral("kg"), kgErr.value_or(QString()));
    setError(QStringLiteral("price"), priceErr.value_or(QString()));
    if (kgErr || priceErr) {
        KitForm::revealFirstInvalid(this);
        co_return;
    }
    QPointer<BulkPriceCutDialog> self = this;
    QPointer<Container> box = m_container;
    QPointer<QObject> screen = m_screen;
    const double kg = *HazelnutFormats::parseTyped(kgText);
    const double base = MoneyInput::read(priceText).lira();
    const QString note = trimmedText(QStringLiteral("note"));
    const bool print = m_print->isChecked();
    const bool whatsapp = !m_whatsapp->isHidden() && m_whatsapp->isChecked();
    const QList<CustomerHazelnutEscrowEntity> batches = m_batches;
    CustomerEntity customer = m_customer;
    const auto controller = m_container->read(hazelnutControllerProvider);
    setSaving(true);
    BulkPriceCutResult result;
    try {
        result = controller->cutBulkEscrowPrice(customer.id, customer.name, base, kg, settlementType(),
                                                note.isEmpty() ? std::nullopt : std::optional(note));
    } catch (...) {
        const QString error = HazelnutFormats::currentErrorText();
        if (self) {
            self->setSaving(false);
            // Signed in as someone else since the dialog opened: the refusal, not an error.
            if (!PermissionDeniedDialog::openFor(HazelnutFormats::dialogHost(self),
                                                 std::current_exception()))
                HazelnutFormats::notifyFailure(error);
        }
        co_return;
    }
    // The cuts are stored and paid: nothing below may store them again.
    m_committed = true;
    if (!self || !self->isVisible())
        co_return;
    self->finish(true);
    HazelnutFormats::notifySuccess(HazelnutFormats::kg(kg) + QStringLiteral(" kg fındık başarıyla kesildi. Toplam Tutar: ")
                                   + NumberFormatting::toTurkishCurrency(result.totalAmount));
    if (!box)
        co_return;
    // The papers show the balance as it stands after the cut.
    try {
        box->invalidate(customerDetailProvider(customer.id));
        const auto stored = box->read(customerDetailProvider(customer.id));
        if (stored->hasValue() && stored->value())
            customer = *stored->value();
    } catch (...) {
        qCWarning(lcUi).noquote()
                << QStringLiteral("[BulkPriceCutDialog] Müşteri ") + customer.id
                        + QStringLiteral(
                                " yenilenemedi, belgeler kesim öncesi bakiyeyi gösterecek: ")
                        + HazelnutFormats::currentErrorText();
    }
    // One statement and one text per cut, oldest batch first, so that what the farmer reads adds
    // up to the money paid.
    const QList<double> after = remainingAfterEach(result.cuts, result.remainingKg);
    const auto batchOf = [&batches](const HazelnutPriceCutEntity &cut) {
        for (const CustomerHazelnutEscrowEntity &b : batches)
            if (b.id == cut.escrowId)
                return b;
        return batches.isEmpty() ? CustomerHazelnutEscrowEntity() : batches.first();
    };
    if (print && !batches.isEmpty()) {
        for (qsizetype i = 0; i < result.cuts.size(); ++i) {
            try {
                auto printing = controller->printPriceCut(customer, batchOf(result.cuts[i]), result.cuts[i], after[i]);
                co_await printing;
            } catch (...) {
                qWarning().noquote() << QStringLiteral("[BulkPriceCutDialog] Yazdırma hatası: ")
                                + HazelnutFormats::currentErrorText();
            }
        }
    }
    if (whatsapp && !customer.phone.trimmed().isEmpty() && !batches.isEmpty()) {
        for (qsizetype i = 0; i < result.cuts.size() && screen && box; ++i) {
            try {
                const QString text = HazelnutReceiptService::formatPriceCutWhatsAppMessage(
                        HazelnutMessages::businessName(*box), customer, batchOf(result.cuts[i]), result.cuts[i],
                        after[i]);
                auto sending = HazelnutMessages::send(screen, *box, QStringLiteral("hazelnut_price_cut"), text,
                                                      customer.phone.trimmed());
                co_await sending;
            } catch (...) {
                qWarning().noquote() << QStringLiteral("[BulkPriceCutDialog] WhatsApp gönderim hatası: ")
                                + HazelnutFormats::currentErrorText();
            }
        }
    }
}

QCoro::Task<> BulkPriceCutDialog::showBulkPriceCutDialog(QWidget *host, Container &container, CustomerEntity customer,
                                                         QList<CustomerHazelnutEscrowEntity> batches,
                                                         double averageRendiment, double totalRemainingKg)
{
    auto *dialog = new BulkPriceCutDialog(container, std::move(customer), std::move(batches), averageRendiment,
                                          totalRemainingKg, host);
    auto shown = HazelnutFormDialog::openScrolling(host, dialog, 520);
    co_await shown;
}

} // namespace korvane
