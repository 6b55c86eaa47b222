/*
 * Shows one stored escrow movement, an intake or a price cut, as a list of labelled values with
 * buttons that print it or send it again. The movement type decides the title, the rows, the
 * buttons and which document goes out. The constructor lays out the rows that `lines` returns and
 * ties each action button to a coroutine that runs detached. Those coroutines first turn the
 * movement back into a batch, and for a cut also into a cut record, since the controller and the
 * message formatter take these types. The dialog works on its own copies of customer and movement
 * and holds the container only weakly, so each action checks it before use.
 */
#include "presentation/pages/hazelnut/escrow_movement_dialog.h"

#include "config/theme/app_colors.h"
#include "domain/services/detached_task.h"
#include "domain/utils/fixed_decimals.h"
#include "domain/utils/number_formatting.h"
#include "infrastructure/hazelnut/hazelnut_receipt_service.h"
#include "presentation/pages/hazelnut/hazelnut_formats.h"
#include "presentation/pages/hazelnut/hazelnut_messages.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/kit_flow_layout.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "providers/hazelnut/hazelnut_providers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

const QColor kMovementGreen { 0x08, 0x6B, 0x48 };
const QColor kMovementAmber { 0xB8, 0x87, 0x0E };

// Counts a text of spaces only as missing, so "  " gets no row, just like an absent value.
bool movementFilled(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty();
}

} // namespace

// An absent type compares unequal to both codes, so it ends in the last return together with any
// unknown code. A new settlement code needs its own branch here, or it is shown as "Cariye
// Alacak".
QString EscrowMovementDialog::settlementLabel(const std::optional<QString> &type)
{
    if (type == QStringLiteral("OFFSET_DEBT"))
        return QStringLiteral("Borca Mahsup");
    if (type == QStringLiteral("CASH_PAID"))
        return QStringLiteral("Kasadan Nakit Ödeme");
    return QStringLiteral("Cariye Alacak");
}

// Fills the gaps of a movement so that the document code gets a complete batch. The id is the
// escrow's, not the movement's own, and the status is fixed to "active" whatever has happened to
// the batch since.
CustomerHazelnutEscrowEntity EscrowMovementDialog::batchRecord(const CustomerEscrowMovementEntity &m)
{
    CustomerHazelnutEscrowEntity b;
    b.id = m.escrowId;
    b.customerId = m.customerId;
    b.warehouseId = m.warehouseId.value_or(QStringLiteral("default"));
    b.warehouseName = m.warehouseName;
    b.receiptNo = m.receiptNo;
    // Without a stored gross weight the net weight stands in. With kg 480 and neither gross nor
    // tare, the batch gets gross 480, tare 0 and net 480, so gross minus tare still equals net.
    b.grossKg = m.grossKg.value_or(m.kg);
    b.sackCount = m.sackCount.value_or(0);
    b.tareKg = m.tareKg.value_or(0.0);
    b.netKg = m.kg;
    b.rendiment = m.rendiment;
    // This is the balance right after the movement, not today's, so a reprint shows the figures of
    // that time.
    b.remainingKg = m.runningBalanceKg;
    b.status = QStringLiteral("active");
    b.notes = m.notes;
    b.createdAt = b.updatedAt = m.date;
    return b;
}

// Here the id is the movement's own, while `escrowId` points to the batch that `batchRecord`
// builds from the same movement. Missing prices and totals become 0, and a missing settlement type
// becomes an empty string.
HazelnutPriceCutEntity EscrowMovementDialog::cutRecord(const CustomerEscrowMovementEntity &m)
{
    HazelnutPriceCutEntity c;
    c.id = m.id;
    c.escrowId = m.escrowId;
    c.customerId = m.customerId;
    c.cutKg = m.kg;
    c.rendiment = m.rendiment;
    c.basePrice50 = m.basePrice50.value_or(0.0);
    c.effectivePrice = m.effectivePrice.value_or(0.0);
    c.totalAmount = m.totalAmount.value_or(0.0);
    c.settlementType = m.settlementType.value_or(QString());
    c.notes = m.notes;
    c.createdAt = m.date;
    return c;
}

QList<EscrowMovementDialog::Line> EscrowMovementDialog::lines(const CustomerEscrowMovementEntity &m,
                                                              const QString &customerName)
{
    // Anything that is not an intake is treated as a price cut, so a further movement type would
    // fall into the cut branch.
    const bool intake = m.type == CustomerEscrowMovementType::escrowIn;
    QList<Line> list { { QStringLiteral("Müşteri"), customerName } };
    if (movementFilled(m.receiptNo))
        list << Line { QStringLiteral("Fiş / Parti No"), *m.receiptNo };
    if (movementFilled(m.warehouseName))
        list << Line { QStringLiteral("Depo"), *m.warehouseName };
    list << Line { QStringLiteral("Randıman"), fixedDecimals(m.rendiment, 1) + QStringLiteral(" R") };
    if (intake) {
        // The optional intake figures get a row only when above zero. The fallback of 0 also
        // covers the absent value, which makes the dereference in the row valid: a movement
        // without a sack count yields 0 and no row.
        if (m.grossKg.value_or(0) > 0)
            list << Line { QStringLiteral("Brüt Kilo"), HazelnutFormats::kgWithUnit(*m.grossKg) };
        if (m.sackCount.value_or(0) > 0)
            list << Line { QStringLiteral("Çuval Sayısı"), QString::number(*m.sackCount) + QStringLiteral(" Adet") };
        if (m.tareKg.value_or(0) > 0)
            list << Line { QStringLiteral("Dara"), HazelnutFormats::kgWithUnit(*m.tareKg) };
        list << Line { QStringLiteral("Net Emanet Kilo"), QStringLiteral("+") + HazelnutFormats::kgWithUnit(m.kg) };
    } else {
        // Unlike the intake figures, these rows are added even when a value is absent, and then
        // show zero. The stored weight carries no sign of its own here: "-" is put before it for a
        // cut and "+" for an intake.
        list << Line { QStringLiteral("Kesilen Miktar"), QStringLiteral("-") + HazelnutFormats::kgWithUnit(m.kg) }
             << Line { QStringLiteral("50 Randıman Taban Fiyat"),
                       QStringLiteral("₺") + HazelnutFormats::kg(m.basePrice50.value_or(0)) + QStringLiteral(" / kg") }
             << Line { QStringLiteral("Net Randımanlı Fiyat"),
                       QStringLiteral("₺") + HazelnutFormats::kg(m.effectivePrice.value_or(0)) + QStringLiteral(" / kg") }
             << Line { QStringLiteral("Toplam Kesim Tutarı"),
                       QStringLiteral("₺") + HazelnutFormats::kg(m.totalAmount.value_or(0)) }
             << Line { QStringLiteral("Ödeme / Tahsilat Tipi"), settlementLabel(m.settlementType) };
    }
    // The empty line is the marker that the constructor turns into the divider, so no real row may
    // have an empty label.
    list << Line {};
    // A balance below zero, such as -0.4, is shown as 0. This affects the row only: printing and
    // the message pass on the unclamped balance.
    list << Line { QStringLiteral("İşlem Sonrası Kalan Emanet"),
                   HazelnutFormats::kgWithUnit(std::max(0.0, m.runningBalanceKg)) };
    if (movementFilled(m.notes))
        list << Line { QStringLiteral("Notlar"), m.notes->trimmed() };
    return list;
}

// The base class is initialised before the members, so `movement` can still be read for title,
// icon and colour before it is moved into `m_movement`.
EscrowMovementDialog::EscrowMovementDialog(Container &container, CustomerEntity customer,
                                           CustomerEscrowMovementEntity movement, QWidget *parent)
    : HazelnutFormDialog(movement.type == CustomerEscrowMovementType::escrowIn
                                 ? QStringLiteral("Emanet Giriş Fişi")
                                 : QStringLiteral("Emanet Fiyat Kesim Bordrosu"),
                         movement.type == CustomerEscrowMovementType::escrowIn ? QStringLiteral("arrow_down")
                                                                               : QStringLiteral("price_check"),
                         movement.type == CustomerEscrowMovementType::escrowIn ? AppColors::primary : kMovementAmber,
                         parent)
    , m_container(&container)
    , m_customer(std::move(customer))
    , m_movement(std::move(movement))
{
    setObjectName(QStringLiteral("movementDetailDialog"));
    addText(m_movement.date.toString(QStringLiteral("dd.MM.yyyy HH:mm")), AppColors::muted);
    QVBoxLayout *section = addSection();
    section->setSpacing(6);
    // Weight and colour are looked up by the label text itself. Changing a label in `lines`
    // without changing it here drops the row back to normal weight and the default ink colour,
    // with no error. Labels of both movement types can share the tables because a key without a
    // row is simply not used.
    const QSet<QString> bold { QStringLiteral("Net Emanet Kilo"), QStringLiteral("Kesilen Miktar"),
                               QStringLiteral("Net Randımanlı Fiyat"), QStringLiteral("Toplam Kesim Tutarı"),
                               QStringLiteral("İşlem Sonrası Kalan Emanet") };
    const QHash<QString, QColor> colors { { QStringLiteral("Net Emanet Kilo"), kMovementGreen },
                                          { QStringLiteral("Kesilen Miktar"), kMovementAmber },
                                          { QStringLiteral("Toplam Kesim Tutarı"), kMovementGreen },
                                          { QStringLiteral("İşlem Sonrası Kalan Emanet"), kMovementGreen } };
    for (const Line &line : lines(m_movement, m_customer.name)) {
        if (line.label.isEmpty()) {
            auto *divider = new QFrame(this);
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::border.name()));
            section->addWidget(divider);
            continue;
        }
        auto *row = new QHBoxLayout;
        QLabel *label = KitText::label(line.label, AppTextStyle::bodyMedium, this);
        KitText::setColor(label, AppColors::muted);
        row->addWidget(label);
        row->addStretch(1);
        QLabel *value = KitText::label(line.value,
                                       KitText::font(AppTextStyle::bodyMedium,
                                                     bold.contains(line.label) ? QFont::Bold : QFont::Normal),
                                       colors.value(line.label, AppColors::ink), this);
        // The object name also carries the label, for example "line:Depo", so a renamed label
        // changes the name the value is found by.
        value->setObjectName(QStringLiteral("line:") + line.label);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Long values such as notes break onto further lines instead of widening the dialog.
        value->setWordWrap(true);
        row->addWidget(value, 1);
        section->addLayout(row);
    }

    QVBoxLayout *actions = addSection();
    // The buttons wrap onto a further line rather than being squeezed.
    auto *buttonBox = new QWidget(this);
    auto *buttons = new KitFlowLayout(buttonBox, 8);
    buttons->setContentsMargins(0, 0, 0, 0);
    // Creates a button and adds it to the row at once, so the order of the calls below is the
    // order on screen. It captures locals by reference, which holds because it is only called
    // inside this constructor.
    const auto button = [&](const QString &text, const QString &icon, const QString &name) {
        auto *b = new QPushButton(text, buttonBox);
        b->setObjectName(name);
        if (!icon.isEmpty())
            b->setIcon(KitIcon::icon(icon, AppColors::primary, 18));
        b->setProperty("kind", QStringLiteral("outlined"));
        b->setMinimumHeight(38);
        buttons->addWidget(b);
        return b;
    };
    connect(button(QStringLiteral("WhatsApp"), QStringLiteral("send"), QStringLiteral("whatsappButton")),
            &QPushButton::clicked, this, [this] { runDetached(sendWhatsApp(), QStringLiteral("movementWhatsApp")); });
    // Labels are offered only for an intake with at least one sack, so 12 sacks give "Etiket (12)"
    // and a cut gives no button. The same test makes the dereference of the count valid.
    if (isIntake() && m_movement.sackCount.value_or(0) > 0)
        connect(button(QStringLiteral("Etiket (") + QString::number(*m_movement.sackCount) + QStringLiteral(")"),
                       QStringLiteral("label"), QStringLiteral("labelsButton")),
                &QPushButton::clicked, this, [this] { runDetached(printLabels(), QStringLiteral("movementLabels")); });
    connect(button(isIntake() ? QStringLiteral("Makbuz Yazdır") : QStringLiteral("Bordro Yazdır"),
                   QStringLiteral("print"), QStringLiteral("printButton")),
            &QPushButton::clicked, this, [this] { runDetached(print(), QStringLiteral("movementPrint")); });
    QPushButton *close = button(QStringLiteral("Kapat"), QString(), QStringLiteral("closeButton"));
    // Setting an invalid QVariant removes the dynamic property, so this button loses the outlined
    // kind the helper gave it.
    close->setProperty("kind", QVariant());
    connect(close, &QPushButton::clicked, this, [this] { finish(false); });
    actions->addWidget(buttonBox);
}

bool EscrowMovementDialog::isIntake() const
{
    return m_movement.type == CustomerEscrowMovementType::escrowIn;
}

QCoro::Task<> EscrowMovementDialog::print()
{
    if (!m_container)
        co_return;
    // Everything needed after the wait is copied into locals first. The rest of the coroutine then
    // touches no member, so closing the dialog while printing runs does not pull data from under
    // it.
    const auto controller = m_container->read(hazelnutControllerProvider);
    const CustomerEntity customer = m_customer;
    const CustomerEscrowMovementEntity movement = m_movement;
    const bool intake = isIntake();
    try {
        if (intake) {
            auto printing = controller->printEscrow(customer, batchRecord(movement), movement.runningBalanceKg);
            co_await printing;
        } else {
            auto printing = controller->printPriceCut(customer, batchRecord(movement), cutRecord(movement),
                                                      movement.runningBalanceKg);
            co_await printing;
        }
    } catch (...) {
        // The error text is fetched inside the handler, while the exception is still the current
        // one. The return keeps the success notice below from appearing after a failure.
        HazelnutFormats::notifyFailureText(QStringLiteral("Yazdırma hatası: ") + HazelnutFormats::currentErrorText());
        co_return;
    }
    if (intake) {
        HazelnutFormats::notifySuccess(QStringLiteral("Emanet teslim makbuzu yazıcıya gönderildi."));
    } else {
        // The notice for a cut is built by hand to carry the same amber as the dialog's title.
        AppNotification notice;
        notice.text = QStringLiteral("Fiyat kesim bordrosu yazıcıya gönderildi.");
        notice.backgroundColor = kMovementAmber;
        AppNotificationHost::show(std::move(notice));
    }
}

QCoro::Task<> EscrowMovementDialog::printLabels()
{
    if (!m_container)
        co_return;
    // The work is handed to the static function with its own copies of customer and batch, so it
    // needs nothing from this dialog once started.
    auto printing = printSackLabels(m_container->read(hazelnutControllerProvider), m_customer,
                                    batchRecord(m_movement));
    co_await printing;
}

// Being static, it can also print a batch that has no movement dialog. The parameters are taken by
// value because a coroutine keeps them in its frame across the wait, and the shared pointer keeps
// the controller alive until printing ends.
QCoro::Task<> EscrowMovementDialog::printSackLabels(std::shared_ptr<HazelnutController> controller,
                                                    CustomerEntity customer, CustomerHazelnutEscrowEntity batch)
{
    try {
        auto printing = controller->printSackLabels(customer, batch);
        co_await printing;
    } catch (...) {
        HazelnutFormats::notifyFailureText(QStringLiteral("Etiket yazdırma hatası: ")
                                           + HazelnutFormats::currentErrorText());
        co_return;
    }
    HazelnutFormats::notifySuccess(QString::number(batch.sackCount)
                                   + QStringLiteral(" adet çuval etiketi yazıcıya gönderildi."));
}

QCoro::Task<> EscrowMovementDialog::sendWhatsApp()
{
    if (!m_container)
        co_return;
    const QString business = HazelnutMessages::businessName(*m_container);
    const CustomerHazelnutEscrowEntity batch = batchRecord(m_movement);
    // The text is complete before sending starts, so the wait does not depend on the records built
    // here. The message key below follows the same intake test and must stay paired with the
    // formatter chosen here.
    const QString text = isIntake()
            ? HazelnutReceiptService::formatEscrowWhatsAppMessage(business, m_customer, batch,
                                                                  m_movement.runningBalanceKg)
            : HazelnutReceiptService::formatPriceCutWhatsAppMessage(business, m_customer, batch,
                                                                    cutRecord(m_movement),
                                                                    m_movement.runningBalanceKg);
    auto sending = HazelnutMessages::send(this, *m_container,
                                          isIntake() ? QStringLiteral("hazelnut_escrow_created")
                                                     : QStringLiteral("hazelnut_price_cut"),
                                          text, m_customer.phone);
    co_await sending;
}

QCoro::Task<> EscrowMovementDialog::showMovementDetailDialog(QWidget *host, Container &container,
                                                             CustomerEntity customer,
                                                             CustomerEscrowMovementEntity movement)
{
    // The dialog is created without a parent and handed to `open` together with the host. Customer
    // and movement are moved in, so the dialog does not depend on the caller's objects.
    auto *dialog = new EscrowMovementDialog(container, std::move(customer), std::move(movement));
    auto shown = HazelnutFormDialog::open(host, dialog, 420);
    co_await shown;
}

} // namespace korvane
