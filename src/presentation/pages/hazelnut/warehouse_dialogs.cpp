/*
 * Runs the modal dialogs that change warehouses: stock going out, transfer between two warehouses,
 * editing, archiving and adding. A form dialog builds its fields, hands a confirm handler to the
 * form and then waits until the form is done. The handler checks the typed text, marks faulty
 * fields and stops, or passes the write to warehouseDialogsRun, which calls the hazelnut
 * controller and reports the outcome. Deleting uses a plain confirmation instead of a form, and
 * transfer and delete first show a notice and end when the stock or the choice of targets rules
 * the action out. As the application can close while a dialog waits, the container is kept as a
 * QPointer and tested just before the write.
 */
#include "presentation/pages/hazelnut/warehouse_dialogs.h"

#include "config/theme/app_colors.h"
#include "platform/clock/clock.h"
#include "presentation/pages/hazelnut/hazelnut_form_dialog.h"
#include "presentation/pages/hazelnut/hazelnut_formats.h"
#include "presentation/widgets/confirm_dialog.h"
#include "presentation/widgets/kit_form.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "providers/hazelnut/hazelnut_providers.h"

#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

#include <cmath>

namespace korvane {

namespace {

// Accent of the transfer form and of the two notices that can replace it, so the refusal looks
// like part of the same action.
const QColor kDialogsTransferBlue { 0x19, 0x76, 0xD2 };
const QColor kDialogsAmber { 0xB8, 0x87, 0x0E };

// Turns an empty field into "no value", so that optional notes and locations reach the controller
// as nullopt and not as an empty string. It does not trim: the callers pass trimmedText, which is
// why a field holding only spaces also counts as empty.
std::optional<QString> warehouseDialogsOptional(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Runs a form's operation: the saving flag while it runs, then close and the success notice, or
// the saving flag cleared and "Hata: " with the inputs kept.
void warehouseDialogsRun(HazelnutFormDialog *form,
                      const std::function<QString()> &operation)
{
    // Set before the operation starts and taken back only in the failure branch, because on
    // success the form is finished instead.
    form->setSaving(true);
    QString success;
    try {
        // The operation runs synchronously and returns the success text. This is what lets the
        // callers pass lambdas that capture their locals by reference: the lambda is done before
        // those locals go out of scope.
        success = operation();
    } catch (...) {
        // Must be read inside the catch block: the call takes no argument, so it can know the
        // failure only through the exception being handled.
        const QString error = HazelnutFormats::currentErrorText();
        form->setSaving(false);
        HazelnutFormats::notifyFailure(error);
        return;
    }
    // The success text is already a local string here, so the notice that follows needs nothing
    // from the form once it has been finished.
    form->finish(true);
    HazelnutFormats::notifySuccess(success);
}

// Shows a ConfirmDialog and returns its result. It serves both the one-button notices, whose
// callers ignore the result, and the delete question, which compares it with
// HostOverlay::Accepted. The texts are taken by value so that they live in the coroutine for as
// long as it is suspended.
QCoro::Task<int> warehouseDialogsNotice(QWidget *host, ConfirmDialog::Texts texts)
{
    auto *dialog = new ConfirmDialog(host, texts);
    dialog->setObjectName(QStringLiteral("warehouseNotice"));
    auto opened = openOverlay(dialog);
    const int result = co_await opened;
    co_return result;
}

// The line is a frame one pixel high, filled by its background colour.
QFrame *warehouseDialogsDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::border.name()));
    return line;
}

} // namespace

// The code is what the controller receives and the label is only what the user reads, so a label
// can be reworded freely while a code cannot. The order is the order in the combo box, where the
// first entry is the initial choice.
QList<WarehouseDialogs::Reason> WarehouseDialogs::dispatchReasons()
{
    return { { QStringLiteral("SALE_OUT"), QStringLiteral("Fabrika Satışı / Sevk") },
             { QStringLiteral("RETURN_OUT"), QStringLiteral("İade / Diğer Çıkış") } };
}

// Checks a typed amount against the stock and returns the message to show, or nullopt when it is
// valid. The tests go from blank to unreadable to too large, so the user gets the most specific
// message. A nullopt result also guarantees that parseTyped gives a value for the same text, which
// the confirm handlers rely on when they dereference it.
std::optional<QString> WarehouseDialogs::amountError(const QString &text,
                                                     double stockKg,
                                                     const QString &emptyMessage,
                                                     const QString &stockPrefix)
{
    if (text.trimmed().isEmpty())
        return emptyMessage;
    const std::optional<double> value = HazelnutFormats::parseTyped(text);
    // NaN needs its own test because each comparison with it is false, so it would pass both the
    // zero check and the stock check. Infinity gets through here but is stopped by the stock check
    // below.
    if (!value || std::isnan(*value) || *value <= 0)
        return QStringLiteral("Geçerli bir miktar giriniz.");
    // Taking out the whole stock is allowed. With 1200 kg in stock, 1200 passes and 1200.5 is
    // refused. The prefix has to end with an open bracket, since the text added here closes it
    // after the figure.
    if (*value > stockKg)
        return stockPrefix + HazelnutFormats::kg(stockKg) + QStringLiteral(" kg) fazla olamaz.");
    return std::nullopt;
}

// The outgoing rule is the shared one with its own wording; the bracket left open in the prefix is
// closed by amountError.
std::optional<QString> WarehouseDialogs::dispatchAmountError(const QString &text, double stockKg)
{
    return amountError(text, stockKg, QStringLiteral("Miktar giriniz."),
                       QStringLiteral("Mevcut stoktan ("));
}

// Same limits as for an outgoing amount, but the message names the source warehouse, because two
// warehouses are on screen.
std::optional<QString> WarehouseDialogs::transferAmountError(const QString &text, double stockKg)
{
    return amountError(text, stockKg, QStringLiteral("Transfer miktarı giriniz."),
                       QStringLiteral("Kaynak depodaki mevcut stoktan ("));
}

// Blank is valid and means no limit, so it returns before the stock is looked at. A typed number
// must be finite, not negative and at least the present stock: with 3000 kg held, 3000 passes and
// 2999 is refused, and a typed 0 is accepted only when there is no stock.
std::optional<QString> WarehouseDialogs::capacityError(const QString &text, double stockKg)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const std::optional<double> value = HazelnutFormats::parseTyped(text);
    // An infinite capacity would be stored as a number no sync payload can carry.
    if (!value || !std::isfinite(*value) || *value < 0)
        return QStringLiteral("Geçerli bir kapasite değeri giriniz.");
    if (*value < stockKg)
        return QStringLiteral("Kapasite mevcut stoktan (") + HazelnutFormats::kg(stockKg)
                + QStringLiteral(" kg) küçük olamaz.");
    return std::nullopt;
}

// The warehouse is taken by value, since the caller's record may be gone while the dialog is open.
// The container is a reference and cannot be tested for being alive, hence the QPointer made from
// it before the first suspension.
QCoro::Task<> WarehouseDialogs::showDispatchDialog(QWidget *host, Container &container,
                                                   WarehouseEntity warehouse)
{
    QPointer<Container> box = &container;
    auto *form = new HazelnutFormDialog(QStringLiteral("Depodan Mal Çıkışı"),
                                        QStringLiteral("arrow_up"), AppColors::error);
    form->setObjectName(QStringLiteral("dispatchDialog"));
    form->addText(warehouse.name + QStringLiteral(" deposundan mal çıkışı yapılır.\nMevcut Stok: ")
                  + HazelnutFormats::kg(warehouse.currentStockKg) + QStringLiteral(" kg"));
    QComboBox *reason = form->addChoice(QStringLiteral("reason"),
                                        QStringLiteral("Çıkış Nedeni / Türü"));
    // The code travels as item data and is read back through currentData on confirm, so the
    // visible text plays no part in what is stored.
    for (const Reason &r : dispatchReasons())
        reason->addItem(r.label, r.code);
    form->addLineField(QStringLiteral("amount"), QStringLiteral("Çıkış Miktarı (Kg)"), QString(),
                       QStringLiteral("kg"));
    form->addNote(QStringLiteral("note"), QStringLiteral("Açıklama / Sevk No / İrsaliye"));
    form->addButtons(QStringLiteral("Çıkışı Onayla"), QStringLiteral("arrow_up"),
                     AppColors::error);
    // Captures copies of the pointer and the warehouse, because the handler runs later, on a
    // button press, and may run several times if the input is refused or the write fails.
    form->setOnConfirm([form, box, warehouse] {
        const QString amountText = form->lineField(QStringLiteral("amount"))->text();
        const auto error = dispatchAmountError(amountText, warehouse.currentStockKg);
        // Called for a valid amount too, with an empty text, so that a message from an earlier
        // attempt is replaced.
        form->setError(QStringLiteral("amount"), error.value_or(QString()));
        if (error) {
            KitForm::revealFirstInvalid(form);
            return;
        }
        // Dereferenced without a test because dispatchAmountError has just accepted this very
        // text; moving this above the check would break that.
        const double kg = *HazelnutFormats::parseTyped(amountText);
        const QString code = form->choice(QStringLiteral("reason"))->currentData().toString();
        const auto note = warehouseDialogsOptional(form->trimmedText(QStringLiteral("note")));
        warehouseDialogsRun(form, [&]() -> QString {
            // Throwing sends a closed container down the same path as a failed write: the form is
            // released and the message is shown as a failure.
            if (!box)
                throw std::runtime_error("Uygulama kapanıyor.");
            box->read(hazelnutControllerProvider)
                    ->dispatchFromWarehouse(warehouse.id, kg, code, note);
            return HazelnutFormats::kg(kg) + QStringLiteral(" kg fındık çıkışı başarıyla yapıldı.");
        });
    });
    auto opened = HazelnutFormDialog::open(host, form);
    co_await opened;
}

QCoro::Task<> WarehouseDialogs::showTransferDialog(QWidget *host, Container &container,
                                                   WarehouseEntity source)
{
    QPointer<Container> box = &container;
    // Possible targets are the other active warehouses; the source is left out so that stock
    // cannot be moved onto itself. If the provider holds no value, the list stays empty and the
    // notice below is shown instead of the form.
    QList<WarehouseEntity> candidates;
    {
        const auto value = container.read(warehousesProvider);
        if (value->hasValue())
            for (const WarehouseEntity &w : value->value())
                if (w.id != source.id && w.isActive)
                    candidates << w;
    }
    if (candidates.isEmpty()) {
        ConfirmDialog::Texts texts;
        texts.title = QStringLiteral("Transfer Yapılamaz");
        texts.message = QStringLiteral("Transfer yapabilmek için sistemde en az bir başka aktif depo "
                                       "bulunmalıdır. Lütfen önce \"Yeni Depo Ekle\" butonunu "
                                       "kullanarak hedef bir depo oluşturun.");
        texts.confirmLabel = QStringLiteral("Anladım");
        texts.accent = kDialogsTransferBlue;
        auto shown = warehouseDialogsNotice(host, texts);
        co_await shown;
        co_return;
    }
    // Anything up to 0.001 kg counts as empty, so a rounding leftover such as 0.0004 kg does not
    // open the form. Written as a negated "greater than", the test also refuses NaN.
    if (!(source.currentStockKg > 0.001)) {
        ConfirmDialog::Texts texts;
        texts.title = QStringLiteral("Yetersiz Stok");
        texts.message = source.name
                + QStringLiteral(" deposunda transfer edilecek stok bulunmamaktadır (Mevcut Stok: 0 kg).");
        texts.confirmLabel = QStringLiteral("Tamam");
        texts.accent = kDialogsTransferBlue;
        auto shown = warehouseDialogsNotice(host, texts);
        co_await shown;
        co_return;
    }

    auto *form = new HazelnutFormDialog(QStringLiteral("Depolar Arası Transfer"),
                                        QStringLiteral("change"), kDialogsTransferBlue);
    form->setObjectName(QStringLiteral("transferDialog"));
    QVBoxLayout *summary = form->addSection();
    auto *summaryBox = new QWidget(form);
    summaryBox->setObjectName(QStringLiteral("transferSummary"));
    // A plain QWidget does not paint a style sheet background without this attribute. The style is
    // tied to the object name so that the border does not spread to the labels inside.
    summaryBox->setAttribute(Qt::WA_StyledBackground);
    summaryBox->setStyleSheet(QStringLiteral("#transferSummary { background: %1; border: 1px solid %2;"
                                             " border-radius: 10px; }")
                                      .arg(AppColors::pageBackground.name(), AppColors::border.name()));
    auto *summaryColumn = new QVBoxLayout(summaryBox);
    summaryColumn->setContentsMargins(12, 10, 12, 10);
    summaryColumn->setSpacing(8);
    // Builds one line of the summary and returns its name and stock labels. The source line
    // ignores them, as it stays fixed, while the target line keeps them to be rewritten when
    // another warehouse is chosen.
    const auto summaryRow = [&](const QString &icon, const QColor &iconColor, const QString &caption,
                                const QString &name, const QString &stock, const QColor &stockColor,
                                const QString &objectName) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *iconLabel = new QLabel(summaryBox);
        iconLabel->setPixmap(KitIcon::pixmap(icon, iconColor, 18, 2.0));
        iconLabel->setFixedSize(18, 18);
        iconLabel->setScaledContents(true);
        row->addWidget(iconLabel);
        QLabel *text = KitText::label(caption + name, KitText::font(AppTextStyle::bodyMedium, QFont::DemiBold),
                                      AppColors::ink, summaryBox);
        text->setObjectName(objectName + QStringLiteral(":name"));
        // The stretch gives the name the spare width, which pushes the stock figure to the right
        // edge in both rows.
        row->addWidget(text, 1);
        QLabel *amount = KitText::label(stock, KitText::font(AppTextStyle::bodyMedium, QFont::Bold),
                                        stockColor, summaryBox);
        amount->setObjectName(objectName + QStringLiteral(":stock"));
        row->addWidget(amount);
        summaryColumn->addLayout(row);
        return std::pair { text, amount };
    };
    summaryRow(QStringLiteral("arrow_up"), AppColors::error, QStringLiteral("Kaynak Depo: "),
               source.name, HazelnutFormats::kgWithUnit(source.currentStockKg), AppColors::primary,
               QStringLiteral("source"));
    summaryColumn->addWidget(warehouseDialogsDivider(summaryBox));
    // first() is valid here because an empty candidate list has already ended the coroutine. It
    // also matches the combo box, which starts on its first item.
    auto [targetName, targetStock] = summaryRow(
            QStringLiteral("arrow_down"), AppColors::primary, QStringLiteral("Hedef Depo: "),
            candidates.first().name, HazelnutFormats::kgWithUnit(candidates.first().currentStockKg),
            AppColors::muted, QStringLiteral("target"));
    summary->addWidget(summaryBox);
    summary->addSpacing(8);

    QComboBox *target = form->addChoice(QStringLiteral("target"),
                                        QStringLiteral("Hedef Depo / Silo Seçin *"));
    // Items are added in the order of the candidates, with nothing before them, because the change
    // handler and the confirm handler both use the combo index as a position in that list. Sorting
    // the items or adding a "please choose" entry would pick the wrong warehouse.
    for (const WarehouseEntity &w : candidates)
        target->addItem(w.name + QStringLiteral(" (Stok: ") + HazelnutFormats::kg(w.currentStockKg)
                                + QStringLiteral(" kg)"),
                        w.id);
    // Connected after the items are in, so filling the box does not trigger it; the labels already
    // show the first candidate. With the form as context object, the connection ends when the form
    // is destroyed.
    QObject::connect(target, &QComboBox::currentIndexChanged, form,
                     [candidates, targetName = targetName, targetStock = targetStock](int index) {
                         // A combo box reports -1 when nothing is selected, which must not be used
                         // as a list position.
                         if (index < 0 || index >= candidates.size())
                             return;
                         targetName->setText(QStringLiteral("Hedef Depo: ") + candidates[index].name);
                         targetStock->setText(HazelnutFormats::kgWithUnit(candidates[index].currentStockKg));
                     });
    form->addLineField(QStringLiteral("amount"), QStringLiteral("Transfer Edilecek Miktar (Kg) *"),
                       QStringLiteral("Örn: 5000"), QStringLiteral("kg"),
                       QStringLiteral("Maksimum transfer edilebilir: ")
                               + HazelnutFormats::kg(source.currentStockKg) + QStringLiteral(" kg"));
    form->addNote(QStringLiteral("note"), QStringLiteral("Açıklama / Sevk Notu (İsteğe bağlı)"),
                  QStringLiteral("Örn: Silo aktarımı, kurutma sonrası transfer"));
    form->addButtons(QStringLiteral("Transferi Gerçekleştir"), QStringLiteral("change"),
                     kDialogsTransferBlue);
    // Keeps its own copy of the candidates, so the chosen index still refers to the list the combo
    // box was filled from, even if the provider's warehouses have changed since.
    form->setOnConfirm([form, box, source, candidates] {
        const QString amountText = form->lineField(QStringLiteral("amount"))->text();
        const auto error = transferAmountError(amountText, source.currentStockKg);
        form->setError(QStringLiteral("amount"), error.value_or(QString()));
        if (error) {
            KitForm::revealFirstInvalid(form);
            return;
        }
        const double kg = *HazelnutFormats::parseTyped(amountText);
        const int index = form->choice(QStringLiteral("target"))->currentIndex();
        const WarehouseEntity target = candidates.value(index);
        const auto note = warehouseDialogsOptional(form->trimmedText(QStringLiteral("note")));
        warehouseDialogsRun(form, [&]() -> QString {
            if (!box)
                throw std::runtime_error("Uygulama kapanıyor.");
            box->read(hazelnutControllerProvider)
                    ->transferBetweenWarehouses(source.id, target.id, kg, note);
            return HazelnutFormats::kg(kg) + QStringLiteral(" kg fındık ") + target.name
                    + QStringLiteral(" deposuna başarıyla transfer edildi.");
        });
    });
    auto opened = HazelnutFormDialog::open(host, form);
    co_await opened;
}

// The fields start with the stored values, and confirming sends name, location and capacity
// together. Stock and average yield are shown as text only, since they are not edited here.
QCoro::Task<> WarehouseDialogs::showEditWarehouseDialog(QWidget *host, Container &container,
                                                        WarehouseEntity warehouse)
{
    QPointer<Container> box = &container;
    auto *form = new HazelnutFormDialog(QStringLiteral("Depo Bilgilerini Düzenle"),
                                        QStringLiteral("edit"), AppColors::primary);
    form->setObjectName(QStringLiteral("editWarehouseDialog"));
    form->addText(QStringLiteral("Mevcut Stok: ") + HazelnutFormats::kg(warehouse.currentStockKg)
                  + QStringLiteral(" kg • Ort. Randıman: ")
                  + HazelnutFormats::rendiment(warehouse.averageRendiment));
    QLineEdit *name = form->addLineField(QStringLiteral("name"), QStringLiteral("Depo / Silo Adı *"),
                                         QStringLiteral("Örn: Silo 3 - Giresun Merkez Depo"));
    name->setText(warehouse.name);
    QLineEdit *location = form->addLineField(QStringLiteral("location"),
                                             QStringLiteral("Konum / Adres"),
                                             QStringLiteral("Örn: Sanayi Mah. Fındık Cad. No: 12"));
    location->setText(warehouse.location.value_or(QString()));
    QLineEdit *capacity = form->addLineField(QStringLiteral("capacity"),
                                             QStringLiteral("Maksimum Kapasite (Kg)"),
                                             QStringLiteral("Boş bırakılırsa sınırsız kabul edilir"),
                                             QStringLiteral("kg"));
    // A stored capacity of 0 means no limit, so the field is left empty and its hint explains
    // that. Other values are shown as whole kilograms without grouping: 12500.4 appears as 12500.
    if (warehouse.capacityKg > 0)
        capacity->setText(QString::number(std::round(warehouse.capacityKg), 'f', 0));
    form->addButtons(QStringLiteral("Değişiklikleri Kaydet"), QStringLiteral("check"),
                     AppColors::primary);
    form->setOnConfirm([form, box, warehouse] {
        const QString nameText = form->trimmedText(QStringLiteral("name"));
        const QString capacityText = form->lineField(QStringLiteral("capacity"))->text();
        const auto capacityError
                = WarehouseDialogs::capacityError(capacityText, warehouse.currentStockKg);
        // Both fields get their result before either can stop the handler, so a missing name and a
        // bad capacity are marked in one go and revealFirstInvalid sees both.
        form->setError(QStringLiteral("name"),
                       nameText.isEmpty() ? QStringLiteral("Depo adı zorunludur.") : QString());
        form->setError(QStringLiteral("capacity"), capacityError.value_or(QString()));
        if (nameText.isEmpty() || capacityError) {
            KitForm::revealFirstInvalid(form);
            return;
        }
        // Blank has to be handled first: capacityError accepts it without parsing, so only text
        // that is not blank is known to give a number. It becomes 0.0, the stored form of "no
        // limit".
        const double capacityKg = capacityText.trimmed().isEmpty()
                ? 0.0
                : *HazelnutFormats::parseTyped(capacityText);
        const auto locationText = warehouseDialogsOptional(form->trimmedText(QStringLiteral("location")));
        warehouseDialogsRun(form, [&]() -> QString {
            if (!box)
                throw std::runtime_error("Uygulama kapanıyor.");
            // Only name, location and capacity are written for an existing warehouse, so the
            // stock and average this record was opened with can never overwrite newer ones.
            box->read(hazelnutControllerProvider)
                    ->saveWarehouse(warehouse.copyWith(nameText, capacityKg,
                                                       Clock::instance().now(), locationText));
            return nameText + QStringLiteral(" deposu başarıyla güncellendi.");
        });
    });
    auto opened = HazelnutFormDialog::open(host, form);
    co_await opened;
}

// Refuses while there is stock, then asks, then deletes and tells the caller. onDeleted is taken
// by value because it is called after the wait, and it runs only when the deletion has succeeded.
QCoro::Task<> WarehouseDialogs::showDeleteWarehouseDialog(QWidget *host, Container &container,
                                                          WarehouseEntity warehouse,
                                                          std::function<void()> onDeleted)
{
    QPointer<Container> box = &container;
    // Uses the transfer dialog's limit, so a leftover too small to transfer does not block
    // deletion: 0.0004 kg can be deleted, 1 kg cannot.
    if (warehouse.currentStockKg > 0.001) {
        ConfirmDialog::Texts texts;
        texts.title = QStringLiteral("Depo Silinemez");
        texts.icon = QStringLiteral("warning");
        texts.accent = kDialogsAmber;
        texts.message = warehouse.name + QStringLiteral(" deposunda halen ")
                + HazelnutFormats::kg(warehouse.currentStockKg)
                + QStringLiteral(" kg fındık bulunmaktadır.\n\nDepo silinmeden önce tüm stok "
                                 "sıfırlanmalıdır. Mal çıkışı yapabilir veya fındığı başka bir "
                                 "depoya transfer edebilirsiniz.");
        texts.confirmLabel = QStringLiteral("Anladım");
        auto shown = warehouseDialogsNotice(host, texts);
        co_await shown;
        co_return;
    }
    ConfirmDialog::Texts texts;
    texts.title = QStringLiteral("Depoyu Sil / Arşive Al");
    texts.icon = QStringLiteral("trash");
    texts.message = warehouse.name
            + QStringLiteral(" deposunu silmek istediğinize emin misiniz?\n\nDepo pasife alınacak "
                             "ve listelerden kaldırılacaktır. Geçmiş hareket kayıtları denetim ve "
                             "muhasebe için korunacaktır.");
    texts.confirmLabel = QStringLiteral("Evet, Depoyu Sil");
    texts.cancelLabel = QStringLiteral("Vazgeç");
    // The cancel label set above is what makes this a question; the other notices here set only a
    // confirm label.
    auto shown = warehouseDialogsNotice(host, texts);
    const int answer = co_await shown;
    // An answer other than Accepted leaves the warehouse as it is. The container is tested after
    // the wait, since it may have been destroyed while the question was open.
    if (answer != HostOverlay::Accepted || !box)
        co_return;
    // There is no form to hold in a saving state, so warehouseDialogsRun is not used and the
    // failure is caught and reported here.
    try {
        box->read(hazelnutControllerProvider)->deleteWarehouse(warehouse.id);
    } catch (...) {
        HazelnutFormats::notifyFailure(HazelnutFormats::currentErrorText());
        co_return;
    }
    HazelnutFormats::notifySuccess(warehouse.name + QStringLiteral(" deposu başarıyla silindi."));
    // The callback is optional, and calling an empty std::function would throw.
    if (onDeleted)
        onDeleted();
}

// Only the name can stop the form from saving. Unlike the edit form, this one does not run
// capacityError, so the capacity field shows no error.
QCoro::Task<> WarehouseDialogs::showAddWarehouseDialog(QWidget *host, Container &container)
{
    QPointer<Container> box = &container;
    auto *form = new HazelnutFormDialog(QStringLiteral("Yeni Depo / Silo Ekle"),
                                        QStringLiteral("warehouse"), AppColors::primary);
    form->setObjectName(QStringLiteral("addWarehouseDialog"));
    form->addLineField(QStringLiteral("name"), QStringLiteral("Depo Adı *"),
                       QStringLiteral("Örn: Silo 3 - Giresun Merkez Depo"));
    form->addLineField(QStringLiteral("location"), QStringLiteral("Konum / Adres"),
                       QStringLiteral("Örn: Sanayi Mah. Fındık Cad. No: 12"));
    form->addLineField(QStringLiteral("capacity"), QStringLiteral("Kapasite (Kg)"),
                       QStringLiteral("Örn: 50000"), QStringLiteral("kg"));
    form->addButtons(QStringLiteral("Kaydet"), QStringLiteral("add"), AppColors::primary);
    form->setOnConfirm([form, box] {
        const QString name = form->trimmedText(QStringLiteral("name"));
        form->setError(QStringLiteral("name"),
                       name.isEmpty() ? QStringLiteral("Depo adı zorunludur.") : QString());
        if (name.isEmpty()) {
            KitForm::revealFirstInvalid(form);
            return;
        }
        const auto location = warehouseDialogsOptional(form->trimmedText(QStringLiteral("location")));
        // The text has not been checked beforehand, so the optional is tested before it is read.
        // Unreadable text, NaN and infinity all end up as 0.0, while "50000" gives 50000.
        const std::optional<double> typed
                = HazelnutFormats::parseTyped(form->lineField(QStringLiteral("capacity"))->text());
        // What is no usable number means no limit.
        const double capacity = typed && std::isfinite(*typed) ? *typed : 0.0;
        warehouseDialogsRun(form, [&]() -> QString {
            if (!box)
                throw std::runtime_error("Uygulama kapanıyor.");
            WarehouseEntity w;
            // Made inside the operation, so each attempt gets a new id, including a retry after a
            // failed save.
            w.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            w.name = name;
            w.location = location;
            w.capacityKg = capacity;
            // A new warehouse starts without stock; in these dialogs only dispatch and transfer
            // ask the controller to move any.
            w.currentStockKg = 0.0;
            w.averageRendiment = 50.0;
            w.isActive = true;
            // One reading of the clock serves both fields, so a new record has exactly equal
            // creation and update times.
            w.createdAt = w.updatedAt = Clock::instance().now();
            box->read(hazelnutControllerProvider)->saveWarehouse(w);
            return name + QStringLiteral(" deposu başarıyla eklendi.");
        });
    });
    // The coroutine stays suspended here while the form is open; the write itself happens in the
    // confirm handler, not after this wait.
    auto opened = HazelnutFormDialog::open(host, form);
    co_await opened;
}

} // namespace korvane
