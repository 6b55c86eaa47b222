/*
 * Cuts the price of a quantity spread over several of a customer's escrow batches and shows the
 * outcome while the user types. Edits of quantity or price lead to refresh(), which fills the
 * labels from preview(). Those figures are for display only: confirm() hands the typed values to
 * the controller and works on with the cuts it returns. The constructor sorts the batches oldest
 * first, and preview() consumes them in that order. After storing, confirm() closes the form and
 * prints or sends one paper per cut from local copies. A negative balance means that the customer
 * owes money.
 */
#include "presentation/pages/hazelnut/bulk_price_cut_dialog.h"

#include "config/theme/app_colors.h"
#include "domain/services/detached_task.h"
#include "domain/services/hazelnut_calculator.h"
#include "domain/utils/fixed_decimals.h"
#include "domain/utils/money_input.h"
#include "domain/utils/number_formatting.h"
#include "presentation/pages/hazelnut/hazelnut_formats.h"
#include "presentation/pages/hazelnut/price_cut_form.h"
#include "presentation/widgets/kit_text.h"
#include "providers/hazelnut/hazelnut_providers.h"

#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvane {

// The sort is stable, so batches with the same creation time keep the order they came in. The list
// is taken by value, which leaves the caller's order alone.
QList<CustomerHazelnutEscrowEntity> BulkPriceCutDialog::oldestFirst(QList<CustomerHazelnutEscrowEntity> batches)
{
    std::stable_sort(batches.begin(), batches.end(),
                     [](const auto &a, const auto &b) { return a.createdAt < b.createdAt; });
    return batches;
}

// Takes the quantity from the batches in list order, emptying each before touching the next. With
// 60 kg and 100 kg in stock, a request for 100 kg gives rows of 60 and 40. It uses its arguments
// alone and changes no batch, so it can run on every edit.
BulkPriceCutDialog::Preview BulkPriceCutDialog::preview(const QList<CustomerHazelnutEscrowEntity> &batches,
                                                        double kg, double basePrice, double givenAverage,
                                                        double balance)
{
    Preview p;
    double left = kg;
    double weighted = 0.0;
    for (const CustomerHazelnutEscrowEntity &b : batches) {
        // Repeated subtraction of doubles can leave a tiny remainder; without this tolerance it
        // would open a row of practically no weight on the next batch. A request of 0 stops here
        // at once and yields no rows.
        if (left <= 0.0001)
            break;
        Row row;
        row.kg = std::min(b.remainingKg, left);
        row.rendiment = b.rendiment;
        // The base price is converted with each batch's own rendiment, so rows of one cut can
        // carry different unit prices.
        row.unitPrice = HazelnutCalculator::calculateEffectiveUnitPrice(basePrice, b.rendiment);
        row.total = HazelnutCalculator::calculateTotalAmount(row.kg, row.unitPrice);
        // A batch with a missing or empty receipt number is labelled with the first six characters
        // of its id.
        row.receipt = b.receiptNo && !b.receiptNo->isEmpty() ? *b.receiptNo
                                                             : QStringLiteral("Parti-") + b.id.left(6);
        p.total += row.total;
        weighted += row.kg * b.rendiment;
        left -= row.kg;
        p.rows << row;
    }
    // Weighted by kilograms: 60 kg at 50 and 40 kg at 48 give (3000 + 1920) / 100 = 49.2, not the
    // plain mean of 49. Dividing by the requested kg assumes that the batches cover it. With no
    // quantity the given average and the base price stand in, which avoids a division by zero.
    p.averageRendiment = kg > 0 ? weighted / kg : givenAverage;
    p.averagePrice = kg > 0 ? p.total / kg : basePrice;
    // A debt of up to 0.01 counts as none. The offset is capped by the total: for a total of 1000,
    // a balance of -300 gives 300 offset and 700 cash, and a balance of -1500 gives 1000 offset
    // and no cash. This split describes the first settlement choice, whichever one is selected.
    const double debt = balance < -0.01 ? std::fabs(balance) : 0.0;
    p.debtOffset = std::min(p.total, debt);
    p.cashPaid = std::max(0.0, p.total - p.debtOffset);
    return p;
}

// Works out how much stock was left after each cut, in the order of the cuts. Only the final
// remainder is known, so it walks backwards and adds each cut back: cuts of 100, 50 and 30 kg with
// 20 kg left at the end give 100, 50 and 20.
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

// The average rendiment and the total kilograms are taken as given and not recomputed, so the
// caller must pass figures that match the batches.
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
    PriceCutForm::addSummary(
            *this,
            summary,
            m_customer.name,
            QString::number(m_batches.size()) + QStringLiteral(" Aktif Emanet Partisi"),
            QStringLiteral("Kalan: ") + HazelnutFormats::kgWithUnit(m_totalKg),
            QStringLiteral("Ort. Randıman: ") + HazelnutFormats::rendiment(m_average));
    // The same limit decides in preview() whether there is a debt and in refresh() which subtitle
    // is shown; the three must stay equal or the form contradicts itself.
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

    PriceCutForm::addQuantityAndPrice(*this, m_totalKg, QStringLiteral("50 Baz Fiyat (TL) *"));

    // Heading and rows share one widget so that refresh() can show or hide them together.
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
    // Needed because refresh() writes the rows as an HTML table.
    m_distributionLines->setTextFormat(Qt::RichText);
    dist->addWidget(m_distributionLines);
    addSection()->addWidget(m_distribution);

    const PriceCutForm::Figures figures = PriceCutForm::addFigures(*this,
                                                                   QStringLiteral("bulkFigures"),
                                                                   QString(),
                                                                   QStringLiteral("averageLabel"),
                                                                   QStringLiteral("averagePrice"),
                                                                   QStringLiteral("bulkTotal"));
    m_averageLabel = figures.caption;
    m_averagePrice = figures.price;
    m_total = figures.total;

    const QList<QLabel *> subtitles = addSettlementChoice(
            QStringLiteral("Mahsup & Ödeme Şekli:"),
            { { PriceCutForm::settlements[0],
                QStringLiteral("Cari Borcu Kapat & Kalanı Nakit Ver (Önerilen)"),
                QString(),
                {} },
              { PriceCutForm::settlements[1],
                QStringLiteral("Tamamını Kasadan Nakit Öde"),
                QStringLiteral("Cari hesaba dokunulmaz; tutarın tamamı kasadan elden verilir."),
                {} },
              { PriceCutForm::settlements[2],
                QStringLiteral("Tamamını Cari Hesaba Alacak Yaz"),
                QStringLiteral("Kasadan para çıkmaz; tutarın tamamı müşterinin bakiyesine alacak "
                               "işlenir."),
                {} } });
    // This choice was given an empty subtitle above because its text depends on the current offset
    // and cash; refresh() writes it through this pointer.
    m_offsetSubtitle = subtitles.first();
    setSettlementType(PriceCutForm::settlements[0]);

    addLineField(QStringLiteral("note"), QStringLiteral("İşlem Notu (İsteğe Bağlı)"));
    const PriceCutForm::PaperOptions papers
            = PriceCutForm::addPaperOptions(*this,
                                            QStringLiteral("Fiyat Kesim Bordrosu Yazdır"),
                                            QStringLiteral("WhatsApp ile Bilgilendirme Gönder"));
    m_print = papers.print;
    m_whatsapp = papers.whatsapp;
    // Without a phone number the box is both unticked and hidden; with one it starts ticked, so
    // the message is sent unless the user opts out.
    const bool phone = !m_customer.phone.trimmed().isEmpty();
    m_whatsapp->setChecked(phone);
    m_whatsapp->setVisible(phone);

    addButtons(QStringLiteral("Fiyat Kes ve İşlemi Tamamla"), QStringLiteral("check"), AppColors::primary);
    setOnConfirm([this] { runDetached(confirm(), QStringLiteral("confirmBulkPriceCut")); });
    // Hooked up last, because refresh() writes to labels and widgets whose pointers are set only
    // by the steps above.
    PriceCutForm::followQuantityAndPrice(*this, [this] { refresh(); });
}

QString BulkPriceCutDialog::settlementType() const
{
    return settlement(0);
}

void BulkPriceCutDialog::setSettlementType(const QString &type)
{
    setSettlement(type, 0);
}

// Recomputes the live figures from the typed text. A quantity or price that cannot be read counts
// as 0 instead of raising an error, since half-typed input is normal here; the strict check is
// left to confirm().
void BulkPriceCutDialog::refresh()
{
    const double kg = HazelnutFormats::finiteOr(lineField(QStringLiteral("kg"))->text(), 0.0);
    const double base = MoneyInput::liraOrZero(lineField(QStringLiteral("price"))->text());
    const Preview p = preview(m_batches, kg, base, m_average, m_customer.balance);
    // With a single batch the breakdown would only repeat the total, so it appears from two rows
    // on.
    m_distribution->setVisible(p.rows.size() > 1);
    QString lines = QStringLiteral("<table width='100%' cellspacing='0' cellpadding='1'>");
    // The receipt text is escaped because the label renders HTML. All four values go into one
    // arg() call, so a percent sign with a digit inside a receipt number is not taken for another
    // placeholder.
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

// Nothing suspends before the form is closed; the awaits come only while the papers are produced.
// From finish() on the dialog may be destroyed, so the rest must use locals and no members.
QCoro::Task<> BulkPriceCutDialog::confirm()
{
    // A cut that is being saved or already stored blocks another run, which would cut and pay a
    // second time.
    if (m_committed || isSaving() || !m_container)
        co_return;
    // The unconditional dereference of the quantity and the lira() call below rely on this check
    // having accepted both texts.
    if (!PriceCutForm::checkQuantityAndPrice(*this, m_totalKg))
        co_return;
    const QString kgText = lineField(QStringLiteral("kg"))->text();
    const QString priceText = lineField(QStringLiteral("price"))->text();
    QPointer<BulkPriceCutDialog> self = this;
    QPointer<Container> box = m_container;
    QPointer<QObject> screen = m_screen;
    const double kg = *HazelnutFormats::parseTyped(kgText);
    const double base = MoneyInput::read(priceText).lira();
    const QString note = trimmedText(QStringLiteral("note"));
    const bool print = m_print->isChecked();
    // isHidden() reports the box's own hidden state, set when there is no phone, whereas
    // isVisible() would also depend on its parents being shown.
    const bool whatsapp = !m_whatsapp->isHidden() && m_whatsapp->isChecked();
    // Copied because the papers are produced after the form has closed, when m_batches may no
    // longer exist.
    const QList<CustomerHazelnutEscrowEntity> batches = m_batches;
    CustomerEntity customer = m_customer;
    const auto controller = m_container->read(hazelnutControllerProvider);
    setSaving(true);
    BulkPriceCutResult result;
    try {
        result = controller->cutBulkEscrowPrice(customer.id, customer.name, base, kg, settlementType(),
                                                note.isEmpty() ? std::nullopt : std::optional(note));
    } catch (...) {
        PriceCutForm::refuse(*this);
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
    customer = PriceCutForm::reread(*box, customer, QStringLiteral("BulkPriceCutDialog"));
    // One statement and one text per cut, oldest batch first, so that what the farmer reads adds
    // up to the money paid.
    const QList<double> after = remainingAfterEach(result.cuts, result.remainingKg);
    // Finds the batch a cut was taken from by its escrow id, and falls back to the oldest batch
    // when no id matches. It returns a copy, so the result does not depend on the list.
    const auto batchOf = [&batches](const HazelnutPriceCutEntity &cut) {
        for (const CustomerHazelnutEscrowEntity &b : batches)
            if (b.id == cut.escrowId)
                return b;
        return batches.isEmpty() ? CustomerHazelnutEscrowEntity() : batches.first();
    };
    if (print && !batches.isEmpty()) {
        // The cuts and the remainders share one index, so each statement shows the stock left
        // directly after its own cut and not the final figure.
        for (qsizetype i = 0; i < result.cuts.size(); ++i) {
            auto printing
                    = PriceCutForm::print(controller,
                                          customer,
                                          batchOf(result.cuts[i]),
                                          result.cuts[i],
                                          after[i],
                                          QStringLiteral("[BulkPriceCutDialog] Yazdırma hatası: "));
            co_await printing;
        }
    }
    // The phone is tested again because the customer was replaced by the reread one, whose number
    // may differ from the one the form opened with.
    if (whatsapp && !customer.phone.trimmed().isEmpty() && !batches.isEmpty()) {
        // The screen and the container are tested before each message, since either may disappear
        // while the previous one is awaited; the remaining messages are then dropped.
        for (qsizetype i = 0; i < result.cuts.size() && screen && box; ++i) {
            // Unlike the single cut's one text, a failed one must not keep the farmer from the
            // rest.
            try {
                auto sending = PriceCutForm::sendText(
                        screen, *box, customer, batchOf(result.cuts[i]), result.cuts[i], after[i]);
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
    // The host is passed as the screen and not as the parent. The dialog keeps it as a QPointer,
    // so confirm() stops sending once the host is destroyed.
    auto *dialog = new BulkPriceCutDialog(container, std::move(customer), std::move(batches), averageRendiment,
                                          totalRemainingKg, host);
    auto shown = HazelnutFormDialog::openScrolling(host, dialog, 520);
    co_await shown;
}

} // namespace korvane
