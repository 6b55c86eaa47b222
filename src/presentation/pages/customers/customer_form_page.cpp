/*
 * Lays out the form once in the constructor, then lets the width decide between a full-size page
 * and a centred card; painting and backdrop taps use the same isCard() test, so what looks like
 * backdrop also acts like it. Both save buttons run save(), a coroutine that validates the fields,
 * builds one record, has it checked for duplicates and writes it through the customers controller.
 * setSaving() switches the buttons and spinners together with m_saving, which also blocks a second
 * save. The form can be closed while save() is suspended, so the code after each wait first checks
 * that the form still exists.
 */
#include "presentation/pages/customers/customer_form_page.h"

#include "config/theme/app_colors.h"
#include "platform/clock/clock.h"
#include "platform/container/async_value.h"
#include "platform/crypto/uuid.h"
#include "platform/errors/app_error.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/customer_duplicate_dialog.h"
#include "presentation/widgets/customer_entry_fields.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/korvane_surface.h"
#include "providers/customers/customer_providers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {
using namespace Qt::StringLiterals;

namespace {

// Used by the card's style sheet and by its mask; the two must agree, or the mask would cut a
// different curve from the one painted.
constexpr int kCustomerFormCornerRadius = 18;

QWidget *customerFormAvatar(QWidget *parent)
{
    auto *avatar = new QLabel(parent);
    avatar->setFixedSize(72, 72);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setPixmap(KitIcon::pixmap(u"person"_s, AppColors::primary, 36, 2.0));
    // The radius is half of the 72 pixel side, which turns the square label into a circle.
    avatar->setStyleSheet(u"background: %1; border-radius: 36px;"_s.arg(
            AppColors::primaryContainer.name()));
    return avatar;
}

} // namespace

// A customer passed together with isEdit false is dropped, so m_customer has a value only in edit
// mode. record() relies on this when it chooses between changing a copy and starting a new
// account.
CustomerFormPage::CustomerFormPage(Container &container,
                                   bool isEdit,
                                   std::optional<CustomerEntity> customer,
                                   QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_isEdit(isEdit)
    , m_customer(isEdit ? std::move(customer) : std::nullopt)
{
    setObjectName(u"customerFormPage"_s);
    m_card = new QWidget(this);
    m_card->setObjectName(u"customerFormCard"_s);
    m_card->setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget(m_card);
    bar->setObjectName(u"customerFormBar"_s);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(u"#customerFormBar { background: %1; border-bottom: 1px solid %2; }"_s.arg(
            AppColors::surface.name(), AppColors::border.name()));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 8, 12, 8);
    barLayout->setSpacing(8);
    m_close = KitIcon::closeButton(bar, AppColors::ink, u"customerFormClose"_s, u"Kapat"_s);
    barLayout->addWidget(m_close);
    barLayout->addWidget(KitText::label(m_isEdit ? u"Müşteri Düzenle"_s : u"Yeni Müşteri"_s,
                                        KitText::font(AppTextStyle::titleLarge, QFont::Bold),
                                        AppColors::ink),
                         1);
    // Shares the bar's right end with m_topSave: setSaving() shows exactly one of the two.
    m_topProgress = new CircularProgress(AppColors::primary, 20, bar);
    m_topProgress->hide();
    barLayout->addWidget(m_topProgress);
    m_topSave = new QPushButton(m_isEdit ? u"Kaydet"_s : u"Ekle"_s, bar);
    m_topSave->setObjectName(u"customerFormTopSave"_s);
    m_topSave->setProperty("kind", "text");
    barLayout->addWidget(m_topSave);
    layout->addWidget(bar);

    auto *scroll = new QScrollArea(m_card);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    body->setObjectName(u"customerFormBody"_s);
    body->setStyleSheet(u"#customerFormBody { background: %1; }"_s.arg(
            AppColors::pageBackground.name()));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 24, 20, 24);
    column->setSpacing(16);
    column->addWidget(customerFormAvatar(body), 0, Qt::AlignHCenter);
    auto *lead = KitText::label(m_isEdit ? u"Müşteri bilgilerini düzenleyin"_s
                                         : u"Yeni müşteri hesabı oluşturun"_s,
                                AppTextStyle::bodyLarge, body);
    KitText::setColor(lead, AppColors::muted);
    lead->setAlignment(Qt::AlignCenter);
    column->addWidget(lead);

    auto *basics = new QWidget;
    auto *basicsColumn = new QVBoxLayout(basics);
    basicsColumn->setContentsMargins(0, 0, 0, 0);
    basicsColumn->setSpacing(14);
    basicsColumn->addWidget(KitText::label(u"Temel Bilgiler"_s,
                                           KitText::font(AppTextStyle::titleSmall, QFont::Bold),
                                           AppColors::primary));
    m_fields = new CustomerEntryFields({ .nameHint = QString(), .addressLabel = u"Adres"_s },
                                       m_customer, basics);
    basicsColumn->addWidget(m_fields);
    column->addWidget(new KorvaneSurface(basics));

    m_saveButton = new QPushButton(m_isEdit ? u"Değişiklikleri Kaydet"_s : u"Müşteri Ekle"_s,
                                   body);
    m_saveButton->setObjectName(u"customerFormSave"_s);
    m_saveButton->setIcon(KitIcon::icon(m_isEdit ? u"check"_s : u"person_add"_s, Qt::white, 20));
    m_saveButton->setMinimumHeight(54);
    m_saveButton->setCursor(Qt::PointingHandCursor);
    // This layout manages only the spinner inside the button. The button paints its own text and
    // icon, so showing the spinner at the left edge does not move the caption.
    auto *buttonLayout = new QHBoxLayout(m_saveButton);
    buttonLayout->setContentsMargins(16, 0, 0, 0);
    m_saveProgress = new CircularProgress(Qt::white, 20, m_saveButton);
    m_saveProgress->hide();
    buttonLayout->addWidget(m_saveProgress);
    buttonLayout->addStretch(1);
    column->addWidget(m_saveButton);
    column->addStretch(1);
    // The body was created without a parent; the scroll area takes ownership of it here.
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    connect(m_close, &QToolButton::clicked, this, &CustomerFormPage::closeRequested);
    // The returned task can be dropped: a QCoro task starts at once and runs on without its
    // handle.
    connect(m_topSave, &QPushButton::clicked, this, [this] { save(); });
    connect(m_saveButton, &QPushButton::clicked, this, [this] { save(); });
}

void CustomerFormPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!isCard()) {
        m_card->setGeometry(rect());
        m_card->setStyleSheet(u"#customerFormCard { background: %1; }"_s.arg(
                AppColors::pageBackground.name()));
        return;
    }
    // The card keeps a margin on all sides and stops growing at its maximum. A page of 1000 by 700
    // gives min(620, 952) = 620 by min(760, 652) = 652, placed at x 190 and y 24.
    const QSize size(std::min(kMaxCardSize.width(), width() - 2 * kCardMargin),
                     std::min(kMaxCardSize.height(), height() - 2 * kCardMargin));
    m_card->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2),
                              size));
    m_card->setStyleSheet(u"#customerFormCard { background: %1; border-radius: %2px; }"_s.arg(
            AppColors::pageBackground.name())
                                  .arg(kCustomerFormCornerRadius));
    // The bar and the body are square: the card's rounded corners clip them.
    QPainterPath path;
    // The path is in the card's own coordinates and reads its new rect, so this has to come after
    // setGeometry() and be repeated at each new size.
    path.addRoundedRect(QRectF(m_card->rect()), kCustomerFormCornerRadius,
                        kCustomerFormCornerRadius);
    m_card->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void CustomerFormPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The opaque page colour goes first and the translucent black over it, which dims the
    // backdrop. The alpha is int(114.75) = 114.
    p.fillRect(rect(), AppColors::pageBackground);
    if (isCard())
        p.fillRect(rect(), QColor(0, 0, 0, int(0.45 * 255)));
}

void CustomerFormPage::mousePressEvent(QMouseEvent *event)
{
    // The card is a direct child of the page, so its geometry and the event position share one
    // coordinate system. A press inside the card that its children did not take also arrives here
    // and goes to the base class instead of closing the form.
    if (isCard() && !m_card->geometry().contains(event->position().toPoint())) {
        event->accept();
        Q_EMIT closeRequested();
        return;
    }
    QWidget::mousePressEvent(event);
}

// Keeps both buttons in step with m_saving. The lower button stays visible but disabled and gives
// up its icon while the spinner is shown; passing false restores the icon that fits the mode.
void CustomerFormPage::setSaving(bool saving)
{
    m_saving = saving;
    m_topSave->setVisible(!saving);
    m_topProgress->setVisible(saving);
    m_saveButton->setEnabled(!saving);
    m_saveButton->setIcon(saving ? QIcon()
                                 : KitIcon::icon(m_isEdit ? u"check"_s : u"person_add"_s,
                                                 Qt::white, 20));
    m_saveProgress->setVisible(saving);
}

// Builds the record to write. An edit starts from a copy of the loaded customer, so values the
// form does not show are carried over, apart from the two debt dates cleared below. A new account
// gets a fresh id at each call, so save() calls this once and hands the same record to the check
// and the write.
CustomerEntity CustomerFormPage::record() const
{
    CustomerEntity customer;
    if (m_customer) {
        customer = *m_customer;
        customer.oldestDebtDate.reset();
        customer.latestDebtDate.reset();
    } else {
        customer.id = crypto::uuidV4();
        customer.createdAt = Clock::instance().now();
    }
    customer.name = m_fields->upperName();
    customer.phone = m_fields->storedPhone();
    customer.address = m_fields->address();
    return customer;
}

QCoro::Task<> CustomerFormPage::save()
{
    // The m_saving test comes first, so a second click during a running save ends before the
    // fields are validated again.
    if (m_saving || !m_fields->validate())
        co_return;
    // Taken before the first suspension; afterwards it is the only way to tell whether `this` may
    // still be used.
    const QPointer<CustomerFormPage> self(this);
    setSaving(true);
    try {
        // Thrown inside the try block so that it reaches the user through the same notice as a
        // failed write.
        if (m_isEdit && !m_customer)
            throw AppError(u"Düzenlenecek müşteri bulunamadı."_s);
        const CustomerEntity customer = record();
        const auto controller = m_container.read(customersControllerProvider);
        // Each call is a named task: g++ 12 destroys temporaries inside a co_await twice.
        const std::optional<QString> excluded
                = m_isEdit ? std::optional<QString>(customer.id) : std::nullopt;
        // In edit mode the record's own id goes along as the excluded one, since the stored
        // customer would otherwise match itself. The callback lets the check end the busy state
        // while the form is still waiting.
        QCoro::Task<CustomerDuplicateDialog::Outcome> checking
                = CustomerDuplicateDialog::checkBeforeSave(this,
                                                           CustomerDuplicateDialog::Asker::form,
                                                           controller, customer, excluded,
                                                           [this] { setSaving(false); });
        const CustomerDuplicateDialog::Outcome outcome = co_await checking;
        // The form is tested before anything else is touched. Any answer except saveAnyway ends
        // the save with nothing written.
        if (!self || outcome.answer != CustomerDuplicateDialog::saveAnyway)
            co_return;
        // The callback given to the check may have ended the busy state, so it is set again before
        // the write.
        setSaving(true);
        QCoro::Task<> writing = m_isEdit ? controller->updateCustomer(customer)
                                         : controller->addCustomer(customer, true);
        // If the form is closed during this wait, the write is not called off; only the notice and
        // the signal are left out.
        co_await writing;
        if (self) {
            showCustomerSaveNotice(customer.name
                                           + (m_isEdit ? u" güncellendi."_s : u" eklendi."_s),
                                   true);
            setSaving(false);
            // Emitted last, after the busy state has ended, because a receiver may delete the
            // form. Nothing after it touches a member.
            Q_EMIT saved(customer);
        }
        co_return;
    } catch (...) {
        // A failure leaves the form open with its input and falls through to the reset below, so
        // the user can try again.
        if (self)
            showCustomerSaveNotice(u"Hata: "_s + exceptionMessage(std::current_exception()), false);
    }
    if (self)
        setSaving(false);
}

} // namespace korvane
