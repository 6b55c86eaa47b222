#include "presentation/pages/customers/customer_details_dialogs.h"

#include "config/theme/app_colors.h"
#include "domain/services/detached_task.h"
#include "domain/utils/money_input.h"
#include "domain/utils/number_formatting.h"
#include "domain/utils/safe_money.h"
#include "platform/clock/clock.h"
#include "platform/container/async_value.h"
#include "platform/container/container.h"
#include "platform/logging/log_categories.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/decimal_field.h"
#include "presentation/widgets/kit_form.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/korvane_switch.h"
#include "presentation/widgets/overlay_dialog.h"
#include "presentation/widgets/permission_denied_dialog.h"
#include "providers/customers/customer_providers.h"
#include "providers/customers/installment_providers.h"
#include "providers/settings/settings_providers.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

namespace korvane {

namespace {

const int kInstallmentCounts[] = { 2, 3, 4, 5, 6, 9, 12, 18, 24 };
const int kDebtDialogWidth = 440;
// Room for the wrapped lines measured a little narrower than the card (the scroll area's frame),
// so a form that fits shows no scroll bar.
const int kDebtDialogSlack = 12;

// Takes any text, so a minus sign or a letter reaches the check on save and is answered there
// instead of vanishing as it is typed.
class DebtDialogAmountField final : public DecimalField
{
public:
    explicit DebtDialogAmountField(QWidget *parent)
        : DecimalField([](const QString &text) { return text; }, parent)
    {
        setPrefix(QStringLiteral("₺ "));
        setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    }
};

QLabel *debtDialogFieldLabel(const QString &text, QWidget *parent)
{
    return KitText::label(text,
                          KitText::font(AppTextStyle::labelMedium, QFont::DemiBold),
                          AppColors::muted,
                          parent);
}

// The line under a field where its check speaks; kept while empty so the dialog does not jump.
QLabel *debtDialogErrorLabel(const QString &name, QWidget *parent)
{
    QLabel *label = KitText::label(QString(), AppTextStyle::bodySmall, parent);
    label->setObjectName(name);
    KitText::setColor(label, AppColors::error);
    label->setWordWrap(true);
    label->setMinimumHeight(QFontMetrics(label->font()).lineSpacing());
    return label;
}

void debtDialogShowError(QLabel *label, QWidget *field, const QString &text)
{
    label->setText(text);
    KitForm::setInvalid(field, !text.isEmpty());
}

QComboBox *debtDialogMethodBox(const QString &name, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItem(QStringLiteral("Nakit (Kasa)"), QStringLiteral("cash"));
    box->addItem(QStringLiteral("Kredi Kartı / POS"), QStringLiteral("credit_card"));
    box->addItem(QStringLiteral("Havale / EFT"), QStringLiteral("bank_transfer"));
    return box;
}

// A labelled switch with a subtitle, the switch on the right.
QWidget *debtDialogSwitchRow(const QString &title,
                             const QString &subtitle,
                             KorvaneSwitch *toggle,
                             QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(KitText::label(title, KitText::font(AppTextStyle::bodyMedium, QFont::DemiBold),
                                    AppColors::ink, row));
    QLabel *sub = KitText::label(subtitle, AppTextStyle::bodySmall, row);
    KitText::setColor(sub, AppColors::muted);
    sub->setWordWrap(true);
    texts->addWidget(sub);
    layout->addLayout(texts, 1);
    toggle->setParent(row);
    toggle->setChecked(true);
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

// "İptal" and the primary button with the spinner that stands in its place while work runs.
QHBoxLayout *debtDialogButtons(QPushButton *&cancel,
                               QPushButton *&submit,
                               CircularProgress *&progress,
                               const QString &submitLabel,
                               QWidget *parent)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel = new QPushButton(QStringLiteral("İptal"), parent);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setProperty("kind", QStringLiteral("text"));
    submit = new QPushButton(submitLabel, parent);
    submit->setObjectName(QStringLiteral("submitButton"));
    submit->setMinimumWidth(120);
    auto *spin = new QHBoxLayout(submit);
    spin->setContentsMargins(0, 0, 0, 0);
    progress = new CircularProgress(AppColors::onPrimary, 18, submit);
    progress->hide();
    spin->addWidget(progress, 0, Qt::AlignCenter);
    buttons->addWidget(cancel);
    buttons->addWidget(submit);
    return buttons;
}

void debtDialogSetBusy(QPushButton *cancel,
                       QPushButton *submit,
                       CircularProgress *progress,
                       const QString &label,
                       bool busy)
{
    cancel->setEnabled(!busy);
    submit->setEnabled(!busy);
    submit->setText(busy ? QString() : label);
    progress->setVisible(busy);
}

void debtDialogClose(QWidget *content)
{
    if (HostOverlay *overlay = HostOverlay::containing(content))
        overlay->done(HostOverlay::Accepted);
}

void debtDialogNotify(const QString &text, const QColor &colour)
{
    AppNotificationHost::show({ .text = text, .backgroundColor = colour });
}

QString debtDialogDueText(const CustomerInstallmentEntity &installment)
{
    const QDate due = installment.parsedDueDate().value_or(Clock::instance().now().date());
    return due.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

// ---------------------------------------------------------------------------------------------

QCoro::Task<> CustomerDetailsDialogs::showManualDebtDialog(QWidget *host,
                                                          Container *container,
                                                          CustomerEntity customer)
{
    auto *content = new ManualDebtDialog(container, std::move(customer));
    OverlayDialogOptions options;
    options.maxCardSize = QSize(kDebtDialogWidth, 400);
    co_await OverlayDialog::show(host, content, options);
}

QCoro::Task<> CustomerDetailsDialogs::showPayInstallmentDialog(
        QWidget *host,
        Container *container,
        CustomerEntity customer,
        CustomerInstallmentEntity installment)
{
    auto *content = new PayInstallmentDialog(container, std::move(customer), std::move(installment));
    OverlayDialogOptions options;
    options.maxCardSize = OverlayDialog::fittedCardSize(content, 420);
    co_await OverlayDialog::show(host, content, options);
}

QStringList CustomerDetailsDialogs::planSummaryLines(double total,
                                                     double downPayment,
                                                     int count,
                                                     const QDate &firstDue)
{
    const double financed = std::max(SafeMoney::subtract(total, downPayment), 0.0);
    const QList<double> split = SafeMoney::splitInstallments(financed, count);
    const double each = split.isEmpty() ? 0.0 : split.first();
    const double last = split.isEmpty() ? 0.0 : split.last();

    QStringList lines;
    if (downPayment > 0)
        lines << QStringLiteral("Peşinat: ") + NumberFormatting::plainLira(downPayment)
                        + QStringLiteral(" • Kalan: ") + NumberFormatting::plainLira(financed);
    else
        lines << QStringLiteral("Kalan Tutar: ") + NumberFormatting::plainLira(financed);
    if (std::llabs(SafeMoney::toCents(each) - SafeMoney::toCents(last)) >= 1)
        lines << QStringLiteral("Aylık Taksit: %1 x ").arg(count - 1)
                        + NumberFormatting::plainLira(each) + QStringLiteral(" • Son: ")
                        + NumberFormatting::plainLira(last);
    else
        lines << QStringLiteral("Aylık Taksit: %1 x ").arg(count)
                        + NumberFormatting::plainLira(each);
    lines << QStringLiteral("İlk Ödeme: ") + firstDue.toString(QStringLiteral("dd.MM.yyyy"))
                    + QStringLiteral(" (Her ayın %1. günü)").arg(firstDue.day());
    return lines;
}

std::pair<QDate, QDate> CustomerDetailsDialogs::firstDueDateRange(const QDate &today)
{
    return { today.addDays(-30), today.addDays(1095) };
}

// ---------------------------------------------------------------------------------------------

ManualDebtDialog::ManualDebtDialog(Container *container, CustomerEntity customer, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_customer(std::move(customer))
    , m_firstDueDate(Clock::instance().now().addDays(30))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll);
    m_body = body;
    body->setObjectName(QStringLiteral("debtDialogBody"));
    // The card's own white shows through, so the form and its buttons read as one surface.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, #debtDialogBody { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 22, 24, 12);
    column->setSpacing(8);

    m_title = KitText::label(QString(), AppTextStyle::titleLarge, body);
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    column->addWidget(m_title);
    QLabel *intro = KitText::label(
            m_customer.name + QStringLiteral(" için cari hesaba borç kaydı oluşturulur."),
            AppTextStyle::bodyMedium, body);
    KitText::setColor(intro, AppColors::muted);
    intro->setWordWrap(true);
    column->addWidget(intro);

    // The two-way switch: the chosen half is raised on a pale track.
    auto *modes = new QFrame(body);
    modes->setObjectName(QStringLiteral("modeSwitch"));
    modes->setStyleSheet(QStringLiteral(
            "#modeSwitch { background: %1; border-radius: 10px; }"
            "#modeSwitch QPushButton { background: transparent; border: none; color: %2;"
            " padding: 8px 6px; border-radius: 8px; }"
            "#modeSwitch QPushButton:checked { background: %3; color: %4; font-weight: 600; }")
                                 .arg(AppColors::pageBackground.name(), AppColors::muted.name(),
                                      AppColors::surface.name(), AppColors::primary.name()));
    auto *modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(4, 4, 4, 4);
    modeRow->setSpacing(4);
    m_oneTimeButton = new QPushButton(QStringLiteral("Tek Seferlik Borç"), modes);
    m_oneTimeButton->setObjectName(QStringLiteral("oneTimeMode"));
    m_planButton = new QPushButton(
            KitIcon::icon(QStringLiteral("calendar"), AppColors::muted, 16),
            QStringLiteral("Taksitli Borç Planı"), modes);
    m_planButton->setObjectName(QStringLiteral("planMode"));
    auto *group = new QButtonGroup(modes);
    for (QPushButton *button : { m_oneTimeButton, m_planButton }) {
        button->setCheckable(true);
        group->addButton(button);
        modeRow->addWidget(button, 1);
    }
    m_oneTimeButton->setChecked(true);
    connect(m_planButton, &QPushButton::toggled, this, [this](bool on) { setPlanMode(on); });
    column->addWidget(modes);

    m_amountLabel = debtDialogFieldLabel(QString(), body);
    column->addWidget(m_amountLabel);
    m_amount = new DebtDialogAmountField(body);
    m_amount->setObjectName(QStringLiteral("amountField"));
    column->addWidget(m_amount);
    m_amountError = debtDialogErrorLabel(QStringLiteral("amountError"), body);
    column->addWidget(m_amountError);

    m_planInputs = buildPlanInputs();
    column->addWidget(m_planInputs);

    column->addWidget(debtDialogFieldLabel(QStringLiteral("Açıklama"), body));
    m_note = new QPlainTextEdit(body);
    m_note->setObjectName(QStringLiteral("noteField"));
    m_note->setTabChangesFocus(true);
    m_note->setFixedHeight(QFontMetrics(m_note->font()).lineSpacing() * 2 + 18);
    column->addWidget(m_note);

    m_printPlan = new KorvaneSwitch;
    m_printPlan->setObjectName(QStringLiteral("printPlanSwitch"));
    m_printBox = debtDialogSwitchRow(
            QStringLiteral("Ödeme Planını Fişe Yazdır"),
            QStringLiteral("58/80mm termal sözleşme & döküm çıktısı (müşteri & yetkili imza alanı)"),
            m_printPlan, body);
    column->addWidget(m_printBox);
    column->addStretch(1);

    auto *footer = new QWidget(this);
    m_footer = footer;
    auto *footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(24, 8, 24, 18);
    footerLayout->addLayout(
            debtDialogButtons(m_cancel, m_submit, m_progress, QStringLiteral("Borcu Ekle"), footer));
    outer->addWidget(footer);

    connect(m_amount, &QLineEdit::textChanged, this, [this] {
        debtDialogShowError(m_amountError, m_amount, QString());
        refresh();
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (HostOverlay *overlay = HostOverlay::containing(this))
            overlay->done(HostOverlay::Rejected);
    });
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
    QTimer::singleShot(0, m_amount, [field = m_amount] { field->setFocus(); });
    refresh();
}

QWidget *ManualDebtDialog::buildPlanInputs()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    column->addWidget(debtDialogFieldLabel(QStringLiteral("Taksit Sayısı"), box));
    m_count = new QComboBox(box);
    m_count->setObjectName(QStringLiteral("countBox"));
    for (int count : kInstallmentCounts)
        m_count->addItem(QStringLiteral("%1 Taksit").arg(count), count);
    m_count->setCurrentIndex(1);
    connect(m_count, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    column->addWidget(m_count);

    column->addWidget(debtDialogFieldLabel(QStringLiteral("Alınan Peşinat (₺, Opsiyonel)"), box));
    m_downPayment = new DebtDialogAmountField(box);
    m_downPayment->setObjectName(QStringLiteral("downPaymentField"));
    m_downPayment->setText(QStringLiteral("0"));
    connect(m_downPayment, &QLineEdit::textChanged, this, [this] {
        debtDialogShowError(m_downPaymentError, m_downPayment, QString());
        refresh();
    });
    column->addWidget(m_downPayment);
    m_downPaymentError = debtDialogErrorLabel(QStringLiteral("downPaymentError"), box);
    column->addWidget(m_downPaymentError);

    m_methodBox = new QWidget(box);
    auto *methodColumn = new QVBoxLayout(m_methodBox);
    methodColumn->setContentsMargins(0, 0, 0, 0);
    methodColumn->setSpacing(8);
    methodColumn->addWidget(debtDialogFieldLabel(QStringLiteral("Peşinat Ödeme Yöntemi"), m_methodBox));
    m_method = debtDialogMethodBox(QStringLiteral("downPaymentMethod"), m_methodBox);
    methodColumn->addWidget(m_method);
    column->addWidget(m_methodBox);

    column->addWidget(debtDialogFieldLabel(QStringLiteral("İlk Taksit Vade Tarihi"), box));
    m_dueDate = new QPushButton(box);
    m_dueDate->setObjectName(QStringLiteral("firstDueDateButton"));
    m_dueDate->setProperty("kind", QStringLiteral("outlined"));
    m_dueDate->setIcon(KitIcon::icon(QStringLiteral("calendar"), AppColors::primary, 18));
    m_dueDate->setStyleSheet(QStringLiteral("text-align: left; padding-left: 12px;"));
    connect(m_dueDate, &QPushButton::clicked, this, [this] { pickFirstDueDate(); });
    column->addWidget(m_dueDate);

    auto *summaryBox = new QFrame(box);
    summaryBox->setObjectName(QStringLiteral("summaryBox"));
    summaryBox->setStyleSheet(QStringLiteral("#summaryBox { background: %1; border-radius: 10px; }")
                                      .arg(AppColors::primaryContainer.name()));
    auto *summaryColumn = new QVBoxLayout(summaryBox);
    summaryColumn->setContentsMargins(12, 10, 12, 10);
    summaryColumn->setSpacing(4);
    summaryColumn->addWidget(KitText::label(QStringLiteral("Ödeme Özeti"),
                                            KitText::font(AppTextStyle::labelLarge, QFont::Bold),
                                            AppColors::onPrimaryContainer, summaryBox));
    m_summary = KitText::label(QString(), AppTextStyle::bodyMedium, summaryBox);
    m_summary->setObjectName(QStringLiteral("planSummary"));
    m_summary->setWordWrap(true);
    summaryColumn->addWidget(m_summary);
    column->addWidget(summaryBox);
    return box;
}

void ManualDebtDialog::setPlanMode(bool plan)
{
    m_planMode = plan;
    if (m_planButton->isChecked() != plan)
        (plan ? m_planButton : m_oneTimeButton)->setChecked(true);
    // The plan's own checks take part only in plan mode.
    if (!plan)
        debtDialogShowError(m_downPaymentError, m_downPayment, QString());
    refresh();
}

void ManualDebtDialog::setFirstDueDate(const QDateTime &date)
{
    m_firstDueDate = date;
    refresh();
}

void ManualDebtDialog::refresh()
{
    m_title->setText(m_planMode ? QStringLiteral("Taksitli Borç Planı Ekle")
                                : QStringLiteral("Elle Borç Ekle"));
    m_amountLabel->setText(m_planMode ? QStringLiteral("Toplam Tutar (₺)")
                                      : QStringLiteral("Borç Tutarı (₺)"));
    m_note->setPlaceholderText(m_planMode ? QStringLiteral("Örn. Çeyiz Paketi / Mobilya")
                                          : QStringLiteral("Örn. Önceki dönem devri"));
    if (!m_submitting)
        m_submit->setText(m_planMode ? QStringLiteral("Planı Başlat") : QStringLiteral("Borcu Ekle"));
    m_planInputs->setVisible(m_planMode);
    m_printBox->setVisible(m_planMode);

    const double total = MoneyInput::liraOrZero(m_amount->text());
    const double down = MoneyInput::liraOrZero(m_downPayment->text());
    m_methodBox->setVisible(down > 0);
    m_dueDate->setText(QLocale(QLocale::Turkish, QLocale::Turkey)
                               .toString(m_firstDueDate.date(), QStringLiteral("dd MMMM yyyy")));
    m_summary->setText(CustomerDetailsDialogs::planSummaryLines(
                               total, down, m_count->currentData().toInt(), m_firstDueDate.date())
                               .join(u'\n'));
    fitCard();
}

void ManualDebtDialog::fitCard()
{
    // The one-time form is short and the plan form long: the card follows, and scrolls only
    // when the window is lower than the form.
    auto *overlay = qobject_cast<OverlayDialog *>(HostOverlay::containing(this));
    if (!overlay)
        return;
    m_body->layout()->activate();
    m_footer->layout()->activate();
    QLayout *form = m_body->layout();
    const int height = (form->hasHeightForWidth() ? form->totalHeightForWidth(kDebtDialogWidth)
                                                  : form->totalSizeHint().height())
            + m_footer->sizeHint().height() + kDebtDialogSlack;
    overlay->setMaxCardSize(QSize(kDebtDialogWidth, height));
}

void ManualDebtDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    fitCard();
}

bool ManualDebtDialog::validate()
{
    const MoneyInput::Reading total = MoneyInput::read(m_amount->text());
    QString amountError = total.refusal;
    if (amountError.isEmpty() && total.kurus.value_or(0) <= 0)
        amountError = QStringLiteral("Sıfırdan büyük bir tutar girin");
    debtDialogShowError(m_amountError, m_amount, amountError);
    bool valid = m_amountError->text().isEmpty();
    if (m_planMode) {
        // An empty down payment is none.
        const MoneyInput::Reading down = MoneyInput::read(m_downPayment->text());
        const qint64 t = total.kurus.value_or(0);
        const qint64 d = down.kurus.value_or(0);
        QString error = down.refusal;
        if (error.isEmpty() && t > 0 && d >= t)
            error = QStringLiteral("Peşinat toplam tutardan az olmalıdır");
        debtDialogShowError(m_downPaymentError, m_downPayment, error);
        valid = valid && error.isEmpty();
    }
    if (!valid)
        KitForm::revealFirstInvalid(this);
    return valid;
}

void ManualDebtDialog::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    debtDialogSetBusy(m_cancel, m_submit, m_progress,
                      m_planMode ? QStringLiteral("Planı Başlat") : QStringLiteral("Borcu Ekle"),
                      submitting);
}

QCoro::Task<> ManualDebtDialog::submit()
{
    if (m_submitting || !validate())
        co_return;
    setSubmitting(true);
    QPointer<ManualDebtDialog> self(this);
    Container *container = m_container;
    const CustomerEntity customer = m_customer;
    const bool plan = m_planMode;
    QString success;
    try {
        const double amount = MoneyInput::read(m_amount->text()).lira();
        const QString note = m_note->toPlainText().trimmed();
        if (!plan) {
            co_await container->read(customersControllerProvider)
                    ->recordManualDebt(customer.id, note, amount);
            success = QStringLiteral("Borç hareketi eklendi.");
        } else {
            const double down = MoneyInput::liraOrZero(m_downPayment->text());
            const auto installments = container->read(installmentsControllerProvider);
            const CustomerInstallmentPlanEntity created
                    = installments->createPlan(customer.id, note, m_method->currentData().toString(),
                                               m_firstDueDate, m_count->currentData().toInt(),
                                               down, amount);
            if (m_printPlan->isChecked()) {
                try {
                    installments->printPlanReceiptForPlanId(customer, created);
                } catch (...) {
                    qCDebug(lcUi).noquote() << QStringLiteral("Taksit planı fiş yazdırma hatası: ")
                                                       + exceptionMessage(std::current_exception());
                }
            }
            success = QStringLiteral("Taksitli borç planı başarıyla oluşturuldu.");
        }
    } catch (...) {
        const QString message = exceptionMessage(std::current_exception());
        if (self) {
            self->setSubmitting(false);
            if (PermissionDeniedDialog::openFor(self, std::current_exception()))
                co_return;
            debtDialogNotify(QStringLiteral("Hata oluştu: ") + message, AppColors::error);
        }
        co_return;
    }
    if (self)
        debtDialogClose(self);
    debtDialogNotify(success, AppColors::primary);
}

QCoro::Task<> ManualDebtDialog::pickFirstDueDate()
{
    QPointer<ManualDebtDialog> self(this);
    const auto [first, last] = CustomerDetailsDialogs::firstDueDateRange(Clock::instance().now().date());
    auto picked = std::make_shared<std::optional<QDate>>();

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 12);
    auto *calendar = new QCalendarWidget(content);
    calendar->setObjectName(QStringLiteral("firstDueDateCalendar"));
    calendar->setLocale(QLocale(QLocale::Turkish, QLocale::Turkey));
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(m_firstDueDate.date());
    // The month and year read white on the green bar (the kit's tool buttons are muted grey).
    calendar->setStyleSheet(QStringLiteral(
            "#qt_calendar_navigationbar { background: %1; }"
            "#qt_calendar_navigationbar QToolButton { color: white; font-weight: 600;"
            " background: transparent; padding: 2px 6px; }"
            "#qt_calendar_navigationbar QSpinBox { color: white; background: transparent; }")
                                    .arg(AppColors::primary.name()));
    column->addWidget(calendar);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("İptal"), content);
    cancel->setProperty("kind", QStringLiteral("text"));
    auto *choose = new QPushButton(QStringLiteral("Seç"), content);
    choose->setObjectName(QStringLiteral("chooseDateButton"));
    buttons->addWidget(cancel);
    buttons->addWidget(choose);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, content, [content] {
        if (HostOverlay *overlay = HostOverlay::containing(content))
            overlay->done(HostOverlay::Rejected);
    });
    connect(choose, &QPushButton::clicked, content, [content, calendar, picked] {
        *picked = calendar->selectedDate();
        if (HostOverlay *overlay = HostOverlay::containing(content))
            overlay->done(HostOverlay::Accepted);
    });

    QWidget *host = HostOverlay::containing(this) ? HostOverlay::containing(this)->parentWidget()
                                                  : window();
    OverlayDialogOptions options;
    options.maxCardSize = QSize(380, 380);
    co_await OverlayDialog::show(host, content, options);
    if (self && *picked)
        self->setFirstDueDate(QDateTime(**picked, m_firstDueDate.time()));
}

// ---------------------------------------------------------------------------------------------

PayInstallmentDialog::PayInstallmentDialog(Container *container,
                                           CustomerEntity customer,
                                           CustomerInstallmentEntity installment,
                                           QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_customer(std::move(customer))
    , m_installment(std::move(installment))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(8);

    QLabel *title = KitText::label(
            QStringLiteral("%1. Taksit Tahsilatı").arg(m_installment.installmentNo),
            AppTextStyle::titleLarge, this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    column->addWidget(title);
    QLabel *facts = KitText::label(
            QStringLiteral("Müşteri: ") + m_customer.name + u'\n' + QStringLiteral("Vade: ")
                    + debtDialogDueText(m_installment) + u'\n' + QStringLiteral("Kalan Taksit: ")
                    + NumberFormatting::plainLira(m_installment.remainingAmount()),
            AppTextStyle::bodyMedium,
            this);
    facts->setObjectName(QStringLiteral("installmentFacts"));
    facts->setWordWrap(true);
    column->addWidget(facts);
    column->addSpacing(4);

    column->addWidget(debtDialogFieldLabel(QStringLiteral("Tahsil Edilen Tutar (₺)"), this));
    m_amount = new DebtDialogAmountField(this);
    m_amount->setObjectName(QStringLiteral("amountField"));
    m_amount->setText(MoneyInput::entryText(m_installment.remainingAmount()));
    column->addWidget(m_amount);
    m_amountError = debtDialogErrorLabel(QStringLiteral("amountError"), this);
    column->addWidget(m_amountError);

    column->addWidget(debtDialogFieldLabel(QStringLiteral("Ödeme Yöntemi"), this));
    m_method = debtDialogMethodBox(QStringLiteral("paymentMethod"), this);
    column->addWidget(m_method);

    column->addWidget(debtDialogFieldLabel(QStringLiteral("Not (Opsiyonel)"), this));
    m_note = new QLineEdit(this);
    m_note->setObjectName(QStringLiteral("noteField"));
    m_note->setPlaceholderText(QStringLiteral("Örn. Elden nakit teslim alındı"));
    column->addWidget(m_note);

    m_printReceipt = new KorvaneSwitch;
    m_printReceipt->setObjectName(QStringLiteral("printReceiptSwitch"));
    column->addWidget(debtDialogSwitchRow(QStringLiteral("Tahsilat Makbuzu Yazdır"),
                                          QStringLiteral("58/80mm termal tahsilat fişi çıktısı"),
                                          m_printReceipt, this));
    column->addSpacing(6);
    column->addLayout(
            debtDialogButtons(m_cancel, m_submit, m_progress, QStringLiteral("Tahsil Et"), this));

    connect(m_amount, &QLineEdit::textChanged, this,
            [this] { debtDialogShowError(m_amountError, m_amount, QString()); });
    connect(m_amount, &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (HostOverlay *overlay = HostOverlay::containing(this))
            overlay->done(HostOverlay::Rejected);
    });
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
    QTimer::singleShot(0, m_amount, [field = m_amount] {
        field->setFocus();
        field->selectAll();
    });
}

bool PayInstallmentDialog::validate()
{
    const MoneyInput::Reading amount = MoneyInput::read(m_amount->text());
    QString error = amount.refusal;
    if (error.isEmpty()) {
        if (amount.kurus.value_or(0) <= 0)
            error = QStringLiteral("Geçerli bir tutar girin");
        // The remainder is whole kuruş: a kuruş above it is more than is owed.
        else if (*amount.kurus > SafeMoney::toCents(m_installment.remainingAmount()))
            error = QStringLiteral("Kalan tutardan fazla girilemez");
    }
    debtDialogShowError(m_amountError, m_amount, error);
    if (!error.isEmpty())
        KitForm::revealFirstInvalid(this);
    return error.isEmpty();
}

void PayInstallmentDialog::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    debtDialogSetBusy(m_cancel, m_submit, m_progress, QStringLiteral("Tahsil Et"), submitting);
}

QCoro::Task<> PayInstallmentDialog::submit()
{
    if (m_submitting || !validate())
        co_return;
    setSubmitting(true);
    const double amount = MoneyInput::liraOrZero(m_amount->text());
    const QString method = m_method->currentData().toString();
    try {
        m_container->read(installmentsControllerProvider)
                ->payInstallment(m_customer.id, m_installment.id, m_note->text().trimmed(), method,
                                 amount);
    } catch (...) {
        setSubmitting(false);
        if (PermissionDeniedDialog::openFor(this, std::current_exception()))
            co_return;
        debtDialogNotify(QStringLiteral("Tahsilat hatası: ")
                                 + exceptionMessage(std::current_exception()),
                         AppColors::error);
        co_return;
    }
    if (m_printReceipt->isChecked()) {
        try {
            queueReceipt(amount, method);
        } catch (...) {
            qCDebug(lcUi).noquote() << QStringLiteral("Taksit tahsilatı fiş yazdırma hatası: ")
                                               + exceptionMessage(std::current_exception());
        }
    }
    debtDialogClose(this);
    debtDialogNotify(QStringLiteral("Taksit tahsilatı başarıyla kaydedildi."), AppColors::primary);
}

void PayInstallmentDialog::queueReceipt(double amount, const QString &method)
{
    const auto installments = m_container->read(installmentsControllerProvider);
    const Settings settings = *m_container->read(settingsProvider);
    const QList<CustomerInstallmentEntity> plan
            = installments->getInstallmentsForPlan(m_installment.planId);

    CustomerInstallmentEntity paid = m_installment;
    qint64 remainingCents = 0;
    int remainingCount = 0;
    std::optional<QString> nextDueDate;
    for (const CustomerInstallmentEntity &entry : plan) {
        if (entry.id == m_installment.id)
            paid = entry;
        const qint64 left = SafeMoney::toCents(entry.remainingAmount());
        if (entry.isPaid() || left <= 0)
            continue;
        ++remainingCount;
        remainingCents += left;
        if (!nextDueDate)
            nextDueDate = entry.dueDate;
    }
    runDetached(queuePaymentReceipt(installments,
                                    m_customer,
                                    paid,
                                    nextDueDate,
                                    method,
                                    remainingCount,
                                    amount,
                                    static_cast<double>(remainingCents) / 100.0,
                                    settings),
                QStringLiteral("PayInstallmentDialog.queueReceipt"));
}

// The payment is recorded whatever happens to its receipt: a refused receipt is only logged,
// and the dialog may be gone by the time the queue answers.
QCoro::Task<> PayInstallmentDialog::queuePaymentReceipt(std::shared_ptr<InstallmentsNotifier> installments,
                                                        CustomerEntity customer,
                                                        CustomerInstallmentEntity paid,
                                                        std::optional<QString> nextDueDate,
                                                        QString method,
                                                        int remainingCount,
                                                        double amount,
                                                        double remainingDebt,
                                                        Settings settings)
{
    try {
        auto queued = installments->queueInstallmentPaymentReceipt(std::move(customer),
                                                                   std::move(paid),
                                                                   std::move(nextDueDate),
                                                                   std::move(method),
                                                                   remainingCount,
                                                                   amount,
                                                                   remainingDebt,
                                                                   std::move(settings));
        co_await queued;
    } catch (...) {
        qCDebug(lcUi).noquote() << QStringLiteral("Taksit tahsilatı fiş yazdırma hatası: ")
                                           + exceptionMessage(std::current_exception());
    }
}

} // namespace korvane
