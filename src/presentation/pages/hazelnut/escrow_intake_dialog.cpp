/*
 * Runs the form that takes in a customer's hazelnuts on escrow, from typed weights to a stored
 * batch with its receipt, sack labels and message. compute() turns the typed texts into figures;
 * refresh() shows them after each edit, and validate() and save() read them afresh, so what is
 * shown and what is stored come from the same arithmetic. save() stores the batch first and prints
 * or sends afterwards, so a failing printer cannot undo or repeat the intake. Both save() and
 * quickAddWarehouse() are coroutines the dialog may not outlive, so they work on copies and
 * guarded pointers after a wait. showAddEscrowDialog() loads the warehouses before building the
 * dialog.
 */
#include "presentation/pages/hazelnut/escrow_intake_dialog.h"

#include "config/theme/app_colors.h"
#include "domain/services/detached_task.h"
#include "domain/utils/fixed_decimals.h"
#include "infrastructure/hazelnut/hazelnut_receipt_service.h"
#include "platform/clock/clock.h"
#include "presentation/pages/hazelnut/hazelnut_formats.h"
#include "presentation/pages/hazelnut/hazelnut_messages.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/kit_form.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/hazelnut/hazelnut_providers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include <cmath>

namespace korvane {

namespace {

// Background of the closing notice when the batch is stored but a later step left a warning; a
// save without warnings uses the green.
const QColor kIntakeWarningOrange { 0xF9, 0x73, 0x16 };

// Display text only: the warehouse id travels as the item's data, so this wording can change
// without touching what save() reads.
QString intakeNameOf(const WarehouseEntity &w)
{
    return w.name + QStringLiteral(" (Mevcut: ") + HazelnutFormats::kg(w.currentStockKg)
            + QStringLiteral(" kg)");
}

// Adds a caption and value row to `box`. The value label starts empty and is handed back through
// `value`, so that refresh() can fill it later; `name` becomes its object name.
QLabel *intakeFigureLine(QVBoxLayout *box, QWidget *parent, const QString &caption, QLabel **value,
                         const QFont &font, const QColor &color, const QString &name)
{
    auto *row = new QHBoxLayout;
    QLabel *left = KitText::label(caption, AppTextStyle::bodyMedium, parent);
    KitText::setColor(left, AppColors::muted);
    row->addWidget(left, 1);
    *value = KitText::label(QString(), font, color, parent);
    (*value)->setObjectName(name);
    row->addWidget(*value);
    box->addLayout(row);
    return left;
}

} // namespace

// Never fails: unreadable input falls back to a default, so the figures can follow half-typed
// text. Example: gross 1000, 20 sacks at 1.0 kg and rendiment 52.4 give a tare of 20, a net of 980
// and an equivalent of 52.4 / 50 * 980 = 1027.04 kg. Rejecting bad input is left to validate().
EscrowIntakeDialog::Figures EscrowIntakeDialog::compute(const QString &gross,
                                                        const QString &sacks,
                                                        const QString &tarePerSack,
                                                        const QString &totalTare,
                                                        const QString &rendiment,
                                                        bool totalTareMode)
{
    Figures f;
    f.grossKg = HazelnutFormats::finiteOr(gross, 0.0);
    // Only a whole number counts as a sack count; an empty text or "12.5" gives 0 sacks, and so no
    // tare in per-sack mode.
    bool ok = false;
    const int n = sacks.trimmed().toInt(&ok);
    f.sacks = ok ? n : 0;
    f.tarePerSack = HazelnutFormats::finiteOr(tarePerSack, 1.0);
    f.totalTare = HazelnutFormats::finiteOr(totalTare, 0.0);
    // The mode picks one source and ignores the other, so text left in the hidden tare field has
    // no effect. With 20 sacks at 1.0 and a total of 35, the tare is 20 kg per sack mode and 35 kg
    // in total mode.
    f.tareKg = totalTareMode ? f.totalTare : f.sacks * f.tarePerSack;
    if (f.grossKg > 0) {
        const double net = roundToDecimals(f.grossKg - f.tareKg, 2);
        // A tare larger than the gross shows as 0 rather than a negative net; grossError() is what
        // stops such an entry from being saved.
        f.netKg = net > 0 ? net : 0.0;
    }
    f.rendiment = HazelnutFormats::finiteOr(rendiment, 50.0);
    // 50 is the base: at rendiment 50 the equivalent is the net itself, at 45 a net of 1000 counts
    // as 900. A rendiment of 0 or less leaves the net as it is, instead of zeroing it or turning
    // it negative.
    f.equivalentKg = f.rendiment > 0 ? f.rendiment / 50.0 * f.netKg : f.netKg;
    return f;
}

// Returns the message to show, or nullopt when the text passes. The caller must pass the tare of
// the mode in use, since the gross is judged against it.
std::optional<QString> EscrowIntakeDialog::grossError(const QString &text, double tareKg)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("Brüt kilo zorunludur.");
    const auto value = HazelnutFormats::parseTyped(text);
    if (!value || !std::isfinite(*value) || *value <= 0)
        return QStringLiteral("Geçerli kilo giriniz.");
    // Equality fails too: a gross of 20 kg with a tare of 20 kg would leave a net of 0.
    if (!(*value > tareKg))
        return QStringLiteral("Brüt kilo daradan (") + HazelnutFormats::kg(tareKg)
                + QStringLiteral(" kg) büyük olmalıdır.");
    return std::nullopt;
}

// Asked only in total-tare mode. Unlike the gross, 0 passes here, which means the whole gross is
// net; an empty text does not, so the user has to state it.
std::optional<QString> EscrowIntakeDialog::totalTareError(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("Dara giriniz.");
    const auto value = HazelnutFormats::parseTyped(text);
    if (!value || !std::isfinite(*value) || *value < 0)
        return QStringLiteral("Geçerli dara giriniz.");
    return std::nullopt;
}

// Both bounds are included: 30 and 65 pass, 29.9 and 65.1 do not. compute() has no such range, so
// the live figures still follow a value this refuses.
std::optional<QString> EscrowIntakeDialog::rendimentError(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("Randıman zorunludur.");
    const auto value = HazelnutFormats::parseTyped(text);
    // NaN needs its own test because it compares false with both bounds and would slip through; an
    // infinite value is caught by the range.
    if (!value || std::isnan(*value) || *value < 30 || *value > 65)
        return QStringLiteral("Geçerli randıman (30-65) giriniz.");
    return std::nullopt;
}

// Builds the fields in the order they appear, then connects them and picks the tare mode. The
// order matters at the end: refresh() writes to the figure labels and the label checkbox, so
// nothing may trigger it before those exist.
EscrowIntakeDialog::EscrowIntakeDialog(Container &container, CustomerEntity customer,
                                       QList<WarehouseEntity> warehouses, QWidget *parent)
    : HazelnutFormDialog(QStringLiteral("Yeni Emanet Fındık Girişi"), QStringLiteral("scale"),
                         AppColors::primary, parent)
    , m_container(&container)
    , m_customer(std::move(customer))
    , m_warehouses(std::move(warehouses))
{
    setObjectName(QStringLiteral("escrowIntakeDialog"));
    addText(m_customer.name + QStringLiteral(" adına emanet fındık kabulü."));

    QComboBox *warehouse = addChoice(QStringLiteral("warehouse"),
                                     QStringLiteral("Giriş Yapılacak Depo / Silo *"));
    m_quickAdd = attachButton(warehouse, QStringLiteral("add"), QStringLiteral("Hızlı Yeni Depo Ekle"));
    // The slot cannot wait for a coroutine, so the task is started detached, with a name to go
    // with it.
    connect(m_quickAdd, &QToolButton::clicked, this, [this] {
        runDetached(quickAddWarehouse(), QStringLiteral("quickAddWarehouse"));
    });
    fillWarehouses(QString());

    beginRow();
    addLineField(QStringLiteral("gross"), QStringLiteral("Brüt Kilo (Kg) *"), QString(),
                 QStringLiteral("kg"));
    addLineField(QStringLiteral("sacks"), QStringLiteral("Çuval Adedi"), QString(),
                 QStringLiteral("adet"))
            ->setText(QStringLiteral("0"));
    endRow();

    beginRow();
    // Both tare fields are created in the same row and setTotalTareMode() shows one of them. Each
    // carries a button that leads to the other mode.
    QLineEdit *perSack = addLineField(QStringLiteral("tarePerSack"),
                                      QStringLiteral("Çuval Başı Dara (Kg)"), QString(),
                                      QStringLiteral("kg"));
    perSack->setText(QStringLiteral("1.0"));
    // setTotalTareMode() finds the two swap buttons again by their tooltips, so these texts must
    // stay identical to the ones there.
    QToolButton *toTotal = attachButton(perSack, QStringLiteral("change"),
                                        QStringLiteral("Toplam Dara Moduna Geç"));
    QLineEdit *total = addLineField(QStringLiteral("totalTare"),
                                    QStringLiteral("Toplam Dara (Kantar/Araç) *"), QString(),
                                    QStringLiteral("kg"));
    QToolButton *toPerSack = attachButton(total, QStringLiteral("change"),
                                          QStringLiteral("Çuval Başı Dara Moduna Geç"));
    addLineField(QStringLiteral("rendiment"), QStringLiteral("Randıman (R) *"),
                 QStringLiteral("Örn: 52.4"), QStringLiteral("R"))
            ->setText(QStringLiteral("50.0"));
    endRow();
    connect(toTotal, &QToolButton::clicked, this, [this] { setTotalTareMode(true); });
    connect(toPerSack, &QToolButton::clicked, this, [this] { setTotalTareMode(false); });

    // The live figures.
    auto *figures = new QWidget(this);
    figures->setObjectName(QStringLiteral("intakeFigures"));
    figures->setAttribute(Qt::WA_StyledBackground);
    // The selector names the widget, so the background and rounding do not spread to the labels
    // inside it. It has to match the object name set above.
    figures->setStyleSheet(QStringLiteral("#intakeFigures { background: %1; border-radius: 10px; }")
                                   .arg(AppColors::primaryContainer.name()));
    auto *figureColumn = new QVBoxLayout(figures);
    figureColumn->setContentsMargins(14, 10, 14, 10);
    figureColumn->setSpacing(6);
    {
        auto *row = new QHBoxLayout;
        // This row is built by hand because its left label changes too: refresh() writes tare and
        // gross into it, whereas intakeFigureLine() is for rows with a fixed caption.
        m_tareLine = KitText::label(QString(), AppTextStyle::bodyMedium, figures);
        m_tareLine->setObjectName(QStringLiteral("tareLine"));
        KitText::setColor(m_tareLine, AppColors::muted);
        row->addWidget(m_tareLine, 1);
        m_rendimentLine = KitText::label(QString(), KitText::font(AppTextStyle::bodyMedium, QFont::DemiBold),
                                         AppColors::ink, figures);
        m_rendimentLine->setObjectName(QStringLiteral("rendimentLine"));
        row->addWidget(m_rendimentLine);
        figureColumn->addLayout(row);
    }
    intakeFigureLine(figureColumn, figures, QStringLiteral("Hesaplanan Net Kilo:"), &m_netLine,
                     KitText::font(AppTextStyle::titleLarge, QFont::Bold),
                     HazelnutFormats::successGreen, QStringLiteral("netLine"));
    intakeFigureLine(figureColumn, figures, QStringLiteral("50 Randıman Baz Eşdeğeri:"),
                     &m_equivalentLine, KitText::font(AppTextStyle::bodyMedium, QFont::DemiBold),
                     AppColors::ink, QStringLiteral("equivalentLine"));
    addSection()->addWidget(figures);

    addLineField(QStringLiteral("ticket"), QStringLiteral("Kantar Fiş No (Opsiyonel)"),
                 QStringLiteral("Boş bırakılırsa otomatik üretilir"));
    addNote(QStringLiteral("note"), QStringLiteral("Parti Notu / Açıklama"),
            QStringLiteral("Örn: 2026 Çakıldak fındığı"));

    auto *options = new QWidget(this);
    options->setObjectName(QStringLiteral("intakeOptions"));
    options->setAttribute(Qt::WA_StyledBackground);
    options->setStyleSheet(QStringLiteral("#intakeOptions { border: 1px solid %1; border-radius: 10px; }")
                                   .arg(AppColors::border.name()));
    auto *optionColumn = new QVBoxLayout(options);
    optionColumn->setContentsMargins(12, 8, 12, 8);
    m_receipt = new QCheckBox(QStringLiteral("Emanet Teslim / Kantar Makbuzu Yazdır"), options);
    m_receipt->setObjectName(QStringLiteral("printReceipt"));
    m_receipt->setChecked(true);
    // Created without text: refresh() writes it, since the wording depends on the number of sacks.
    m_labels = new QCheckBox(options);
    m_labels->setObjectName(QStringLiteral("printLabels"));
    m_whatsapp = new QCheckBox(options);
    m_whatsapp->setObjectName(QStringLiteral("sendWhatsApp"));
    // Without a phone number the box is disabled and its text says why; save() then treats it as
    // not ticked.
    m_whatsapp->setEnabled(!m_customer.phone.trimmed().isEmpty());
    m_whatsapp->setText(m_customer.phone.trimmed().isEmpty()
                                ? QStringLiteral("WhatsApp ile Gönder (Telefon Kayıtlı Değil)")
                                : QStringLiteral("WhatsApp ile Makbuz Gönder (") + m_customer.phone
                                          + QStringLiteral(")"));
    optionColumn->addWidget(m_receipt);
    optionColumn->addWidget(m_labels);
    optionColumn->addWidget(m_whatsapp);
    addSection()->addWidget(options);
    // Remembers the user's own choice, apart from the tick shown. Without it, clearing the sack
    // field for a moment would lose the choice, because refresh() unticks the box at 0 sacks.
    connect(m_labels, &QCheckBox::toggled, this, [this](bool on) {
        if (m_labels->isEnabled())
            m_labelsWanted = on;
    });

    addButtons(QStringLiteral("Emanet Girişini Kaydet"), QStringLiteral("check"), AppColors::primary);
    setOnConfirm([this] { runDetached(save(), QStringLiteral("saveEscrowIntake")); });

    // Connected only now, after the starting texts are set, so those do not call refresh() while
    // the form is still being built. The ticket and note are left out, as no figure depends on
    // them.
    for (const QString &key : { QStringLiteral("gross"), QStringLiteral("sacks"),
                                QStringLiteral("tarePerSack"), QStringLiteral("totalTare"),
                                QStringLiteral("rendiment") })
        connect(lineField(key), &QLineEdit::textChanged, this, [this] { refresh(); });
    // Hides the total-tare field and, through its refresh(), fills the figures for the first time.
    setTotalTareMode(false);
}

// Rebuilds the choices from m_warehouses and selects `selectId`. An empty or unknown id selects
// the first entry; findData() answers -1 for an unknown one.
void EscrowIntakeDialog::fillWarehouses(const QString &selectId)
{
    QComboBox *box = choice(QStringLiteral("warehouse"));
    box->clear();
    for (const WarehouseEntity &w : m_warehouses)
        box->addItem(intakeNameOf(w), w.id);
    const int at = selectId.isEmpty() ? 0 : box->findData(selectId);
    box->setCurrentIndex(at < 0 ? 0 : at);
}

// Switches which tare field is shown and counts. The text of the hidden field is kept, so
// switching back restores the earlier figures.
void EscrowIntakeDialog::setTotalTareMode(bool on)
{
    m_totalTareMode = on;
    setFieldVisible(QStringLiteral("tarePerSack"), !on);
    setFieldVisible(QStringLiteral("totalTare"), on);
    // m_swap ends up as the button on the visible tare field: in total mode that is the one
    // offering the per-sack mode, and the other way round. It stays null if no tooltip matches.
    m_swap = nullptr;
    for (QToolButton *b : findChildren<QToolButton *>())
        if (b->toolTip() == (on ? QStringLiteral("Çuval Başı Dara Moduna Geç")
                                : QStringLiteral("Toplam Dara Moduna Geç")))
            m_swap = b;
    refresh();
}

// Reads the fields anew on each call and caches nothing, so a caller gets the figures of the text
// as it stands now.
EscrowIntakeDialog::Figures EscrowIntakeDialog::figures() const
{
    return compute(lineField(QStringLiteral("gross"))->text(),
                   lineField(QStringLiteral("sacks"))->text(),
                   lineField(QStringLiteral("tarePerSack"))->text(),
                   lineField(QStringLiteral("totalTare"))->text(),
                   lineField(QStringLiteral("rendiment"))->text(), m_totalTareMode);
}

// Rewrites the live figures and brings the label checkbox in line with the sack count. It runs on
// each edit of a number field and on a change of tare mode.
void EscrowIntakeDialog::refresh()
{
    const Figures f = figures();
    m_tareLine->setText(QStringLiteral("Dara: ") + HazelnutFormats::kg(f.tareKg)
                        + QStringLiteral(" kg  (Brüt: ") + HazelnutFormats::kg(f.grossKg)
                        + QStringLiteral(" kg)"));
    m_rendimentLine->setText(fixedDecimals(f.rendiment, 1) + QStringLiteral(" Randıman"));
    m_netLine->setText(HazelnutFormats::kgWithUnit(f.netKg));
    // The equivalent is rounded here for display only; compute() leaves it unrounded.
    m_equivalentLine->setText(HazelnutFormats::kgWithUnit(roundToDecimals(f.equivalentKg, 3)));
    const bool sacks = f.sacks >= 1;
    // Keeps the ticks set below from reaching the toggled handler, which would otherwise have to
    // tell them from the user's own.
    const QSignalBlocker block(m_labels);
    m_labels->setEnabled(sacks);
    if (sacks) {
        m_labels->setText(QStringLiteral("Çuval Etiketlerini Yazdır (") + QString::number(f.sacks)
                          + QStringLiteral(" Adet Çuval)"));
        // Brings back the remembered choice: ticked at 5 sacks, unticked and disabled at 0, ticked
        // again at 8.
        m_labels->setChecked(m_labelsWanted);
    } else {
        m_labels->setText(QStringLiteral("Çuval Etiketi Yazdır (Çuval adedi 0 ise basılmaz)"));
        m_labels->setChecked(false);
    }
}

// Checks the three fields together and passes each its result, so the user sees all the problems
// at once; a field that passes gets an empty text.
bool EscrowIntakeDialog::validate()
{
    const Figures f = figures();
    const auto gross = grossError(lineField(QStringLiteral("gross"))->text(), f.tareKg);
    // In per-sack mode the total-tare field is hidden, so it is not checked: an error there would
    // block the save with nothing visible to correct.
    const auto tare = m_totalTareMode ? totalTareError(lineField(QStringLiteral("totalTare"))->text())
                                      : std::nullopt;
    const auto rendiment = rendimentError(lineField(QStringLiteral("rendiment"))->text());
    setError(QStringLiteral("gross"), gross.value_or(QString()));
    setError(QStringLiteral("totalTare"), tare.value_or(QString()));
    setError(QStringLiteral("rendiment"), rendiment.value_or(QString()));
    if (gross || tare || rendiment) {
        KitForm::revealFirstInvalid(this);
        return false;
    }
    return true;
}

// Stores the batch, then prints and sends as ticked, then closes the dialog and shows one notice.
// Failure before the batch is stored leaves the form open for another try; failure after it is
// only reported, and the dialog still closes.
QCoro::Task<> EscrowIntakeDialog::save()
{
    // A second confirm must not store a second batch: isSaving() stops it while a save is running,
    // m_committed once the batch is stored.
    if (m_committed || isSaving() || !validate() || !m_container)
        co_return;
    // Everything the later steps need is copied here, because the dialog may be destroyed during a
    // co_await. After the first wait no member may be touched except through `self`.
    QPointer<EscrowIntakeDialog> self = this;
    const Figures f = figures();
    const CustomerEntity customer = m_customer;
    const QString warehouseId = choice(QStringLiteral("warehouse"))->currentData().toString();
    const QString ticket = trimmedText(QStringLiteral("ticket"));
    const QString note = trimmedText(QStringLiteral("note"));
    const bool printReceipt = m_receipt->isChecked();
    // The tick alone is not enough: a disabled box, or a count of 0, means there are no labels to
    // print.
    const bool printLabels = m_labels->isEnabled() && m_labels->isChecked() && f.sacks > 0;
    const bool sendText = m_whatsapp->isEnabled() && m_whatsapp->isChecked();
    QPointer<QObject> screen = m_screen;
    QPointer<Container> box = m_container;
    const std::shared_ptr<HazelnutController> controller
            = m_container->read(hazelnutControllerProvider);

    setSaving(true);
    CustomerHazelnutEscrowEntity batch;
    try {
        // In total-tare mode the sacks weigh nothing of their own, so a total tare of 0 stores
        // the net that was shown rather than one less the sacks.
        batch = controller->addEscrowBatch(customer.id, warehouseId, f.grossKg, f.sacks,
                                           m_totalTareMode ? f.totalTare : 0.0,
                                           m_totalTareMode ? 0.0 : f.tarePerSack, f.rendiment,
                                           ticket.isEmpty() ? std::nullopt : std::optional(ticket),
                                           note.isEmpty() ? std::nullopt : std::optional(note));
    } catch (...) {
        // Nothing was stored, so the form is released with its input intact and m_committed still
        // false; the user can confirm again.
        const QString error = HazelnutFormats::currentErrorText();
        setSaving(false);
        HazelnutFormats::notifyFailure(error);
        co_return;
    }
    // The batch is stored: from here on nothing may store it again, whatever fails.
    m_committed = true;

    // Each later step has its own try block, so that one failing does not keep the next from
    // running. Their errors are gathered here for the closing notice.
    QStringList warnings;
    std::optional<Settings> settings;
    try {
        // If this throws, `settings` stays empty and the printing is still attempted with it.
        settings = controller->resolvePrinterSettings(std::nullopt);
    } catch (...) {
        warnings << QStringLiteral("Ayarlar: ") + HazelnutFormats::currentErrorText();
    }
    // The customer's total over all batches, for the receipt and the message. It is summed after
    // the store; if the list cannot be read, the remaining weight of this batch stands in, so the
    // 0 set for summing is not left behind.
    double totalRemaining = batch.remainingKg;
    try {
        totalRemaining = 0.0;
        for (const CustomerHazelnutEscrowEntity &e : controller->getCustomerEscrows(customer.id))
            totalRemaining += e.remainingKg;
    } catch (...) {
        totalRemaining = batch.remainingKg;
        warnings << QStringLiteral("Emanet toplamı: ") + HazelnutFormats::currentErrorText();
    }
    if (printReceipt) {
        try {
            auto printing = controller->printEscrow(customer, batch, totalRemaining, settings);
            co_await printing;
        } catch (...) {
            const QString error = HazelnutFormats::currentErrorText();
            qWarning().noquote() << QStringLiteral("[AddEscrowDialog] Makbuz yazdırma hatası: ") + error;
            warnings << QStringLiteral("Makbuz: ") + error;
        }
    }
    if (printLabels) {
        try {
            auto printing = controller->printSackLabels(customer, batch, f.sacks, settings);
            co_await printing;
        } catch (...) {
            const QString error = HazelnutFormats::currentErrorText();
            qWarning().noquote() << QStringLiteral("[AddEscrowDialog] Çuval etiketi yazdırma hatası: ") + error;
            warnings << QStringLiteral("Etiket: ") + error;
        }
    }
    // The page or the container may have gone while the printing was awaited, so both guarded
    // pointers are tested again before use.
    if (sendText && !customer.phone.trimmed().isEmpty() && screen && box) {
        try {
            // The business name comes from the printer settings when they could be read, and is
            // looked up separately when not.
            const QString business = settings ? settings->businessName : HazelnutMessages::businessName(*box);
            const QString text = HazelnutReceiptService::formatEscrowWhatsAppMessage(business, customer, batch,
                                                                                     totalRemaining);
            auto sending = HazelnutMessages::send(screen, *box, QStringLiteral("hazelnut_escrow_created"), text,
                                                  customer.phone);
            co_await sending;
        } catch (...) {
            // Only logged, not added to `warnings`: the closing notice speaks of printing
            // problems, so a failed message does not turn it orange.
            qWarning().noquote() << QStringLiteral("[AddEscrowDialog] WhatsApp gönderme hatası: ")
                            + HazelnutFormats::currentErrorText();
        }
    }
    const QString receiptNo = batch.receiptNo.value_or(QString());
    // The dialog may already be gone. The notice below is shown either way, as it is built from
    // local copies.
    if (self)
        self->finish(true);
    AppNotification notice;
    if (!warnings.isEmpty()) {
        // Says first that the batch is stored, so a printing problem does not lead the user to
        // enter it again. Several warnings are joined into one line.
        notice.text = receiptNo + QStringLiteral(" kaydedildi ancak yazdırma uyarısı: ")
                + warnings.join(QStringLiteral(" | "));
        notice.backgroundColor = kIntakeWarningOrange;
        notice.duration = std::chrono::milliseconds(5000);
    } else {
        notice.text = receiptNo + QStringLiteral(" fişiyle ") + HazelnutFormats::kg(batch.netKg)
                + QStringLiteral(" kg emanet fındık kaydedildi ve yazdırıldı.");
        notice.backgroundColor = HazelnutFormats::successGreen;
    }
    AppNotificationHost::show(std::move(notice));
}

// Opens a small form over this dialog, stores the new warehouse and selects it in the list. The
// other fields of the intake form are left as typed.
QCoro::Task<> EscrowIntakeDialog::quickAddWarehouse()
{
    QPointer<EscrowIntakeDialog> self = this;
    QPointer<Container> box = m_container;
    auto *form = new HazelnutFormDialog(QStringLiteral("Hızlı Depo / Silo Tanımla"),
                                        QStringLiteral("warehouse"), AppColors::primary);
    form->setObjectName(QStringLiteral("quickWarehouseDialog"));
    QLineEdit *name = form->addLineField(QStringLiteral("name"), QStringLiteral("Depo Adı *"),
                                         QStringLiteral("Örn: Depo 2, Silo B"));
    form->addButtons(QStringLiteral("Ekle"), QStringLiteral("add"), AppColors::primary);
    // Shared by the confirm handler, which writes the new id, and this coroutine, which reads it
    // after the form closes. It stays empty when the form is closed without storing.
    auto created = std::make_shared<std::optional<QString>>();
    form->setOnConfirm([form, box, created] {
        const QString trimmed = form->trimmedText(QStringLiteral("name"));
        // A blank name leaves the form open and stores nothing.
        if (trimmed.isEmpty() || !box)
            return;
        WarehouseEntity w;
        w.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        w.name = trimmed;
        // The form asks for the name only, so the capacity gets a fixed starting value.
        w.capacityKg = 50000;
        w.createdAt = w.updatedAt = Clock::instance().now();
        try {
            box->read(hazelnutControllerProvider)->saveWarehouse(w);
        } catch (...) {
            // The small form stays open; the user may try another name.
            return;
        }
        // Makes readers of the provider fetch the list again. This dialog holds its own copy,
        // which is reloaded further down.
        box->invalidate(warehousesProvider);
        *created = w.id;
        form->finish(true);
    });
    // Delayed to the next turn of the event loop, when the form has been put on screen. With
    // `name` as the context object, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, name, [name] { name->setFocus(); });
    auto opened = HazelnutFormDialog::open(HostOverlay::containing(this)->parentWidget(), form, 380);
    co_await opened;
    // Tests in turn that the intake dialog still exists, that a warehouse was stored, and that the
    // container is there to read from.
    if (!self || !*created || !box)
        co_return;
    try {
        self->m_warehouses = box->read(hazelnutControllerProvider)->getWarehouses();
    } catch (...) {
        // The warehouse is stored but the list could not be read: the old list and selection stay
        // as they were.
        co_return;
    }
    // The list is replaced before this call, so the new id is found and becomes the selection that
    // save() reads.
    self->fillWarehouses(**created);
}

// Entry point: loads the warehouses, opens the dialog over `host` and finishes when it closes. If
// loading fails, the user gets a notice and no dialog opens. `container` is not used here after
// the wait.
QCoro::Task<> EscrowIntakeDialog::showAddEscrowDialog(QWidget *host, Container &container,
                                                      CustomerEntity customer)
{
    QPointer<QWidget> screen = host;
    QList<WarehouseEntity> warehouses;
    try {
        warehouses = container.read(hazelnutControllerProvider)->getWarehouses();
    } catch (...) {
        HazelnutFormats::notifyFailure(HazelnutFormats::currentErrorText());
        co_return;
    }
    if (!screen)
        co_return;
    auto *dialog = new EscrowIntakeDialog(container, std::move(customer), std::move(warehouses));
    // Set before opening, so the calling page is known by the time the user can confirm.
    dialog->setCallingScreen(host);
    auto shown = HazelnutFormDialog::openScrolling(host, dialog, 520);
    co_await shown;
}

} // namespace korvane
