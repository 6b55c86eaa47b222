/*
 * Takes one sale through its e-archive invoice, from a form to a signed invoice or an unsigned
 * draft. The constructor turns the sale's lines into m_items once, and the list, the totals and
 * the upload all work from them. startUpload checks the form and runs upload, which leads to the
 * SMS page, the draft page or straight to the signed one; startSigning and sign finish from the
 * SMS page. m_record carries the invoice between those steps, and m_busy keeps two requests from
 * overlapping. The coroutines hold the dialog through a QPointer, since it may be closed while
 * they wait.
 */
#include "presentation/pages/earchive/create_gib_invoice_dialog.h"

#include "config/environment_config.h"
#include "config/theme/app_colors.h"
#include "config/theme/app_typography.h"
#include "domain/utils/line_unit.h"
#include "infrastructure/notifications/sms_service.h"
#include "platform/container/container.h"
#include "presentation/pages/earchive/gib_settings_dialog.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/kit_button.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/app/link_opener_providers.h"
#include "providers/app/repository_providers.h"
#include "providers/earchive/gib_invoice_providers.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

// The identifier sent for a buyer who gives no number of their own. applyConsumerDefaults writes
// it into the form, and the button there repeats it in its text.
const QString kConsumerId = QStringLiteral("11111111111");

// A missing key, a JSON null and a number stored as text all give nullopt, so callers can chain
// value_or or try the next key without testing the type themselves.
std::optional<double> invoiceDialogNumber(const Json &line, const char *key)
{
    const auto found = line.find(key);
    if (found == line.end() || !found->is_number())
        return std::nullopt;
    return found->get<double>();
}

// What a failure shows: its text without the "Exception:" marks.
QString invoiceDialogErrorText(const std::exception &error)
{
    return QString::fromUtf8(error.what()).remove(QStringLiteral("Exception:")).trimmed();
}

// Two decimals with a point, whatever the locale: 1234.5 gives "1234.50". It serves the screen and
// the messages only; upload passes the unrounded doubles.
QString invoiceDialogMoney(double value)
{
    return QString::number(value, 'f', 2);
}

// The comparison ignores case, so "KG" and "kg" both give KGM. A word that is not one of the three
// known here, an empty one included, is counted in pieces as C62.
QString invoiceDialogUnitCode(const QString &unit)
{
    const QString lower = unit.toLower();
    if (lower == u"kg")
        return QStringLiteral("KGM");
    if (lower == u"lt" || lower == u"litre")
        return QStringLiteral("LTR");
    return QStringLiteral("C62");
}

// The unit word of an invoice line's code, so the dialog lists the lines as they are sent.
QString invoiceDialogUnitWord(const QString &code)
{
    if (code == u"KGM")
        return LineUnit::kilogram();
    if (code == u"LTR")
        return QStringLiteral("lt");
    return LineUnit::piece();
}

// The form's labelled text field, with its message line under it.
QLineEdit *invoiceDialogField(QGridLayout *grid, int row, int column, const QString &label,
                              const QString &hint, QLabel **error = nullptr)
{
    auto *box = new QVBoxLayout;
    box->setSpacing(4);
    box->addWidget(KitText::label(label, AppTextStyle::labelMedium));
    auto *edit = new QLineEdit;
    // The visible label doubles as the object name, so rewording a label also changes the name the
    // field is found by.
    edit->setObjectName(label);
    edit->setPlaceholderText(hint);
    edit->setMinimumHeight(36);
    box->addWidget(edit);
    // Only fields that validate checks ask for a message line. It is hidden explicitly, otherwise
    // it would appear with the form as an empty row; validate shows it when it has a text.
    if (error) {
        *error = KitText::label(QString(), AppTextStyle::bodySmall);
        KitText::setColor(*error, AppColors::error);
        (*error)->hide();
        box->addWidget(*error);
    }
    grid->addLayout(box, row, column);
    return edit;
}


// Serves both the error banner, which starts empty and gets its text from setError, and the fixed
// explanation on the draft page.
QLabel *invoiceDialogNote(const QString &text, const QColor &ink, const QString &background)
{
    auto *note = KitText::label(text, AppTextStyle::bodyMedium);
    note->setWordWrap(true);
    KitText::setColor(note, ink);
    note->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; padding: 12px; }")
                                .arg(background));
    return note;
}

QLabel *invoiceDialogIcon(const QString &name, const QColor &color, int size)
{
    auto *icon = new QLabel;
    icon->setPixmap(KitIcon::pixmap(name, color, size));
    icon->setAlignment(Qt::AlignCenter);
    return icon;
}

} // namespace

// The order matters here. m_items must be ready before buildForm, which prints the lines and
// totals once; the pages must exist before the recipient is written into their fields; and setStep
// comes last, since it writes into labels that the build functions create.
CreateGibInvoiceDialog::CreateGibInvoiceDialog(Container *container,
                                               std::optional<CustomerEntity> customer,
                                               SaleEntity sale, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_customer(std::move(customer))
    , m_sale(std::move(sale))
{
    setObjectName(QStringLiteral("createGibInvoiceDialog"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    // Read once at opening. A default rate changed in the settings while the dialog is open does
    // not reach m_items, so the listed figures and the uploaded ones stay the same.
    const double fallbackVat
            = m_container->read(gibCredentialsProvider)->state().defaultVatRate;
    const auto products = m_container->read(productRepositoryProvider);
    m_items = invoiceItems(m_sale, fallbackVat, [products](const QString &id) {
        try {
            return products->findById(id);
        } catch (const std::exception &) {
            // A failed lookup counts as an unknown product. The line then takes the fallback rate
            // and a unit guessed from its quantity, and the dialog still opens.
            return std::optional<ProductEntity>();
        }
    });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 16, 12, 8);
    header->addWidget(invoiceDialogIcon(QStringLiteral("receipt"), AppColors::primary, 30));
    auto *titles = new QVBoxLayout;
    m_title = KitText::label(QString(), AppTextStyle::titleLarge);
    m_title->setObjectName(QStringLiteral("title"));
    m_subtitle = KitText::label(QString(), AppTextStyle::bodySmall);
    KitText::setColor(m_subtitle, AppColors::muted);
    m_subtitle->setWordWrap(true);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    QToolButton *closing = KitIcon::closeButton(this, AppColors::muted, QStringLiteral("close"),
                                                QStringLiteral("Kapat"));
    connect(closing, &QToolButton::clicked, this, [this] { close(); });
    header->addWidget(closing, 0, Qt::AlignTop);
    outer->addLayout(header);

    m_error = invoiceDialogNote(QString(), AppColors::error, QStringLiteral("#FDECEC"));
    m_error->setObjectName(QStringLiteral("error"));
    m_error->hide();
    auto *errorRow = new QHBoxLayout;
    errorRow->setContentsMargins(20, 0, 20, 0);
    errorRow->addWidget(m_error);
    outer->addLayout(errorRow);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_pages = new QStackedWidget;
    // The page order must match the numeric values of Step, because setStep uses the value
    // directly as the page index: form, SMS code, signed, draft. A new step needs its page, its
    // title pair and its enum value in the same position.
    for (int i = 0; i < 4; ++i) {
        auto *page = new QWidget;
        page->setAutoFillBackground(true);
        page->setPalette(white);
        m_pages->addWidget(page);
    }
    buildForm(m_pages->widget(0));
    buildSmsStep(m_pages->widget(1));
    buildSignedStep(m_pages->widget(2));
    buildDraftStep(m_pages->widget(3));
    scroll->setWidget(m_pages);
    outer->addWidget(scroll, 1);

    // A known customer brings name, phone and e-mail but no tax or identity number. The identifier
    // stays empty, and validate holds the upload back until it is filled in. A sale without a
    // customer starts with the consumer values, which pass validation as they are.
    if (m_customer) {
        m_recipientType = GibRecipientType::individual;
        m_name->setText(m_customer->name);
        m_phone->setText(m_customer->phone);
        m_email = m_customer->email;
        m_city->setText(QStringLiteral("Türkiye"));
    } else {
        applyConsumerDefaults();
    }

    // A sale invoiced before goes on where it stands instead of starting a second invoice.
    std::optional<GibInvoiceRecord> earlier;
    // If the lookup throws, the sale is treated as one with no earlier invoice and the form opens
    // normally.
    try {
        earlier = m_container->read(gibInvoiceControllerProvider)->invoiceForSale(m_sale.id);
    } catch (const std::exception &) {
    }
    if (earlier) {
        // The stored recipient replaces what the customer record gave, so details typed for the
        // earlier invoice need not be typed again. The phone is replaced only when one was stored,
        // which keeps the customer's number otherwise.
        const GibInvoiceRecipient &r = earlier->recipient;
        m_recipientType = r.type;
        m_identifier->setText(r.identifier);
        m_name->setText(r.titleOrName);
        m_city->setText(r.city);
        m_district->setText(r.district);
        m_taxOffice->setText(r.taxOffice);
        m_address->setText(r.address);
        if (r.phone)
            m_phone->setText(*r.phone);
        // Only a signed invoice skips the form. For any other status m_record stays empty and the
        // form opens with the stored recipient, so signing becomes possible only after an upload
        // has returned a record.
        if (earlier->status == GibInvoiceStatus::signed_) {
            m_record = earlier;
            setStep(Step::signed_);
            return;
        }
    }
    setStep(Step::form);
}

// Turns sale lines, priced with VAT, into invoice lines priced without it, and spreads the sale's
// discount evenly over them. Take 2 x 60 and 1 x 80 with a discount of 20: gross is 200 and the
// factor 180 / 200 = 0.9. At 20% VAT the first line's unit price becomes 60 x 0.9 / 1.2 = 45,
// which is 54 with VAT, so the line comes to 108. The second comes to 72 with VAT, and together
// they make the 180 paid.
QList<GibInvoiceItem> CreateGibInvoiceDialog::invoiceItems(const SaleEntity &sale,
                                                           double fallbackVatRate,
                                                           const ProductLookup &product)
{
    // The gross uses the same defaults as the loop below, price 0 and quantity 1. If the two
    // differed, the factor would no longer bring the lines to the discounted total.
    double gross = 0;
    for (const Json &line : sale.items)
        gross += invoiceDialogNumber(line, "unit_price").value_or(0)
                * invoiceDialogNumber(line, "quantity").value_or(1);
    double factor = 1;
    // The gross test avoids dividing by zero for a sale without priced lines. The clamp covers a
    // discount larger than the sale: 200 gross with 250 off would give -0.25, and becomes 0
    // instead of negative prices.
    if (gross > 0 && sale.discountAmount > 0)
        factor = std::clamp((gross - sale.discountAmount) / gross, 0.0, 1.0);

    QList<GibInvoiceItem> items;
    for (const Json &line : sale.items) {
        GibInvoiceItem item;
        const auto name = line.find("product_name");
        item.name = name != line.end() && name->is_string() ? name->get<QString>()
                                                            : QStringLiteral("Ürün");
        item.quantity = invoiceDialogNumber(line, "quantity").value_or(1);
        // The first key that holds a number wins, in the order vat, vat_rate, kdv. A rate of 0 is
        // a found value, not a missing one, so a zero-rated line keeps its 0 and falls through to
        // neither the product nor the default rate.
        std::optional<double> vat = invoiceDialogNumber(line, "vat");
        if (!vat)
            vat = invoiceDialogNumber(line, "vat_rate");
        if (!vat)
            vat = invoiceDialogNumber(line, "kdv");
        std::optional<QString> unit = LineUnit::namedBy(line);
        // Stored sale lines carry no VAT, and a line read without its product no unit: the
        // product knows its rate and how it is sold.
        if ((!vat || !unit) && product) {
            const auto id = line.find("product_id");
            if (id != line.end() && id->is_string()) {
                if (const auto found = product(id->get<QString>())) {
                    // The gaps are filled one by one: a line that names its unit but no rate takes
                    // only the rate from the product. If the product has no rate either, the
                    // fallback applies further down.
                    if (!vat && found->vat)
                        vat = *found->vat;
                    if (!unit)
                        unit = found->lineUnit();
                }
            }
        }
        item.unit = invoiceDialogUnitCode(unit.value_or(LineUnit::ofQuantity(item.quantity)));
        item.vatRate = vat.value_or(fallbackVatRate);
        // The discount factor comes first and the VAT is then taken out by division, since the
        // stored price contains it: 120 at 20% gives 100, where subtracting 20% would give 96.
        item.unitPrice = invoiceDialogNumber(line, "unit_price").value_or(0) * factor
                / (1 + item.vatRate / 100.0);
        // The discount already sits in unitPrice. Stating it here as well would take it off twice.
        item.discountAmount = 0;
        items << item;
    }
    return items;
}

// An empty result means the identifier is accepted, which is how validate reads it. Surrounding
// blanks are ignored, as upload trims them too; what remains must be 10 characters for a VKN or 11
// for a TCKN.
QString CreateGibInvoiceDialog::identifierError(const QString &identifier)
{
    const QString trimmed = identifier.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("TCKN/VKN zorunludur");
    if (trimmed != kConsumerId && trimmed.size() != 10 && trimmed.size() != 11)
        return QStringLiteral("TCKN 11, VKN 10 haneli olmalıdır");
    return {};
}

QString CreateGibInvoiceDialog::nameError(const QString &name)
{
    return name.trimmed().isEmpty() ? QStringLiteral("Ad Soyad / Unvan zorunludur") : QString();
}

// Gives the digits-only form with the country code that a click-to-chat address takes. Any plus
// sign, blank or bracket left by normalizePhone is dropped, then 90 is put in front unless it is
// there already: 5550000000 becomes 905550000000, while 905550000000 stays as it is.
QString CreateGibInvoiceDialog::whatsAppNumber(const QString &phone)
{
    QString digits = SmsService::normalizePhone(phone);
    digits.remove(QRegularExpression(QStringLiteral("\\D")));
    if (!digits.startsWith(QLatin1String("90")))
        digits.prepend(QStringLiteral("90"));
    return digits;
}

// Plain text for a chat message; shareOnWhatsApp does the URL encoding, so nothing is escaped
// here. The underscores around the last sentence are WhatsApp's marks for italics and must stay
// next to the words they enclose.
QString CreateGibInvoiceDialog::signedMessage(const QString &name, double grandTotal,
                                              const QString &uuid)
{
    return QStringLiteral("Sayın ") + name + QStringLiteral(",\n") + invoiceDialogMoney(grandTotal)
            + QStringLiteral(" ₺ tutarındaki e-Arşiv Faturanız Gelir İdaresi Başkanlığı (GİB) "
                             "sisteminde onaylanarak düzenlenmiştir.\nFatura Takip / ETTN No: ")
            + uuid
            + QStringLiteral("\nBizi tercih ettiğiniz için teşekkür ederiz.\n\n\u2139\uFE0F "
                             "_Bildirimlerin tarafınıza sorunsuz ulaşabilmesi için lütfen "
                             "numaramızı rehberinize kaydediniz._");
}

// The wording for a draft must keep saying that the invoice is not signed yet, because the draft
// page sends it before any signature exists. signedMessage is the one that calls the invoice
// approved.
QString CreateGibInvoiceDialog::quickPathMessage(const QString &name, double grandTotal,
                                                 const QString &uuid)
{
    return QStringLiteral("Sayın ") + name + QStringLiteral(",\n") + invoiceDialogMoney(grandTotal)
            + QStringLiteral(" ₺ tutarındaki alışverişinize ait e-Arşiv Fatura taslağınız Gelir "
                             "İdaresi Başkanlığı (GİB) portalına iletilmiştir.\nFatura Takip / "
                             "ETTN No: ")
            + uuid
            + QStringLiteral("\nFaturanız henüz imzalanmamıştır; işletmemiz SMS onayıyla "
                             "imzaladığında resmiyet kazanacaktır.\n\nBizi tercih ettiğiniz "
                             "için teşekkür ederiz.");
}

// Lays out the recipient fields, the invoice lines and the totals. Lines and totals are written
// once from m_items and not refreshed afterwards, so code that changes m_items later would also
// have to rebuild this page.
void CreateGibInvoiceDialog::buildForm(QWidget *page)
{
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(12);

    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(KitText::label(QStringLiteral("Alıcı Türü:"), AppTextStyle::labelLarge));
    auto *consumer = new QPushButton(QStringLiteral("Nihai Tüketici (11111111111)"));
    consumer->setObjectName(QStringLiteral("consumerChip"));
    consumer->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px "
                                           "solid %2; border-radius: 14px; padding: 4px 12px; }")
                                    .arg(AppColors::primaryContainer.name(),
                                         AppColors::onPrimaryContainer.name()));
    connect(consumer, &QPushButton::clicked, this, [this] { applyConsumerDefaults(); });
    typeRow->addWidget(consumer);
    typeRow->addStretch();
    column->addLayout(typeRow);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    m_identifier = invoiceDialogField(grid, 0, 0, QStringLiteral("TCKN / VKN / Kimlik No"),
                                      QStringLiteral("11 hane TCKN veya 10 hane VKN"),
                                      &m_identifierError);
    // The hint only chooses the on-screen keyboard and rejects nothing typed. What counts as an
    // acceptable identifier is decided in identifierError.
    m_identifier->setInputMethodHints(Qt::ImhDigitsOnly);
    m_name = invoiceDialogField(grid, 0, 1, QStringLiteral("Müşteri Adı / Şirket Unvanı"), QString(),
                                &m_nameError);
    column->addLayout(grid);
    auto *places = new QGridLayout;
    places->setHorizontalSpacing(12);
    m_city = invoiceDialogField(places, 0, 0, QStringLiteral("İl / Şehir"), QString());
    m_district = invoiceDialogField(places, 0, 1, QStringLiteral("İlçe"), QString());
    m_taxOffice = invoiceDialogField(places, 0, 2, QStringLiteral("Vergi Dairesi"),
                                     QStringLiteral("Şirketler için"));
    column->addLayout(places);
    auto *contact = new QGridLayout;
    contact->setHorizontalSpacing(12);
    m_phone = invoiceDialogField(contact, 0, 0, QStringLiteral("Telefon (WhatsApp İçin)"),
                                 QStringLiteral("+90 "));
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_address = invoiceDialogField(contact, 0, 1, QStringLiteral("Açık Adres"), QString());
    column->addLayout(contact);

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::border.name()));
    column->addWidget(divider);
    column->addWidget(KitText::label(QStringLiteral("Fatura Kalemleri & KDV Dağılımı"),
                                     AppTextStyle::titleSmall));
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("linesBox"));
    box->setStyleSheet(QStringLiteral("QFrame#linesBox { background: %1; border-radius: 10px; }")
                               .arg(AppColors::pageBackground.name()));
    auto *lines = new QGridLayout(box);
    lines->setContentsMargins(12, 10, 12, 10);
    int row = 0;
    for (const GibInvoiceItem &item : m_items) {
        auto *left = KitText::label(
                item.name + QStringLiteral(" (")
                        + LineUnit::text(item.quantity, invoiceDialogUnitWord(item.unit))
                        + QLatin1Char(')'),
                AppTextStyle::bodyMedium);
        left->setWordWrap(true);
        lines->addWidget(left, row, 0);
        // The rate is cut to a whole number for display only: 8.5 is listed as %8, while the
        // amount beside it and the uploaded item use 8.5.
        auto *right = KitText::label(QStringLiteral("%") + QString::number(qint64(std::trunc(item.vatRate)))
                                             + QStringLiteral(" KDV  •  ₺")
                                             + invoiceDialogMoney(item.lineTotalWithVat()),
                                     AppTextStyle::bodyMedium);
        lines->addWidget(right, row++, 1, Qt::AlignRight);
    }
    auto *inner = new QFrame;
    inner->setFrameShape(QFrame::HLine);
    inner->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::border.name()));
    lines->addWidget(inner, row++, 0, 1, 2);
    // Captures row by reference, so each call continues below the last one. The label uses the
    // current row and the amount advances it afterwards, which keeps the pair on one line. The
    // object name goes on the amount, not on its label.
    const auto totalRow = [&](const QString &label, double value, bool strong, const QString &name) {
        const AppTextStyle style = strong ? AppTextStyle::titleMedium : AppTextStyle::bodyMedium;
        lines->addWidget(KitText::label(label, style), row, 0);
        auto *amount = KitText::label(QStringLiteral("₺") + invoiceDialogMoney(value), style);
        amount->setObjectName(name);
        if (strong)
            KitText::setColor(amount, AppColors::primary);
        lines->addWidget(amount, row++, 1, Qt::AlignRight);
    };
    totalRow(QStringLiteral("KDV Hariç Matrah:"), totalWithoutVat(), false, QStringLiteral("matrah"));
    totalRow(QStringLiteral("Hesaplanan Toplam KDV:"), totalVat(), false, QStringLiteral("kdv"));
    totalRow(QStringLiteral("Genel Toplam (Ödenecek):"), grandTotal(), true, QStringLiteral("total"));
    column->addWidget(box);

    auto *buttons = new QHBoxLayout;
    m_quick = KitButton::filled(QStringLiteral("Taslak Kaydet (Hızlı Kasa - SMS Beklemez)"),
                                  AppColors::primary);
    m_quick->setObjectName(QStringLiteral("quick"));
    m_full = KitButton::filled(QStringLiteral("Şimdi SMS İle İmzala"), AppColors::info);
    m_full->setObjectName(QStringLiteral("full"));
    buttons->addWidget(m_quick, 3);
    buttons->addWidget(m_full, 2);
    // Both buttons submit the invoice the same way. The flag only decides what follows: false
    // stops at the draft page, true also asks for an SMS code and goes on to signing.
    connect(m_quick, &QPushButton::clicked, this, [this] { startUpload(false); });
    connect(m_full, &QPushButton::clicked, this, [this] { startUpload(true); });
    column->addLayout(buttons);
    column->addStretch();
}

void CreateGibInvoiceDialog::buildSmsStep(QWidget *page)
{
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(14);
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("smsBox"));
    box->setStyleSheet(QStringLiteral("QFrame#smsBox { background: %1; border-radius: 12px; }")
                               .arg(AppColors::primaryContainer.name()));
    auto *inner = new QVBoxLayout(box);
    inner->addWidget(invoiceDialogIcon(QStringLiteral("chat"), AppColors::primary, 36));
    auto *heading = KitText::label(QStringLiteral("GİB SMS Onay Kodu Gönderildi!"),
                                   AppTextStyle::titleMedium);
    heading->setAlignment(Qt::AlignCenter);
    KitText::setColor(heading, AppColors::onPrimaryContainer);
    inner->addWidget(heading);
    // Left empty here because the phone number the code went to is known only after the upload;
    // setStep writes the sentence when the page is entered.
    m_smsText = KitText::label(QString(), AppTextStyle::bodyMedium);
    m_smsText->setObjectName(QStringLiteral("smsText"));
    m_smsText->setWordWrap(true);
    m_smsText->setAlignment(Qt::AlignCenter);
    inner->addWidget(m_smsText);
    column->addWidget(box);
    column->addWidget(KitText::label(QStringLiteral("GİB SMS Onay Şifresi"), AppTextStyle::labelMedium));
    m_code = new QLineEdit;
    m_code->setObjectName(QStringLiteral("smsCode"));
    m_code->setPlaceholderText(QStringLiteral("6 haneli şifreyi giriniz"));
    m_code->setMaxLength(6);
    m_code->setMinimumHeight(44);
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    // The pattern accepts short and empty input on purpose. QLineEdit emits returnPressed only for
    // acceptable input, so with a strict six digits Return on a short code would do nothing,
    // whereas now it reaches startSigning, which shows a message.
    m_code->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("\\d{0,6}")), m_code));
    column->addWidget(m_code);
    m_signButton = KitButton::filled(QStringLiteral("Faturayı Doğrula ve Resmileştir (İmzala)"),
                                       AppColors::primary);
    m_signButton->setObjectName(QStringLiteral("sign"));
    connect(m_signButton, &QPushButton::clicked, this, [this] { startSigning(); });
    // Return is a second way in besides the button. setBusy disables the button but not this
    // field, so the m_busy test in startSigning is what stops a second Return from signing twice.
    connect(m_code, &QLineEdit::returnPressed, this, [this] { startSigning(); });
    column->addWidget(m_signButton);
    column->addStretch();
}

// The identifier, name and total are created empty, since the page is built before any invoice
// exists. setStep fills them each time the signed step is entered, also when the dialog opens on
// an invoice signed earlier.
void CreateGibInvoiceDialog::buildSignedStep(QWidget *page)
{
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(12);
    column->addWidget(invoiceDialogIcon(QStringLiteral("check_circle"), AppColors::primary, 72));
    auto *heading = KitText::label(QStringLiteral("e-Arşiv Fatura Resmiyet Kazandı!"),
                                   AppTextStyle::titleLarge);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    m_signedUuid = KitText::label(QString(), AppTextStyle::bodySmall);
    m_signedUuid->setObjectName(QStringLiteral("signedUuid"));
    m_signedUuid->setAlignment(Qt::AlignCenter);
    m_signedUuid->setWordWrap(true);
    // Lets the user mark and copy the invoice identifier, which a plain label would not allow.
    m_signedUuid->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_signedUuid);
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("signedBox"));
    box->setStyleSheet(QStringLiteral("QFrame#signedBox { background: %1; border-radius: 10px; }")
                               .arg(AppColors::pageBackground.name()));
    auto *grid = new QGridLayout(box);
    grid->addWidget(KitText::label(QStringLiteral("Alıcı:"), AppTextStyle::bodyMedium), 0, 0);
    m_signedName = KitText::label(QString(), AppTextStyle::titleSmall);
    grid->addWidget(m_signedName, 0, 1, Qt::AlignRight);
    grid->addWidget(KitText::label(QStringLiteral("Toplam Tutar:"), AppTextStyle::bodyMedium), 1, 0);
    m_signedTotal = KitText::label(QString(), AppTextStyle::titleSmall);
    KitText::setColor(m_signedTotal, AppColors::primary);
    grid->addWidget(m_signedTotal, 1, 1, Qt::AlignRight);
    column->addWidget(box);
    auto *buttons = new QHBoxLayout;
    QPushButton *share = KitButton::filled(QStringLiteral("WhatsApp İle Paylaş"), QColor(0x25, 0xD3, 0x66));
    QPushButton *done = KitButton::filled(QStringLiteral("Tamamla"), AppColors::primary);
    connect(share, &QPushButton::clicked, this, [this] { shareOnWhatsApp(true); });
    connect(done, &QPushButton::clicked, this, [this] { close(); });
    buttons->addWidget(share);
    buttons->addWidget(done);
    column->addLayout(buttons);
    column->addStretch();
}

// Where the quick path ends. The draft is uploaded but unsigned, so the page explains how to come
// back and sign, and its share button passes false to send the draft wording.
void CreateGibInvoiceDialog::buildDraftStep(QWidget *page)
{
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(12);
    column->addWidget(invoiceDialogIcon(QStringLiteral("box"), AppColors::info, 64));
    auto *heading = KitText::label(QStringLiteral("Fatura Taslağı GİB Sistemine İletildi!"),
                                   AppTextStyle::titleLarge);
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    column->addWidget(heading);
    m_draftUuid = KitText::label(QString(), AppTextStyle::bodySmall);
    m_draftUuid->setObjectName(QStringLiteral("draftUuid"));
    m_draftUuid->setAlignment(Qt::AlignCenter);
    m_draftUuid->setWordWrap(true);
    m_draftUuid->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_draftUuid);
    column->addWidget(invoiceDialogNote(
            QStringLiteral("Fatura taslağı GİB portalına başarıyla yüklendi. Kasa akışını "
                           "aksatmadan satış kapatılabilir. Taslak henüz imzalanmadı ve kendiliğinden "
                           "imzalanmaz: imzalamak için bu satışın faturasını yeniden açıp "
                           "\"Şimdi SMS İle İmzala\" düğmesine basın."),
            AppColors::onPrimaryContainer, AppColors::primaryContainer.name()));
    auto *buttons = new QHBoxLayout;
    QPushButton *share = KitButton::filled(QStringLiteral("WhatsApp İle Paylaş"), QColor(0x25, 0xD3, 0x66));
    // The doubled ampersand shows as a single one on the button, where a lone & would mark a
    // keyboard shortcut. The last argument carries the same words with one ampersand.
    QPushButton *done = KitButton::filled(QStringLiteral("Tamamla && Kapat"), AppColors::primary,
                                          QStringLiteral("Tamamla & Kapat"));
    connect(share, &QPushButton::clicked, this, [this] { shareOnWhatsApp(false); });
    connect(done, &QPushButton::clicked, this, [this] { close(); });
    buttons->addWidget(share);
    buttons->addWidget(done);
    column->addLayout(buttons);
    column->addStretch();
}

// Switches page, title and subtitle together and fills in the texts that depend on the result. It
// reads m_record and m_reportedPhone, so callers set those first; set afterwards, they would leave
// the page with an empty identifier or without the phone number. It leaves the error banner and
// the busy state alone.
void CreateGibInvoiceDialog::setStep(Step step)
{
    m_step = step;
    static const char *const titles[4][2] = {
        { "Resmi GİB e-Arşiv Fatura Kes", "0 TL Maliyetle Doğrudan GİB e-Arşiv Portalı" },
        { "SMS Doğrulama & İmza", "GİB Güvenlik Onayı" },
        { "Fatura Başarıyla Kesildi", "Fatura resmiyet kazandı" },
        { "Fatura Taslağı GİB'e İletildi",
          "Kasayı bekletmeden kaydedildi; imza için satışın faturasını yeniden açın" },
    };
    const int index = static_cast<int>(step);
    m_title->setText(QString::fromUtf8(titles[index][0]));
    m_subtitle->setText(QString::fromUtf8(titles[index][1]));
    m_pages->setCurrentIndex(index);
    const QString uuid = m_record && m_record->gibUuid ? *m_record->gibUuid : QString();
    if (step == Step::smsCode) {
        // An empty number, as when no code was requested or none was reported back, is replaced by
        // a general phrase so that the brackets are not left empty.
        m_smsText->setText(QStringLiteral("Gelir İdaresi Başkanlığı sistemine kayıtlı yetkili cep "
                                          "telefonunuza (")
                           + (m_reportedPhone.isEmpty() ? QStringLiteral("yetkili telefon")
                                                        : m_reportedPhone)
                           + QStringLiteral(") 6 haneli bir SMS şifresi gönderildi."));
        m_code->setFocus();
    } else if (step == Step::signed_) {
        m_signedUuid->setText(QStringLiteral("ETTN / UUID: ") + uuid);
        m_signedName->setText(m_name->text());
        m_signedTotal->setText(QStringLiteral("₺") + invoiceDialogMoney(grandTotal()));
    } else if (step == Step::draftSaved) {
        m_draftUuid->setText(QStringLiteral("ETTN / UUID: ") + uuid);
    }
}

// Besides the buttons it sets m_busy, which the two start functions test. The text fields and the
// close button stay usable during a request, which is why upload copies the fields before it first
// waits and why the coroutines check that the dialog still exists.
void CreateGibInvoiceDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_quick->setEnabled(!busy);
    m_full->setEnabled(!busy);
    m_signButton->setEnabled(!busy);
    // The upload text depends on the current step, so during signing the form's button keeps its
    // normal label. The call that ends the busy state restores the normal labels whatever the step
    // is.
    m_quick->setText(busy && m_step == Step::form
                             ? QStringLiteral("GİB'e İletiliyor...")
                             : QStringLiteral("Taslak Kaydet (Hızlı Kasa - SMS Beklemez)"));
    m_signButton->setText(busy ? QStringLiteral("GİB Tarafından İmzalanıyor...")
                               : QStringLiteral("Faturayı Doğrula ve Resmileştir (İmzala)"));
}

void CreateGibInvoiceDialog::setError(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

// isVisible is also false while the dialog itself, or something around it, is not shown. An error
// set before the dialog appears therefore reads as empty until then.
QString CreateGibInvoiceDialog::errorText() const
{
    return m_error->isVisible() ? m_error->text() : QString();
}

// Resets everything that identifies a buyer but leaves phone and e-mail alone, so an anonymous
// buyer's invoice can still be sent to a number already entered.
void CreateGibInvoiceDialog::applyConsumerDefaults()
{
    m_recipientType = GibRecipientType::consumer;
    m_identifier->setText(kConsumerId);
    m_name->setText(QStringLiteral("Nihai Tüketici"));
    m_city->setText(QStringLiteral("Türkiye"));
    m_taxOffice->clear();
    m_address->clear();
    m_district->clear();
}

// Works out both messages before returning, so two wrong fields are marked in one go. A field
// corrected since the last attempt loses its message here, because an empty text hides the line.
bool CreateGibInvoiceDialog::validate()
{
    const QString identifier = identifierError(m_identifier->text());
    const QString name = nameError(m_name->text());
    m_identifierError->setText(identifier);
    m_identifierError->setVisible(!identifier.isEmpty());
    m_nameError->setText(name);
    m_nameError->setVisible(!name.isEmpty());
    return identifier.isEmpty() && name.isEmpty();
}

// Summed from m_items on each call without rounding in between. Rounding happens only when a
// figure is turned into text.
double CreateGibInvoiceDialog::totalWithoutVat() const
{
    double sum = 0;
    for (const GibInvoiceItem &item : m_items)
        sum += item.lineTotalWithoutVat();
    return sum;
}

double CreateGibInvoiceDialog::totalVat() const
{
    double sum = 0;
    for (const GibInvoiceItem &item : m_items)
        sum += item.vatAmount();
    return sum;
}

// The checks run from the cheapest refusal to the last. A running request ends the call silently;
// missing credentials open the notice before the user is bothered with field errors, since nothing
// could be sent without them; then the fields are checked.
void CreateGibInvoiceDialog::startUpload(bool full)
{
    if (m_busy)
        return;
    if (!m_container->read(gibCredentialsProvider)->state().isConfigured()) {
        showSettingsMissing();
        return;
    }
    if (!validate())
        return;
    // The task starts at once and runs on after its handle is dropped. upload sets the busy state
    // before its first wait, so by the time this call returns a second click is already refused.
    auto task = upload(QPointer(this), full);
    Q_UNUSED(task)
}

// Takes the dialog as a QPointer instead of relying on this, because closing the dialog may
// destroy it during a wait. Until the first co_await it can be used freely; after each one the
// pointer has to be tested before it is touched again.
QCoro::Task<void> CreateGibInvoiceDialog::upload(QPointer<CreateGibInvoiceDialog> dialog, bool full)
{
    const GibCredentials credentials = dialog->m_container->read(gibCredentialsProvider)->state();
    dialog->setBusy(true);
    dialog->setError({});
    GibInvoiceRecipient recipient;
    recipient.identifier = dialog->m_identifier->text().trimmed();
    recipient.titleOrName = dialog->m_name->text().trimmed();
    recipient.taxOffice = dialog->m_taxOffice->text().trimmed();
    recipient.address = dialog->m_address->text().trimmed();
    recipient.district = dialog->m_district->text().trimmed();
    recipient.city = dialog->m_city->text().trimmed();
    if (recipient.city.isEmpty())
        recipient.city = QStringLiteral("Türkiye");
    if (const QString phone = dialog->m_phone->text().trimmed(); !phone.isEmpty())
        recipient.phone = phone;
    if (const QString email = dialog->m_email.trimmed(); !email.isEmpty())
        recipient.email = email;
    recipient.type = dialog->m_recipientType;
    const std::optional<QString> customerId
            = dialog->m_customer ? std::optional(dialog->m_customer->id) : std::nullopt;
    // The shared pointer, like the values copied below, lives in the coroutine. The request keeps
    // what it needs even if the dialog goes away, and edits made to the form while it runs do not
    // change what is sent.
    const std::shared_ptr<GibInvoiceController> controller
            = dialog->m_container->read(gibInvoiceControllerProvider);
    const QList<GibInvoiceItem> items = dialog->m_items;
    const double withoutVat = dialog->totalWithoutVat();
    const double vat = dialog->totalVat();
    const double total = dialog->grandTotal();
    const QString saleId = dialog->m_sale.id;
    try {
        auto uploading = controller->createAndSubmitDraft(customerId, items, std::nullopt, recipient,
                                                          withoutVat, vat, total, saleId,
                                                          credentials.username, credentials.password);
        GibInvoiceRecord record = co_await uploading;
        // If the dialog is gone, only the display is skipped. The draft has already been submitted
        // at this point.
        if (!dialog)
            co_return;
        QString phone;
        // A code is requested only when the user chose to sign now and the record is waiting for
        // one. An invoice that comes back already signed needs none.
        if (full && record.status == GibInvoiceStatus::pendingSms) {
            auto requesting = controller->requestSmsCode(credentials.username, credentials.password);
            phone = co_await requesting;
            if (!dialog)
                co_return;
        }
        // Reached only when both calls succeeded. If the SMS request throws, m_record is not set
        // and the user stays on the form with the error. The record and the phone go in before
        // setStep, which reads them.
        dialog->m_record = record;
        dialog->m_reportedPhone = phone;
        dialog->setBusy(false);
        // A signed record goes to the signed page whichever button was pressed; otherwise the
        // button decides between entering the code and the draft page.
        if (record.status == GibInvoiceStatus::signed_)
            dialog->setStep(Step::signed_);
        else
            dialog->setStep(full ? Step::smsCode : Step::draftSaved);
    } catch (const std::exception &error) {
        if (!dialog)
            co_return;
        dialog->setBusy(false);
        dialog->setError(invoiceDialogErrorText(error));
    }
}

// Refuses while a request runs or before an upload has returned a record, and sign relies on that,
// since it dereferences m_record without a test. A code under five characters gets a message here
// and is not sent.
void CreateGibInvoiceDialog::startSigning()
{
    if (m_busy || !m_record)
        return;
    const QString code = m_code->text().trimmed();
    if (code.size() < 5) {
        setError(QStringLiteral("Lütfen geçerli bir SMS onay kodu giriniz."));
        return;
    }
    auto task = sign(QPointer(this), code);
    Q_UNUSED(task)
}

// The code is taken by value, so it stays valid across the wait. On failure the page, the typed
// code and m_record are left as they were and the user can try again; on success the returned
// record replaces the old one before setStep shows its identifier.
QCoro::Task<void> CreateGibInvoiceDialog::sign(QPointer<CreateGibInvoiceDialog> dialog, QString code)
{
    const GibCredentials credentials = dialog->m_container->read(gibCredentialsProvider)->state();
    dialog->setBusy(true);
    dialog->setError({});
    const std::shared_ptr<GibInvoiceController> controller
            = dialog->m_container->read(gibInvoiceControllerProvider);
    const GibInvoiceRecord record = *dialog->m_record;
    try {
        auto signing = controller->verifySmsAndSign(record.gibUuid.value_or(QString()), record.id,
                                                    code, credentials.username, credentials.password);
        GibInvoiceRecord signedRecord = co_await signing;
        if (!dialog)
            co_return;
        dialog->m_record = signedRecord;
        dialog->setBusy(false);
        dialog->setStep(Step::signed_);
    } catch (const std::exception &error) {
        if (!dialog)
            co_return;
        dialog->setBusy(false);
        dialog->setError(QStringLiteral("İmzalama Başarısız: ")
                         + invoiceDialogErrorText(error));
    }
}

void CreateGibInvoiceDialog::shareOnWhatsApp(bool signedInvoice)
{
    const QString uuid = m_record && m_record->gibUuid ? *m_record->gibUuid : QString();
    const QString message = signedInvoice ? signedMessage(m_name->text(), grandTotal(), uuid)
                                          : quickPathMessage(m_name->text(), grandTotal(), uuid);
    // The message is percent-encoded because its line breaks, blanks and any & in a customer's
    // name would otherwise break up the query: "Sayın" becomes "Say%C4%B1n". StrictMode then takes
    // the finished address as it stands, without trying to repair it.
    const QString address = QStringLiteral("https://") + EnvironmentConfig::current().whatsAppClickToChatHost
            + QStringLiteral("/") + whatsAppNumber(m_phone->text()) + QStringLiteral("?text=")
            + QString::fromUtf8(QUrl::toPercentEncoding(message));
    m_container->read(linkOpenerProvider)->openUrl(QUrl(address, QUrl::StrictMode));
}

// Shown in place of an upload when no credentials are set. It offers the settings dialog but does
// not resume the upload, so the user presses the form's button again afterwards.
void CreateGibInvoiceDialog::showSettingsMissing()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("gibSettingsMissing"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(22, 20, 22, 16);
    column->addWidget(KitText::label(QStringLiteral("GİB Ayarları Eksik"), AppTextStyle::titleLarge));
    auto *text = KitText::label(
            QStringLiteral("e-Arşiv fatura kesebilmek için önce Ayarlar bölümünden GİB İnteraktif "
                           "Vergi Dairesi kullanıcı adı ve şifrenizi tanımlamalısınız."),
            AppTextStyle::bodyMedium);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *dismiss = new QPushButton(QStringLiteral("Kapat"));
    dismiss->setObjectName(QStringLiteral("Kapat"));
    dismiss->setProperty("kind", QStringLiteral("outlined"));
    QPushButton *open = KitButton::filled(QStringLiteral("Ayarları Aç"), AppColors::primary);
    buttons->addWidget(dismiss);
    buttons->addWidget(open);
    column->addLayout(buttons);
    // The handlers run later, possibly after this dialog has gone, so they capture the window as a
    // QPointer and the container directly, and not this. Using content as the connection's context
    // ends the connections together with the notice.
    const QPointer<QWidget> screen(window());
    Container *container = m_container;
    connect(dismiss, &QPushButton::clicked, content, [content] {
        if (HostOverlay *overlay = HostOverlay::containing(content))
            overlay->reject();
    });
    connect(open, &QPushButton::clicked, content, [content, screen, container] {
        // The notice is closed before the settings open over the same window, so the two do not
        // stack.
        if (HostOverlay *overlay = HostOverlay::containing(content))
            overlay->accept();
        if (screen) {
            auto task = GibSettingsDialog::show(screen, container);
            Q_UNUSED(task)
        }
    });
    OverlayDialogOptions options;
    options.maxCardSize = OverlayDialog::fittedCardSize(content, 420);
    auto task = OverlayDialog::show(window(), content, options);
    Q_UNUSED(task)
}

// Stands in for QWidget::close within this class. Inside an overlay the overlay has to be
// dismissed, as hiding only the content would leave the overlay up; used without one, the widget
// just hides.
void CreateGibInvoiceDialog::close()
{
    if (HostOverlay *overlay = HostOverlay::containing(this))
        overlay->reject();
    else
        hide();
}

QCoro::Task<void> CreateGibInvoiceDialog::show(QWidget *screen, Container *container,
                                               std::optional<CustomerEntity> customer,
                                               SaleEntity sale, double amount)
{
    Q_UNUSED(amount) // the figures come from the lines
    auto *content = new CreateGibInvoiceDialog(container, std::move(customer), std::move(sale));
    OverlayDialogOptions options;
    options.maxCardSize = QSize(620, 760);
    // A tap outside the card must not close the dialog, since that would throw away a half-filled
    // form or the page waiting for an SMS code. The header's close button and the buttons on the
    // last pages still close it through close().
    options.closeOnBackdropTap = false;
    auto *overlay = new OverlayDialog(screen->window(), content, options);
    overlay->setDismissible(false);
    auto opening = openOverlay(overlay);
    co_await opening;
}

} // namespace korvane
