/*
 * Builds the three inputs a customer is typed into and turns them back into the values a save
 * needs. A stored phone is split once into a country and a national number; from then on the two
 * are kept apart and joined again in storedPhone(). Country changes go through setCountry(), which
 * keeps the button, the hint and the text margin in step. A save runs validate() first and then
 * reads upperName(), storedPhone() and address().
 */
#include "presentation/widgets/customer_entry_fields.h"

#include "config/theme/app_colors.h"
#include "config/turkish_normalization.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/country_code_picker.h"
#include "presentation/widgets/kit_form.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QValidator>
#include <QVBoxLayout>

namespace korvane {
using namespace Qt::StringLiterals;

namespace {

// Typed and pasted text alike keeps only what a phone number is written with.
class CustomerEntryPhoneValidator final : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString &input, int &pos) const override
    {
        const QString before = input.left(pos);
        input = phoneEntryText(input);
        // The cursor goes after the characters that were kept before it: at position 3 with one of
        // those three dropped, it lands on 2. The upper bound keeps it inside the cleaned text.
        pos = std::min<int>(int(phoneEntryText(before).size()), int(input.size()));
        // QLineEdit sends returnPressed only for Acceptable input, and the step from phone to
        // address hangs on that signal.
        return Acceptable;
    }
};

QLabel *customerEntryLabel(const QString &text, QWidget *parent)
{
    QLabel *label = KitText::label(text, KitText::font(AppTextStyle::labelLarge, QFont::DemiBold),
                                   AppColors::muted, parent);
    return label;
}

} // namespace

CustomerEntryFields::CustomerEntryFields(const Texts &texts,
                                         const std::optional<CustomerEntity> &customer,
                                         QWidget *parent)
    : QWidget(parent)
{
    const CountryParseResult phone = parsePhoneNumber(customer ? customer->phone : QString());
    m_country = phone.country;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    column->addWidget(customerEntryLabel(u"Müşteri / Firma Adı *"_s, this));
    m_name = new QLineEdit(customer ? customer->name : QString(), this);
    m_name->setObjectName(u"customerName"_s);
    m_name->setPlaceholderText(texts.nameHint);
    m_name->setInputMethodHints(Qt::ImhUppercaseOnly);
    m_name->addAction(KitIcon::icon(u"person"_s, AppColors::muted, 20), QLineEdit::LeadingPosition);
    column->addWidget(m_name);
    m_nameError = KitText::label(QString(), AppTextStyle::bodySmall, this);
    m_nameError->setObjectName(u"customerNameError"_s);
    KitText::setColor(m_nameError, AppColors::error);
    m_nameError->hide();
    column->addWidget(m_nameError);
    column->addSpacing(10);

    column->addWidget(customerEntryLabel(u"Telefon Numarası"_s, this));
    m_phone = new QLineEdit(this);
    m_phone->setObjectName(u"customerPhone"_s);
    m_phone->setValidator(new CustomerEntryPhoneValidator(m_phone));
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_phone->setText(phone.nationalNumber);
    // The country button lies inside the phone field, over its left end; the text margin set in
    // setCountry() keeps the digits from running under it.
    auto *prefixRow = new QHBoxLayout(m_phone);
    prefixRow->setContentsMargins(4, 0, 0, 0);
    m_prefix = new CountryCodePrefixWidget(m_country, [this](const CountryCode &chosen) {
        setCountry(chosen);
    }, m_phone);
    prefixRow->addWidget(m_prefix);
    prefixRow->addStretch(1);
    column->addWidget(m_phone);
    column->addSpacing(10);

    column->addWidget(customerEntryLabel(texts.addressLabel, this));
    m_address = new QPlainTextEdit(this);
    m_address->setObjectName(u"customerAddress"_s);
    m_address->setPlaceholderText(u"Mahalle, cadde, sokak, no..."_s);
    m_address->setPlainText(customer && customer->address ? *customer->address : QString());
    m_address->setTabChangesFocus(true);
    const int line = m_address->fontMetrics().lineSpacing();
    // Room for two lines: a line spacing of 16 gives 2 * 16 + 28 = 60 pixels.
    m_address->setFixedHeight(2 * line + 28);
    m_address->installEventFilter(this);
    // The location icon sits in the padding, as the line fields carry theirs.
    m_address->setStyleSheet(u"QPlainTextEdit { padding-left: 38px; }"_s);
    // Placed by hand from x 12 to 32, which leaves 6 of the 38 pixels of padding before the text.
    auto *pin = new QLabel(m_address);
    pin->setPixmap(KitIcon::pixmap(u"location"_s, AppColors::muted, 20, 2.0));
    pin->setGeometry(12, 13, 20, 20);
    column->addWidget(m_address);

    // Needs the phone field and its button, so it comes after both; this first call also sets the
    // hint and the margin.
    setCountry(m_country);
    // The keyboard's action key walks name → phone → address; in the address it ends the entry.
    connect(m_name, &QLineEdit::returnPressed, m_phone, [this] { m_phone->setFocus(); });
    connect(m_phone, &QLineEdit::returnPressed, m_address, [this] { m_address->setFocus(); });
}

void CustomerEntryFields::setCountry(const CountryCode &country)
{
    m_country = country;
    m_prefix->setCountry(country);
    m_phone->setPlaceholderText(phoneEntryHint(country));
    // Measured after the button has the new country, as its width may differ; a size hint of 80
    // pixels gives a margin of 72.
    m_phone->setTextMargins(m_prefix->sizeHint().width() - 8, 0, 0, 0);
}

// Spaces alone count as missing. A valid name also clears the error left by an earlier call, and a
// missing one takes the focus.
bool CustomerEntryFields::validate()
{
    const bool missing = m_name->text().trimmed().isEmpty();
    m_nameError->setText(missing ? u"Ad zorunludur"_s : QString());
    m_nameError->setVisible(missing);
    KitForm::setInvalid(m_name, missing);
    if (missing)
        m_name->setFocus();
    return !missing;
}

QString CustomerEntryFields::upperName() const
{
    return TurkishNormalization::toTurkishUpperCase(m_name->text());
}

QString CustomerEntryFields::storedPhone() const
{
    return phoneToStore(m_country, m_phone->text());
}

std::optional<QString> CustomerEntryFields::address() const
{
    const QString text = m_address->toPlainText().trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

void CustomerEntryFields::setFieldsEnabled(bool enabled)
{
    m_name->setEnabled(enabled);
    m_phone->setEnabled(enabled);
    m_prefix->setEnabled(enabled);
    m_address->setEnabled(enabled);
}

// Return and the keypad's Enter end the entry: returning true keeps the key from the editor, so no
// line break is typed. Pasted line breaks don't come this way and may stay in the address.
bool CustomerEntryFields::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_address && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            m_address->clearFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Takes no widget, so it can still be called when the form that saved is already gone.
void showCustomerSaveNotice(const QString &text, bool success)
{
    AppNotification notice;
    notice.text = text;
    notice.backgroundColor = success ? AppColors::primary : AppColors::error;
    AppNotificationHost::show(std::move(notice));
}

} // namespace korvane
