/*
 * Prices one escrow batch and settles it. The constructor lays out the form from the batch and the
 * customer, refresh() keeps the live figures in step with the two inputs, and confirm() validates,
 * stores and then hands out the papers. The cut is stored in one synchronous call; printing and
 * texting follow as awaited steps during which the dialog may go away, so they run on copies and
 * guarded pointers. PriceCutForm supplies the rows and steps, and calls back into kgError() and
 * priceError() for the field checks.
 */
#include "presentation/pages/hazelnut/price_cut_dialog.h"

#include "config/theme/app_colors.h"
#include "domain/services/detached_task.h"
#include "domain/services/hazelnut_calculator.h"
#include "domain/utils/fixed_decimals.h"
#include "domain/utils/money_input.h"
#include "domain/utils/number_formatting.h"
#include "presentation/pages/hazelnut/hazelnut_formats.h"
#include "presentation/pages/hazelnut/price_cut_form.h"
#include "providers/hazelnut/hazelnut_providers.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>

namespace korvane {

// Returns the message to show under the field, or nullopt for a weight that may be cut. The order
// matters: an empty field gets its own wording before parsing, and the upper bound is compared
// only once the value is known to be a positive number.
std::optional<QString> PriceCutDialog::kgError(const QString &text, double remainingKg)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("Miktar giriniz.");
    const auto v = HazelnutFormats::parseTyped(text);
    // NaN is tested by name because every comparison with it is false: without the test it would
    // pass both `<= 0` and the upper bound below.
    if (!v || std::isnan(*v) || *v <= 0)
        return QStringLiteral("Geçerli kilo giriniz.");
    // The small allowance absorbs rounding in the stored weight. With 100 kg left, 100.0005 passes
    // and 100.01 is refused; confirm() clamps the tiny negative remainder this can leave.
    if (*v > remainingKg + 0.001)
        return QStringLiteral("Kalan emanetten (") + HazelnutFormats::kg(remainingKg)
                + QStringLiteral(" kg) fazla olamaz.");
    return std::nullopt;
}

// Tells a blank field from an unreadable one: the reader's own refusal text is passed on as it is.
// The sign is tested on whole kuruş, so an amount that reads as 0 kuruş is refused as well.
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

// A negative balance is a debt. At -250 the debt option is preselected; at -0.005, a mere rounding
// leftover, the customer counts as owing nothing.
QString PriceCutDialog::initialSettlement(double balance)
{
    return balance < -0.01 ? QStringLiteral("OFFSET_DEBT") : QStringLiteral("ACCOUNT_CREDIT");
}

// Builds the rows from top to bottom, each helper appending to the form. The label and check box
// pointers must be set before followQuantityAndPrice() at the end, since that runs refresh() at
// once and refresh() writes to them.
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
    PriceCutForm::addSummary(
            *this,
            summary,
            QStringLiteral("Fiş No: ") + m_batch.receiptNo.value_or(QStringLiteral("-")),
            QStringLiteral("Depo: ")
                    + (m_batch.warehouseName && !m_batch.warehouseName->trimmed().isEmpty()
                               ? *m_batch.warehouseName
                               : QStringLiteral("Ana Depo")),
            QStringLiteral("Kalan Emanet: ") + HazelnutFormats::kgWithUnit(m_batch.remainingKg),
            QStringLiteral("Randıman: ") + fixedDecimals(m_batch.rendiment, 1)
                    + QStringLiteral(" R"));
    summary->addSpacing(8);

    PriceCutForm::addQuantityAndPrice(
            *this, m_batch.remainingKg, QStringLiteral("50 Randıman Baz Fiyat (TL) *"));

    const PriceCutForm::Figures figures = PriceCutForm::addFigures(
            *this,
            QStringLiteral("cutFigures"),
            fixedDecimals(m_batch.rendiment, 1) + QStringLiteral(" R Efektif Birim Fiyat:"),
            QString(),
            QStringLiteral("unitPrice"),
            QStringLiteral("cutTotal"));
    m_unitPrice = figures.price;
    m_total = figures.total;

    // The same limit as in initialSettlement(), so the caption under the debt option agrees with
    // the option preselected below.
    const bool owes = m_customer.balance < -0.01;
    // The options follow the order of PriceCutForm::settlements. The fallback index 2 in
    // settlementType() and setSettlementType() relies on that order too, so reordering the list
    // changes what they fall back to.
    addSettlementChoice(
            QStringLiteral("Ödeme / Mahsup Türü:"),
            { { PriceCutForm::settlements[0],
                QStringLiteral("Müşterinin Eski Borcuna Mahsup Et (Borçtan Düş)"),
                owes ? QString(QStringLiteral("Mevcut Borç: ")
                               + NumberFormatting::toTurkishCurrency(std::fabs(m_customer.balance)))
                     : QStringLiteral("Müşterinin borcu bulunmuyor"),
                owes ? AppColors::error : AppColors::muted },
              { PriceCutForm::settlements[1],
                QStringLiteral("Kasadan Nakit Olarak Hemen Öde"),
                QStringLiteral("Kasadan nakit çıkışı yapılır, cari bakiye değişmez"),
                AppColors::muted },
              { PriceCutForm::settlements[2],
                QStringLiteral("Cari Hesabına Alacak Olarak Yaz"),
                QStringLiteral(
                        "Müşterinin bakiyesine alacak işlenir, sonraki alışverişlerinde kullanır"),
                AppColors::muted } });
    setSettlementType(initialSettlement(m_customer.balance));

    addLineField(QStringLiteral("note"), QStringLiteral("Fiyat Kesim Notu (Opsiyonel)"));
    const PriceCutForm::PaperOptions papers = PriceCutForm::addPaperOptions(
            *this,
            HazelnutFormats::buttonText(QStringLiteral("Fiyat Kesim & Mahsup Makbuzu Yazdır")),
            m_customer.phone.trimmed().isEmpty()
                    ? QStringLiteral("WhatsApp ile Gönder (Telefon Kayıtlı Değil)")
                    : QStringLiteral("WhatsApp ile Bordro Gönder (") + m_customer.phone
                            + QStringLiteral(")"));
    m_print = papers.print;
    m_whatsapp = papers.whatsapp;
    // Unlike the bulk cut's, this box names the phone, so without one it stays in view, greyed.
    m_whatsapp->setEnabled(!m_customer.phone.trimmed().isEmpty());

    addButtons(QStringLiteral("Fiyat Kesimini Onayla"), QStringLiteral("check"), AppColors::primary);
    // The button cannot await, so the coroutine runs detached, under a name of its own.
    setOnConfirm([this] { runDetached(confirm(), QStringLiteral("confirmPriceCut")); });
    PriceCutForm::followQuantityAndPrice(*this, [this] { refresh(); });
}

QString PriceCutDialog::settlementType() const
{
    // Unlike the bulk cut, which falls back to settling the debt, one batch falls back to credit.
    return settlement(2);
}

void PriceCutDialog::setSettlementType(const QString &type)
{
    // Index 2 is ACCOUNT_CREDIT in PriceCutForm::settlements and has to stay the same as in
    // settlementType().
    setSettlement(type, 2);
}

// Runs on each edit, so half-typed input must not raise an error: a weight or price that cannot be
// read counts as 0 and the figures drop accordingly. Messages are left to confirm().
void PriceCutDialog::refresh()
{
    const double kg = HazelnutFormats::finiteOr(lineField(QStringLiteral("kg"))->text(), 0.0);
    const double base = MoneyInput::liraOrZero(lineField(QStringLiteral("price"))->text());
    const double unit = HazelnutCalculator::calculateEffectiveUnitPrice(base, m_batch.rendiment);
    // The total is worked out from the unrounded unit price. A unit of 127.456 is shown with two
    // decimals, yet 127.456 itself goes into the total, so multiplying the shown figures by hand
    // may give a slightly different sum.
    const double total = HazelnutCalculator::calculateTotalAmount(kg, unit);
    m_unitPrice->setText(fixedDecimals(unit, 2) + QStringLiteral(" ₺/kg"));
    m_total->setText(NumberFormatting::toTurkishCurrency(total));
}

QCoro::Task<> PriceCutDialog::confirm()
{
    // Stops a second click while a cut is being saved, and any click after one was stored, when
    // the papers may still be under way.
    if (m_committed || isSaving() || !m_container)
        co_return;
    if (!PriceCutForm::checkQuantityAndPrice(*this, m_batch.remainingKg))
        co_return;
    const QString kgText = lineField(QStringLiteral("kg"))->text();
    const QString priceText = lineField(QStringLiteral("price"))->text();
    // From here on everything needed after an await is copied out of the dialog: the awaits return
    // to the event loop, and the dialog, the container or the calling screen may be gone when they
    // resume.
    QPointer<PriceCutDialog> self = this;
    QPointer<Container> box = m_container;
    // Dereferenced without a test because checkQuantityAndPrice() has just accepted the same text.
    const double kg = *HazelnutFormats::parseTyped(kgText);
    const double base = MoneyInput::read(priceText).lira();
    const QString note = trimmedText(QStringLiteral("note"));
    const bool print = m_print->isChecked();
    // A greyed box does not count, even if it is ticked.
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
        // Must stay inside the handler, as refuse() looks at the exception being handled.
        // m_committed is still false here, so the user can correct the form and confirm again.
        PriceCutForm::refuse(*this);
        co_return;
    }
    // The cut is stored and paid: nothing below may store it again.
    m_committed = true;
    QStringList warnings;
    // Cutting 250.0005 kg from 250 kg passes the check and would leave -0.0005; the papers show 0
    // instead.
    const double remainingAfter = std::max(0.0, batch.remainingKg - kg);
    // The statement and the text show the balance as it stands after the cut.
    if (box && (print || sendText))
        customer = PriceCutForm::reread(*box, customer, QStringLiteral("PriceCutDialog"));
    if (print) {
        auto printing = PriceCutForm::print(controller,
                                            customer,
                                            batch,
                                            cut,
                                            remainingAfter,
                                            QStringLiteral("[PriceCutDialog] Yazıcı hatası: "));
        co_await printing;
    }
    // The phone is tested again because the customer may have been read anew since the box was
    // ticked. The screen and the container are tested again because printing may have taken a
    // while.
    if (sendText && !customer.phone.trimmed().isEmpty() && screen && box) {
        auto sending = PriceCutForm::sendText(screen, *box, customer, batch, cut, remainingAfter);
        co_await sending;
    }
    if (self)
        self->finish(true);
    // Uses only locals, so the success notice appears even when the dialog is already gone.
    HazelnutFormats::notifySuccess(HazelnutFormats::kg(kg) + QStringLiteral(" kg fındık için ")
                                   + NumberFormatting::toTurkishCurrency(cut.totalAmount)
                                   + QStringLiteral(" tutarında fiyat kesildi."));
}

QCoro::Task<> PriceCutDialog::showPriceCutDialog(QWidget *host, Container &container,
                                                 CustomerEntity customer,
                                                 CustomerHazelnutEscrowEntity batch)
{
    // The host serves twice: the dialog opens over it, and it is the screen the text message is
    // reported on. It is set before opening, so confirm() finds it from the first click.
    auto *dialog = new PriceCutDialog(container, std::move(customer), std::move(batch));
    dialog->setCallingScreen(host);
    auto shown = HazelnutFormDialog::openScrolling(host, dialog, 480);
    co_await shown;
}

} // namespace korvane
