/*
 * Holds the building blocks of a price cut form and the steps around confirming one. The add
 * functions append rows to the dialog passed in and return the widgets a caller has to update
 * later. After that the expected order is checkQuantityAndPrice() before storing, refuse() inside
 * the handler if storing throws, and otherwise reread(), print() and sendText(). There is no state
 * of its own: the inputs are found again through the field names "kg" and "price", which therefore
 * tie the functions together.
 */
#include "presentation/pages/hazelnut/price_cut_form.h"

#include "config/theme/app_colors.h"
#include "domain/utils/money_input.h"
#include "infrastructure/hazelnut/hazelnut_receipt_service.h"
#include "platform/logging/log_categories.h"
#include "presentation/pages/hazelnut/hazelnut_form_dialog.h"
#include "presentation/pages/hazelnut/hazelnut_formats.h"
#include "presentation/pages/hazelnut/hazelnut_messages.h"
#include "presentation/pages/hazelnut/price_cut_dialog.h"
#include "presentation/widgets/kit_form.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/permission_denied_dialog.h"
#include "providers/customers/customer_providers.h"
#include "providers/hazelnut/hazelnut_providers.h"

#include <QCheckBox>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace korvane {

// Expects finished texts and works nothing out. The left column gets the stretch, so the right one
// keeps its natural width and sits at the card's edge.
void PriceCutForm::addSummary(HazelnutFormDialog &form,
                              QVBoxLayout *summary,
                              const QString &title,
                              const QString &subtitle,
                              const QString &remaining,
                              const QString &detail)
{
    auto *row = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(KitText::label(
            title, KitText::font(AppTextStyle::bodyMedium, QFont::Bold), AppColors::ink, &form));
    left->addWidget(KitText::label(subtitle, AppTextStyle::bodySmall, &form));
    row->addLayout(left, 1);
    auto *right = new QVBoxLayout;
    QLabel *remainingLabel = KitText::label(remaining,
                                            KitText::font(AppTextStyle::bodyMedium, QFont::Bold),
                                            HazelnutFormats::successGreen,
                                            &form);
    // The two labels differ in length, so each is aligned by itself to end at the same right edge.
    remainingLabel->setAlignment(Qt::AlignRight);
    right->addWidget(remainingLabel);
    QLabel *detailLabel = KitText::label(detail, AppTextStyle::bodySmall, &form);
    detailLabel->setAlignment(Qt::AlignRight);
    right->addWidget(detailLabel);
    row->addLayout(right);
    summary->addLayout(row);
}

// Creates the two fields that followQuantityAndPrice() and checkQuantityAndPrice() look up by
// name, so it has to run before them.
void PriceCutForm::addQuantityAndPrice(HazelnutFormDialog &form,
                                       double kg,
                                       const QString &priceLabel)
{
    form.beginRow();
    form.addLineField(QStringLiteral("kg"),
                      QStringLiteral("Kesilecek Kilo (Kg) *"),
                      QString(),
                      QStringLiteral("kg"))
            ->setText(QString::number(kg, 'f', 1));
    // Only a starting value that the user may overwrite; it goes through entryText() so that the
    // field holds it in the form used for typing an amount.
    form.addLineField(QStringLiteral("price"), priceLabel, QString(), QStringLiteral("₺/kg"))
            ->setText(MoneyInput::entryText(130.0));
    form.endRow();
}

// Leaves the price and the total empty; the caller keeps the returned labels and fills them from
// its refresh callback. The caption is returned as well, for a form whose caption changes with the
// input.
PriceCutForm::Figures PriceCutForm::addFigures(HazelnutFormDialog &form,
                                               const QString &name,
                                               const QString &caption,
                                               const QString &captionName,
                                               const QString &priceName,
                                               const QString &totalName)
{
    Figures f;
    auto *figures = new QWidget(&form);
    figures->setObjectName(name);
    // Lets this plain container widget paint the background its style sheet asks for.
    figures->setAttribute(Qt::WA_StyledBackground);
    // The rule is bound to the object name, so the labels inside do not take over the background
    // and the rounded corners. The name must therefore be usable as a style sheet id.
    figures->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 10px; }")
                                   .arg(name, AppColors::secondaryContainer.name()));
    auto *fc = new QVBoxLayout(figures);
    fc->setContentsMargins(14, 10, 14, 10);
    auto *r1 = new QHBoxLayout;
    f.caption = KitText::label(caption, AppTextStyle::bodyMedium, figures);
    // Without a name the label simply cannot be looked up; it is still shown and returned.
    if (!captionName.isEmpty())
        f.caption->setObjectName(captionName);
    r1->addWidget(f.caption, 1);
    f.price = KitText::label(QString(),
                             KitText::font(AppTextStyle::bodyMedium, QFont::Bold),
                             AppColors::ink,
                             figures);
    f.price->setObjectName(priceName);
    r1->addWidget(f.price);
    fc->addLayout(r1);
    auto *line = new QFrame(figures);
    // A one pixel high frame with a background colour serves as the rule between the price and the
    // total.
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::border.name()));
    fc->addWidget(line);
    auto *r2 = new QHBoxLayout;
    r2->addWidget(KitText::label(QStringLiteral("Toplam Kesim Tutarı:"),
                                 AppTextStyle::bodyMedium,
                                 figures),
                  1);
    f.total = KitText::label(QString(),
                             KitText::font(AppTextStyle::titleLarge, QFont::Bold),
                             HazelnutFormats::successGreen,
                             figures);
    f.total->setObjectName(totalName);
    r2->addWidget(f.total);
    fc->addLayout(r2);
    form.addSection()->addWidget(figures);
    return f;
}

PriceCutForm::PaperOptions PriceCutForm::addPaperOptions(HazelnutFormDialog &form,
                                                         const QString &printText,
                                                         const QString &whatsappText)
{
    PaperOptions o;
    QVBoxLayout *checks = form.addSection();
    o.print = new QCheckBox(printText, &form);
    o.print->setObjectName(QStringLiteral("printStatement"));
    // Printing is opt-out and texting opt-in: the box below is left unticked, so nothing is sent
    // to a farmer unless the user asks for it.
    o.print->setChecked(true);
    checks->addWidget(o.print);
    o.whatsapp = new QCheckBox(whatsappText, &form);
    o.whatsapp->setObjectName(QStringLiteral("sendWhatsApp"));
    checks->addWidget(o.whatsapp);
    return o;
}

void PriceCutForm::followQuantityAndPrice(HazelnutFormDialog &form,
                                          const std::function<void()> &refresh)
{
    // The form is the context object of both connections, so they end with it and the callback is
    // not run on a destroyed dialog.
    QObject::connect(form.lineField(QStringLiteral("kg")), &QLineEdit::textChanged, &form, refresh);
    QObject::connect(
            form.lineField(QStringLiteral("price")), &QLineEdit::textChanged, &form, refresh);
    // The fields were filled before the connections existed, so no signal has reported their
    // starting values. This first run shows figures for them, and it needs the labels from
    // addFigures() to be in place.
    refresh();
}

// Both fields are checked before anything is returned, so the user sees both mistakes at once. A
// true result is what allows the caller to dereference the parsed weight and read the price
// without testing again.
bool PriceCutForm::checkQuantityAndPrice(HazelnutFormDialog &form, double remainingKg)
{
    const auto kgErr
            = PriceCutDialog::kgError(form.lineField(QStringLiteral("kg"))->text(), remainingKg);
    const auto priceErr
            = PriceCutDialog::priceError(form.lineField(QStringLiteral("price"))->text());
    // An empty text clears the message left by an earlier attempt, so the errors are set on
    // success too.
    form.setError(QStringLiteral("kg"), kgErr.value_or(QString()));
    form.setError(QStringLiteral("price"), priceErr.value_or(QString()));
    if (kgErr || priceErr) {
        // Has to come after the errors are set, since it looks for the first field marked invalid.
        KitForm::revealFirstInvalid(&form);
        return false;
    }
    return true;
}

void PriceCutForm::refuse(HazelnutFormDialog &form)
{
    // The text is taken first, before the calls below run code of their own while the exception is
    // still the current one.
    const QString error = HazelnutFormats::currentErrorText();
    // Unlocks the form before a notice or dialog appears, so the user returns to fields that can
    // be edited.
    form.setSaving(false);
    // Signed in as someone else since the dialog opened: the refusal, not an error.
    if (!PermissionDeniedDialog::openFor(HazelnutFormats::dialogHost(&form),
                                         std::current_exception()))
        HazelnutFormats::notifyFailure(error);
}

CustomerEntity
PriceCutForm::reread(Container &container, CustomerEntity customer, const QString &who)
{
    try {
        // Drops the cached customer, whose balance dates from before the cut; without this the
        // read below could return it unchanged.
        container.invalidate(customerDetailProvider(customer.id));
        const auto stored = container.read(customerDetailProvider(customer.id));
        // Both tests are needed: the provider may hold no value yet, or hold a value that says
        // there is no such customer. In either case the customer passed in is returned.
        if (stored->hasValue() && stored->value())
            customer = *stored->value();
    } catch (...) {
        // Only logged, because the cut is already stored and an older balance on the papers is no
        // reason to report it as failed.
        qCWarning(lcUi).noquote()
                << QStringLiteral("[") + who + QStringLiteral("] Müşteri ") + customer.id
                        + QStringLiteral(
                                " yenilenemedi, belgeler kesim öncesi bakiyeyi gösterecek: ")
                        + HazelnutFormats::currentErrorText();
    }
    return customer;
}

// Takes its arguments by value, as a coroutine keeps such copies in its own frame: they stay valid
// while printing is awaited, even if the caller's dialog is destroyed. The shared pointer keeps
// the controller alive for the same time.
QCoro::Task<> PriceCutForm::print(std::shared_ptr<HazelnutController> controller,
                                  CustomerEntity customer,
                                  CustomerHazelnutEscrowEntity batch,
                                  HazelnutPriceCutEntity cut,
                                  double remainingAfter,
                                  QString failurePrefix)
{
    try {
        auto printing = controller->printPriceCut(customer, batch, cut, remainingAfter);
        // Awaited inside the try block, so a failure that arises while printing is under way is
        // caught as well as one at the start.
        co_await printing;
    } catch (...) {
        qWarning().noquote() << failurePrefix + HazelnutFormats::currentErrorText();
    }
}

// The container comes by reference, unlike the other arguments, so the caller has to make sure it
// exists right before calling and keep it for the duration of the send.
QCoro::Task<> PriceCutForm::sendText(QPointer<QObject> screen,
                                     Container &container,
                                     CustomerEntity customer,
                                     CustomerHazelnutEscrowEntity batch,
                                     HazelnutPriceCutEntity cut,
                                     double remainingAfter)
{
    // The message is composed in full before the first await, from the figures of this cut and the
    // business name as it is now.
    const QString text = HazelnutReceiptService::formatPriceCutWhatsAppMessage(
            HazelnutMessages::businessName(container), customer, batch, cut, remainingAfter);
    auto sending = HazelnutMessages::send(screen,
                                          container,
                                          QStringLiteral("hazelnut_price_cut"),
                                          text,
                                          customer.phone.trimmed());
    co_await sending;
}

} // namespace korvane
