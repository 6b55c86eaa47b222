/*
 * Asks what to do when a customer about to be saved matches a stored one, and reports the answer
 * to the code that saves. checkBeforeSave() runs the controller's check and returns at once when
 * nothing matches; otherwise ask() picks texts and buttons by the kind of match and by who is
 * asking. Each button finishes the dialog with its answer as the result code, which ask() turns
 * back into an Answer. The work spans several waits, so the coroutines hold their arguments by
 * value and the calling widget is checked after each wait.
 */
#include "presentation/widgets/customer_duplicate_dialog.h"

#include "config/theme/app_colors.h"
#include "domain/utils/phone_numbers.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "providers/customers/customers_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {
using namespace Qt::StringLiterals;

namespace {

constexpr int kDuplicateDialogWidth = 460;
const QColor kDuplicateAmber { 0xF5, 0x9E, 0x0B };

QWidget *duplicateDialogContent(const QString &icon,
                                const QColor &iconColour,
                                const QString &title,
                                const QString &message,
                                const QList<CustomerDuplicateDialog::Button> &buttons)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 22, 20, 16);
    column->setSpacing(14);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto *badge = new QLabel(content);
    badge->setPixmap(KitIcon::pixmap(icon, iconColour, 28, 2.0));
    badge->setFixedSize(28, 28);
    badge->setScaledContents(true);
    titleRow->addWidget(badge);
    auto *heading = KitText::label(title, KitText::font(AppTextStyle::titleLarge, QFont::Bold),
                                   AppColors::ink, content);
    heading->setObjectName(u"duplicateTitle"_s);
    titleRow->addWidget(heading, 1);
    column->addLayout(titleRow);
    auto *text = KitText::label(message, AppTextStyle::bodyMedium, content);
    text->setObjectName(u"duplicateMessage"_s);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addStretch(1);

    // Many buttons wrap below each other rather than squeeze the labels.
    auto *row = new QBoxLayout(buttons.size() > 2 ? QBoxLayout::TopToBottom
                                                  : QBoxLayout::LeftToRight);
    row->setSpacing(8);
    // Only a horizontal row needs the stretch, which pushes the buttons to the right; stacked
    // buttons take the full width.
    if (buttons.size() <= 2)
        row->addStretch(1);
    for (const CustomerDuplicateDialog::Button &b : buttons) {
        auto *button = new QPushButton(b.label, content);
        // All the buttons share this name. The constructor finds them by it and pairs them with
        // their answers by position, so they must be created in list order.
        button->setObjectName(u"duplicateButton"_s);
        button->setProperty("kind", b.kind);
        button->setCursor(Qt::PointingHandCursor);
        // A filled button is painted in its own colour, so its icon has to be white to show up on
        // it.
        if (!b.icon.isEmpty())
            button->setIcon(KitIcon::icon(b.icon, b.kind == u"filled"_s ? Qt::white : b.colour, 18));
        if (b.kind == u"filled"_s) {
            button->setStyleSheet(u"QPushButton { background: %1; color: white; border: none; "
                                  "border-radius: 10px; padding: 10px 16px; font-weight: 700; }"_s
                                          .arg(b.colour.name()));
        } else if (b.kind == u"outlined"_s) {
            // Padding is one pixel less than on the filled button to make up for the border: 9 + 1
            // = 10 and 15 + 1 = 16, so both kinds come out the same size.
            button->setStyleSheet(u"QPushButton { color: %1; border: 1px solid %1; "
                                  "border-radius: 10px; padding: 9px 15px; font-weight: 600; "
                                  "background: transparent; }"_s.arg(b.colour.name()));
        } else {
            button->setStyleSheet(u"QPushButton { color: %1; font-weight: 600; }"_s.arg(
                    b.colour.name()));
        }
        row->addWidget(button);
    }
    column->addLayout(row);
    return content;
}

OverlayDialogOptions duplicateDialogOptions(QWidget *content)
{
    OverlayDialogOptions options;
    options.cornerRadius = 16;
    options.maxCardSize = OverlayDialog::fittedCardSize(content, kDuplicateDialogWidth);
    return options;
}

} // namespace

// Delegates so that the content is complete before the base class is constructed, which takes both
// the widget and the options computed from it.
CustomerDuplicateDialog::CustomerDuplicateDialog(QWidget *host,
                                                 const QString &icon,
                                                 const QColor &iconColour,
                                                 const QString &title,
                                                 const QString &message,
                                                 const QList<Button> &buttons)
    : CustomerDuplicateDialog(host,
                              duplicateDialogContent(icon, iconColour, title, message, buttons),
                              buttons)
{ }

CustomerDuplicateDialog::CustomerDuplicateDialog(QWidget *host,
                                                 QWidget *content,
                                                 const QList<Button> &buttons)
    : OverlayDialog(host, content, duplicateDialogOptions(content))
{
    setObjectName(u"customerDuplicateDialog"_s);
    const QList<QPushButton *> made = content->findChildren<QPushButton *>(u"duplicateButton"_s);
    // Pairs the nth button found with the nth description; the double bound keeps the index inside
    // both lists.
    for (int i = 0; i < made.size() && i < buttons.size(); ++i) {
        m_buttons.append(made[i]);
        // Copied for the lambda, because the list is only a reference that need not outlive the
        // constructor, while a click comes later.
        const Answer answer = buttons[i].answer;
        connect(made[i], &QPushButton::clicked, this, [this, answer] { done(answer); });
    }
}

QString CustomerDuplicateDialog::exactMatchMessage(const CustomerEntity &existing)
{
    return u"Bu isim ve telefon numarasına sahip müşteri sistemde zaten mevcuttur:\n\n"
           "👤 %1\n📞 %2\n\nMükerrer müşteri kaydı oluşturulamaz."_s
            .arg(existing.name, formatPhoneForDisplay(existing.phone));
}

QString CustomerDuplicateDialog::phoneConflictMessage(Asker asker,
                                                      const CustomerEntity &other,
                                                      const QString &newPhone,
                                                      const QString &newName)
{
    // The asker changes only the wording of the question. It is appended after the places are
    // filled, so it takes no part in the substitution.
    const QString question = asker == Asker::form
            ? u" adıyla yeni bir müşteri kaydı oluşturmak istiyor musunuz?"_s
            : u" adıyla YENİ bir müşteri kaydı açmak istiyor musunuz?"_s;
    return u"Bu telefon numarası (%1) sistemde başka bir müşteriye aittir:\n\n"
           "👤 Mevcut Müşteri: %2\n\nYine de \"%3\""_s
                   .arg(formatPhoneForDisplay(newPhone), other.name, newName)
            + question;
}

QCoro::Task<CustomerDuplicateDialog::Answer>
CustomerDuplicateDialog::ask(QWidget *host,
                             Asker asker,
                             CustomerDuplicateCheckResult found,
                             QString newPhone,
                             QString newName)
{
    // Without a match, or without a customer to show, there is nothing to ask: the save may go
    // ahead and no dialog is built.
    if (found.status == CustomerDuplicateStatus::none || !found.customer)
        co_return saveAnyway;
    // Refers into the parameter, which is held by value in the coroutine and so stays valid across
    // the wait below.
    const CustomerEntity &other = *found.customer;
    CustomerDuplicateDialog *dialog = nullptr;
    // An exact match never offers to save anyway. The form can only acknowledge it, while any
    // other asker may also take the existing customer.
    if (found.status == CustomerDuplicateStatus::exactMatch) {
        QList<Button> buttons;
        if (asker == Asker::form) {
            buttons = { { u"Anladım"_s, stop, AppColors::primary, u"text"_s, {} } };
        } else {
            buttons = { { u"Kapat"_s, stop, AppColors::muted, u"text"_s, {} },
                        { u"Mevcut Müşteriyi Seç"_s, chooseExisting, AppColors::primary,
                          u"filled"_s, u"check"_s } };
        }
        dialog = new CustomerDuplicateDialog(host, u"person"_s, AppColors::error,
                                             u"Müşteri Zaten Kayıtlı"_s,
                                             exactMatchMessage(other), buttons);
    } else {
        // The phone number belongs to another customer, so saving stays possible for both askers,
        // as the amber button.
        QList<Button> buttons;
        if (asker == Asker::form) {
            buttons = { { u"Vazgeç"_s, stop, AppColors::muted, u"text"_s, {} },
                        { u"Yine de Kaydet"_s, saveAnyway, kDuplicateAmber, u"filled"_s, {} } };
        } else {
            // Choosing the existing customer is offered only outside the form. This makes three
            // buttons, so they are stacked, which also leaves room for the name in the first
            // label.
            buttons = { { u"Mevcut Müşteriyi Seç (%1)"_s.arg(other.name), chooseExisting,
                          AppColors::primary, u"outlined"_s, {} },
                        { u"Vazgeç"_s, stop, AppColors::muted, u"text"_s, {} },
                        { u"Yine de Yeni Kayıt Aç"_s, saveAnyway, kDuplicateAmber, u"filled"_s,
                          {} } };
        }
        dialog = new CustomerDuplicateDialog(host, u"error"_s, kDuplicateAmber,
                                             u"Telefon Numarası Kayıtlı"_s,
                                             phoneConflictMessage(asker, other, newPhone, newName),
                                             buttons);
    }
    const int result = co_await openOverlay(dialog);
    // Only the two answers that lead somewhere are passed on; any other result code, such as that
    // of a dialog closed without a button, counts as stop.
    co_return result == saveAnyway || result == chooseExisting ? Answer(result) : stop;
}

QCoro::Task<CustomerDuplicateDialog::Outcome>
CustomerDuplicateDialog::checkBeforeSave(QWidget *context,
                                         Asker asker,
                                         std::shared_ptr<CustomersController> controller,
                                         CustomerEntity customer,
                                         std::optional<QString> excludeId,
                                         std::function<void()> beforeAsking)
{
    // The widget may be destroyed during the check or while the question is open. The pointer then
    // becomes null, and a default Outcome is returned instead of using it.
    const QPointer<QWidget> alive(context);
    // Each call is a named task: g++ 12 destroys temporaries inside a co_await twice.
    QCoro::Task<CustomerDuplicateCheckResult> checking
            = controller->checkDuplicates(customer.name, customer.phone, excludeId);
    const CustomerDuplicateCheckResult found = co_await checking;
    if (found.status == CustomerDuplicateStatus::none)
        co_return Outcome { saveAnyway, std::nullopt };
    if (!alive)
        co_return Outcome {};
    // Runs only when the check has reported a match, just before the question, so a save without
    // duplicates never triggers it.
    if (beforeAsking)
        beforeAsking();
    // The dialog is placed over the whole window of the calling widget.
    QCoro::Task<Answer> asking = ask(alive->window(), asker, found, customer.phone, customer.name);
    const Answer answer = co_await asking;
    if (!alive)
        co_return Outcome {};
    // The stored customer is handed over only when it was chosen; for the other answers the field
    // stays empty, so callers need not tell a found customer from a chosen one.
    co_return Outcome { answer, answer == chooseExisting ? found.customer : std::nullopt };
}

} // namespace korvane
