/*
 * Lets the user pick a customer from a searchable, paged list or add a new one in place. Typing
 * goes through a short delay into the search provider; changes of the list provider come back
 * through scheduleRefresh() and refresh(), which fill the model and choose what the list area
 * shows. A click is only reported to the callbacks: the banner and the marked row change when
 * setSelectedCustomer() is called. The add form replaces the list page, checks for duplicates,
 * writes the customer, reloads the list and then passes the customer to handOver(). What differs
 * between sales and orders sits in the config object.
 */
#include "presentation/widgets/customer_picker_widget.h"

#include "config/theme/app_colors.h"
#include "config/turkish_normalization.h"
#include "domain/utils/number_formatting.h"
#include "platform/clock/clock.h"
#include "platform/crypto/uuid.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/customer_duplicate_dialog.h"
#include "presentation/widgets/customer_entry_fields.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_painting.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/search_field.h"
#include "providers/customers/customer_list_providers.h"
#include "providers/customers/customer_providers.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace korvane {
using namespace Qt::StringLiterals;

namespace {

// The painting below counts on this height: 4 pixels of gap above and below leave a box of 64, in
// which the name takes 12 to 34 and the phone 36 to 54.
constexpr int kPickerRowHeight = 72;
const QColor kPickerDebtTint { 0xFE, 0xE2, 0xE2 };

// Rows and banner both take their phone text from here, so a customer without a number reads the
// same in both.
QString pickerPhoneText(const QString &phone)
{
    return phone.trimmed().isEmpty() ? u"Telefon Yok"_s : formatPhoneForDisplay(phone);
}

// Ties the picker to one pair of providers, which it points to but doesn't own. The two controller
// providers have different types, so each has its own pointer, and exactly one is set. A null
// m_sales means m_orders is used unchecked, so they must not both be null.
class PickerConfig final : public CustomerPickerConfig
{
public:
    PickerConfig(const Provider<SalesCustomersController> *sales,
                 const Provider<OrdersCustomersController> *orders,
                 const Provider<TextSetting> &search)
        : m_sales(sales)
        , m_orders(orders)
        , m_search(search)
    { }

    const ProviderBase &controllerProvider() const override
    {
        // The cast gives both branches the common base type; without it the conditional would have
        // two unrelated provider types.
        return m_sales ? static_cast<const ProviderBase &>(*m_sales) : *m_orders;
    }
    // Callers ask for the controller each time instead of keeping it, because a write may replace
    // the one they had.
    std::shared_ptr<CustomersController> readController(Container &container) const override
    {
        if (m_sales)
            return container.read(*m_sales);
        return container.read(*m_orders);
    }
    void updateSearchQuery(Container &container, const QString &text) const override
    {
        container.read(m_search)->setState(text);
    }

private:
    const Provider<SalesCustomersController> *m_sales;
    const Provider<OrdersCustomersController> *m_orders;
    const Provider<TextSetting> &m_search;
};

} // namespace

// Reads the present state and registers no listener here; the picker's constructor does the
// listening, on controllerProvider().
AsyncValue<QList<CustomerEntity>> CustomerPickerConfig::watchCustomers(Container &container) const
{
    return readController(container)->state();
}

// Built on the first call and kept until the program ends, so widgets and running saves may hold
// the reference for as long as they like.
const CustomerPickerConfig &salesCustomerPickerConfig()
{
    static const PickerConfig config(&salesCustomersControllerProvider, nullptr,
                                     salesCustomerSearchQueryProvider);
    return config;
}

const CustomerPickerConfig &ordersCustomerPickerConfig()
{
    static const PickerConfig config(nullptr, &ordersCustomersControllerProvider,
                                     ordersCustomerSearchQueryProvider);
    return config;
}

// The rows of the list, and one more while the next page loads.
class CustomerPickerWidget::Model final : public QAbstractListModel
{
public:
    enum Role { CustomerRole = Qt::UserRole + 1, LoadingRole };

    using QAbstractListModel::QAbstractListModel;

    // Replaces everything as a model reset, which makes pointers from customerAt() invalid. The
    // view may lose its scroll position on a reset, so refresh() saves and restores it around this
    // call.
    void set(QList<CustomerEntity> customers, bool loadingMore, std::optional<QString> selectedId)
    {
        beginResetModel();
        m_customers = std::move(customers);
        m_loadingMore = loadingMore;
        m_selectedId = std::move(selectedId);
        endResetModel();
    }

    // Null for the loading row and for the row -1 of an invalid index: with 20 customers, rows 0
    // to 19 give one and row 20 doesn't. The pointer leads into m_customers and holds only until
    // the next set().
    const CustomerEntity *customerAt(int row) const
    {
        return row >= 0 && row < m_customers.size() ? &m_customers[row] : nullptr;
    }
    // Compares ids, so the row stays marked when the list brings newer data for the same customer.
    bool isSelected(const CustomerEntity &customer) const
    {
        return m_selectedId && *m_selectedId == customer.id;
    }

    // A flat list has no rows below a valid parent. With 20 customers and a page on its way the
    // count is 21.
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_customers.size()) + (m_loadingMore ? 1 : 0);
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const CustomerEntity *customer = customerAt(index.row());
        // Comes before the other role because it is the one question that also has an answer for
        // the row without a customer.
        if (role == LoadingRole)
            return customer == nullptr;
        if (customer && role == Qt::DisplayRole)
            return TurkishNormalization::toTurkishUpperCase(customer->name);
        return {};
    }

private:
    QList<CustomerEntity> m_customers;
    bool m_loadingMore = false;
    std::optional<QString> m_selectedId;
};

namespace {

// Paints a customer row, or the loading arc, from two functions the picker plugs in. Both are
// called without a check, so they must be set before the first paint.
class CustomerPickerRowDelegate final : public QStyledItemDelegate
{
public:
    using Model = QAbstractListModel;
    std::function<const CustomerEntity *(int)> customerAt;
    std::function<bool(const CustomerEntity &)> isSelected;

    using QStyledItemDelegate::QStyledItemDelegate;

    // The same height for each row is what lets the list view run with uniform item sizes.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return { option.rect.width(), kPickerRowHeight };
    }

    // Places the fixed parts first and gives the name and phone what is left. In a row 400 wide
    // starting at 0, the box runs from 2 to 398, the circle ends at 54 and the text starts at 66.
    // On the right, 386 less 30 for the tick is 356; a balance 80 wide and its gap of 12 bring
    // that to 264, so the text gets 198 pixels.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The view uses one painter for its rows, so pen, brush and font must not leak into the
        // next; both ways out of this method restore it.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(option.rect).adjusted(2, 4, -2, -4);
        const CustomerEntity *customer = customerAt(index.row());
        if (!customer) {
            // The next page is loading: a small arc in the middle of the row.
            p->setPen(QPen(AppColors::primary, 2.5, Qt::SolidLine, Qt::RoundCap));
            const QRectF arc(box.center().x() - 10, box.center().y() - 10, 20, 20);
            // Qt counts angles in sixteenths of a degree, counter-clockwise. This starts at the
            // top and runs clockwise through 270 degrees, ending at nine o'clock.
            p->drawArc(arc, 90 * 16, -270 * 16);
            p->restore();
            return;
        }
        const bool selected = isSelected(*customer);
        // A negative balance is a debt; zero is not.
        const bool debt = customer->balance < 0;
        if (selected) {
            p->setPen(Qt::NoPen);
            p->setBrush(AppColors::withOpacity(AppColors::primary, 0.10));
            // A soft shadow: the box drawn next covers it except for a strip of 3 pixels at the
            // bottom, which still fits in the 4 pixels of gap below the box.
            p->drawRoundedRect(box.adjusted(0, 2, 0, 3), 14, 14);
        }
        p->setBrush(selected ? AppColors::primaryContainer : AppColors::surface);
        p->setPen(selected ? QPen(AppColors::primary, 1.5) : QPen(AppColors::border, 1));
        p->drawRoundedRect(box, 12, 12);

        const QRectF circle(box.left() + 12, box.center().y() - 20, 40, 40);
        // Being selected wins over being in debt here and for the letter; the debt still shows in
        // the colour of the balance.
        const QColor circleFill = selected ? AppColors::primary
                : debt                     ? kPickerDebtTint
                                           : AppColors::primaryContainer;
        const QColor letterColour = selected ? Qt::white
                : debt                       ? AppColors::error
                                             : AppColors::onPrimaryContainer;
        p->setPen(Qt::NoPen);
        p->setBrush(circleFill);
        p->drawEllipse(circle);
        p->setPen(letterColour);
        p->setFont(KitText::font(AppTextStyle::titleMedium, QFont::Bold));
        // An empty name has no first letter, so a question mark keeps the circle from being blank.
        const QString letter = customer->name.isEmpty() ? u"?"_s
                                                        : customer->name.left(1).toUpper();
        p->drawText(circle, Qt::AlignCenter, letter);

        qreal right = box.right() - 12;
        if (selected) {
            p->drawPixmap(QPointF(right - 22, box.center().y() - 11),
                          KitIcon::pixmap(u"check_circle"_s, AppColors::primary, 22,
                                          p->device()->devicePixelRatioF()));
        }
        // Taken off for rows without a tick too, so the balances line up down the list: 22 for the
        // icon and 8 of gap.
        right -= 30;
        const QFont balanceFont = KitText::font(AppTextStyle::titleSmall, QFont::Bold);
        p->setFont(balanceFont);
        p->setPen(debt ? AppColors::error : AppColors::primary);
        // The sign is dropped and the colour speaks for it: -150 is formatted as 150 and drawn in
        // the error colour.
        const QString balance = NumberFormatting::plainLira(std::abs(customer->balance));
        const qreal balanceWidth = QFontMetricsF(balanceFont).horizontalAdvance(balance);
        p->drawText(QRectF(right - balanceWidth, box.top(), balanceWidth, box.height()),
                    Qt::AlignVCenter | Qt::AlignRight, balance);
        right -= balanceWidth + 12;

        const qreal textLeft = circle.right() + 12;
        // A very long balance could push the right edge past the start of the text; the width then
        // stops at 0 instead of going negative.
        const qreal textWidth = std::max<qreal>(0, right - textLeft);
        const QFont titleFont = KitText::font(AppTextStyle::bodyLarge, QFont::DemiBold);
        p->setFont(titleFont);
        p->setPen(AppColors::ink);
        p->drawText(QRectF(textLeft, box.top() + 12, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetricsF(titleFont).elidedText(index.data().toString(), Qt::ElideRight,
                                                        textWidth));
        const QFont subtitleFont = KitText::font(AppTextStyle::bodySmall);
        p->setFont(subtitleFont);
        p->setPen(AppColors::muted);
        p->drawText(QRectF(textLeft, box.top() + 36, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetricsF(subtitleFont).elidedText(pickerPhoneText(customer->phone),
                                                           Qt::ElideRight, textWidth));
        p->restore();
    }
};

QPushButton *pickerFilledButton(const QString &label, const QString &icon, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    if (!icon.isEmpty())
        button->setIcon(KitIcon::icon(icon, Qt::white, 18));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(44);
    return button;
}

} // namespace

// Starts with the name the user was searching for. Both callbacks are called without a check, so
// the creator must pass both.
CustomerPickerAddForm::CustomerPickerAddForm(Container &container,
                                             const CustomerPickerConfig &config,
                                             const QString &initialName,
                                             std::function<void(const CustomerEntity &)> onSaved,
                                             std::function<void()> onCancel,
                                             QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_config(config)
    , m_onSaved(std::move(onSaved))
    , m_onCancel(std::move(onCancel))
{
    setObjectName(u"customerPickerAddForm"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    m_back = new QToolButton(this);
    m_back->setObjectName(u"customerPickerAddBack"_s);
    m_back->setIcon(KitIcon::icon(u"arrow_back"_s, AppColors::ink, 22));
    m_back->setIconSize(QSize(22, 22));
    m_back->setAutoRaise(true);
    titleRow->addWidget(m_back);
    titleRow->addWidget(KitText::label(u"Yeni Müşteri Ekle"_s,
                                       KitText::font(AppTextStyle::titleLarge, QFont::Bold),
                                       AppColors::ink),
                        1);
    column->addLayout(titleRow);
    m_fields = new CustomerEntryFields(
            { .nameHint = u"Ad Soyad veya Firma Ünvanı"_s, .addressLabel = u"Adres (Opsiyonel)"_s },
            std::nullopt, this);
    m_fields->nameField()->setText(initialName);
    column->addWidget(m_fields);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_cancel = new QPushButton(u"İptal"_s, this);
    m_cancel->setObjectName(u"customerPickerAddCancel"_s);
    m_cancel->setProperty("kind", "outlined");
    m_cancel->setMinimumHeight(44);
    buttons->addWidget(m_cancel, 1);
    m_save = pickerFilledButton(u"Kaydet ve Seç"_s, QString(), this);
    m_save->setObjectName(u"customerPickerAddSave"_s);
    // The arc lies in the middle of the button itself; setSaving() empties the label while the arc
    // shows, so the two don't overlap.
    auto *saveLayout = new QHBoxLayout(m_save);
    saveLayout->setContentsMargins(0, 0, 0, 0);
    m_saveProgress = new CircularProgress(Qt::white, 20, m_save);
    m_saveProgress->hide();
    saveLayout->addWidget(m_saveProgress, 0, Qt::AlignCenter);
    buttons->addWidget(m_save, 1);
    column->addLayout(buttons);
    column->addStretch(1);

    // Unlike Cancel, the back button stays enabled during a save. The form can therefore be closed
    // while save() is waiting, which is one reason save() looks at `self` after each wait.
    connect(m_back, &QToolButton::clicked, this, [this] { m_onCancel(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_onCancel(); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
}

// m_saving also stops save() from starting twice; the disabled buttons are only the visible side
// of it.
void CustomerPickerAddForm::setSaving(bool saving)
{
    m_saving = saving;
    m_save->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
    m_save->setText(saving ? QString() : u"Kaydet ve Seç"_s);
    m_saveProgress->setVisible(saving);
}

// Ends the form with a stored customer instead of a new one. The callback closes the form and may
// lead to its destruction, hence the check before setSaving(). The customer's name is still read
// afterwards, so the reference must not point into the form; here it belongs to the outcome held
// by save().
void CustomerPickerAddForm::selectExisting(const CustomerEntity &customer)
{
    const QPointer<CustomerPickerAddForm> self(this);
    m_onSaved(customer);
    if (self)
        setSaving(false);
    showCustomerSaveNotice(customer.name + u" seçildi."_s, true);
}

// Runs in steps with a wait between them: duplicate check, perhaps a question, write, reload,
// hand-over. The form or the container may be gone after a wait, so what is needed later is held
// in locals and tested before use.
QCoro::Task<> CustomerPickerAddForm::save()
{
    if (m_saving || !m_fields->validate())
        co_return;
    const QPointer<CustomerPickerAddForm> self(this);
    // Watches the container as `self` watches the form: the write and the reload need it even when
    // the form is no longer there.
    const QPointer<Container> box(&m_container);
    const CustomerPickerConfig &config = m_config;
    setSaving(true);
    try {
        // The entry is copied before the first wait, so the customer that was checked is the one
        // that gets written, whatever happens in the fields meanwhile.
        CustomerEntity customer;
        // The id is made here and not by the write, so the same object can be handed over at the
        // end without reading it back.
        customer.id = crypto::uuidV4();
        customer.name = m_fields->upperName();
        customer.phone = m_fields->storedPhone();
        customer.address = m_fields->address();
        customer.createdAt = Clock::instance().now();
        // Each call is a named task: g++ 12 destroys temporaries inside a co_await twice.
        QCoro::Task<CustomerDuplicateDialog::Outcome> checking
                = CustomerDuplicateDialog::checkBeforeSave(this,
                                                           CustomerDuplicateDialog::Asker::picker,
                                                           config.readController(*box), customer,
                                                           std::nullopt,
                                                           [this] { setSaving(false); });
        // A new customer has no stored record to leave out of the check, so no id is excluded. If
        // a match is found, the busy state is taken back before the question appears.
        const CustomerDuplicateDialog::Outcome outcome = co_await checking;
        if (!self)
            co_return;
        if (outcome.answer == CustomerDuplicateDialog::chooseExisting && outcome.existing) {
            selectExisting(*outcome.existing);
            co_return;
        }
        // A `stop` ends here with the form open and its entries kept. So does `chooseExisting`
        // without a customer, since there is nothing to hand over.
        if (outcome.answer != CustomerDuplicateDialog::saveAnyway || !box)
            co_return;
        // Needed again because a question has switched the busy state off; when nothing was found,
        // this changes nothing.
        setSaving(true);
        QCoro::Task<> writing = config.readController(*box)->addCustomer(customer, true);
        co_await writing;
        // The write rebuilt the list holder: the one to refresh is read again.
        if (box) {
            // Reloads before the hand-over, so the list already had its chance to pick up the new
            // customer when the form closes.
            QCoro::Task<> refreshing = config.readController(*box)->refresh();
            co_await refreshing;
        }
        // A form closed during the write doesn't undo it: the customer is stored and the list
        // reloaded, but nothing is selected and no notice appears.
        if (!self)
            co_return;
        m_onSaved(customer);
        // The callback closes the form and runs the owner's code, so the form is tested once more
        // before it is touched.
        if (self)
            setSaving(false);
        showCustomerSaveNotice(customer.name + u" eklendi ve seçildi."_s, true);
    } catch (...) {
        // After a failure the form stays open with its entries and active buttons, so the user can
        // try again.
        if (self) {
            setSaving(false);
            showCustomerSaveNotice(u"Müşteri eklenirken hata: "_s
                                           + exceptionMessage(std::current_exception()),
                                   false);
        }
    }
}

// Builds the list page with its banner, search row and list area, then connects them and fills
// them. The callbacks may be empty and are tested before each call. The add form is not built here
// but by openAddForm().
CustomerPickerWidget::CustomerPickerWidget(Container &container,
                                           const CustomerPickerConfig &config,
                                           std::optional<CustomerEntity> selectedCustomer,
                                           Callbacks callbacks,
                                           bool padded,
                                           QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_config(config)
    , m_selected(std::move(selectedCustomer))
    , m_callbacks(std::move(callbacks))
{
    setObjectName(u"customerPicker"_s);
    auto *outer = new QVBoxLayout(this);
    const int margin = padded ? 20 : 0;
    outer->setContentsMargins(margin, margin, margin, margin);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);

    m_listPage = new QWidget(m_pages);
    auto *column = new QVBoxLayout(m_listPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The chosen customer.
    m_banner = new QWidget(m_listPage);
    m_banner->setObjectName(u"customerPickerBanner"_s);
    m_banner->setAttribute(Qt::WA_StyledBackground);
    m_banner->setStyleSheet(u"#customerPickerBanner { background: %1; border: 1.5px solid %2; "
                            "border-radius: 14px; }"_s.arg(AppColors::primaryContainer.name(),
                                                           AppColors::primary.name()));
    auto *bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(14, 12, 8, 12);
    bannerRow->setSpacing(12);
    auto *tick = new QLabel(m_banner);
    tick->setFixedSize(36, 36);
    tick->setAlignment(Qt::AlignCenter);
    tick->setPixmap(KitIcon::pixmap(u"check"_s, Qt::white, 20, 2.0));
    tick->setStyleSheet(u"background: %1; border-radius: 18px; border: none;"_s.arg(
            AppColors::primary.name()));
    bannerRow->addWidget(tick);
    auto *bannerText = new QVBoxLayout;
    bannerText->setSpacing(4);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    auto *badge = KitText::label(u"SEÇİLİ MÜŞTERİ"_s,
                                 KitText::font(AppTextStyle::labelSmall, QFont::Bold),
                                 Qt::white, m_banner);
    badge->setStyleSheet(u"background: %1; border-radius: 6px; padding: 2px 6px; border: none;"_s
                                 .arg(AppColors::primary.name()));
    nameRow->addWidget(badge);
    m_bannerName = KitText::label(QString(), KitText::font(AppTextStyle::titleSmall, QFont::Bold),
                                  AppColors::ink, m_banner);
    m_bannerName->setObjectName(u"customerPickerBannerName"_s);
    m_bannerName->setStyleSheet(u"border: none; background: transparent;"_s);
    // A label normally refuses to be narrower than its text. This lets a long name be cut off
    // instead of widening the picker; the tooltip has it in full.
    m_bannerName->setMinimumWidth(40);
    nameRow->addWidget(m_bannerName, 1);
    bannerText->addLayout(nameRow);
    auto *detailRow = new QHBoxLayout;
    detailRow->setSpacing(12);
    m_bannerPhone = KitText::label(QString(), AppTextStyle::bodySmall, m_banner);
    m_bannerPhone->setObjectName(u"customerPickerBannerPhone"_s);
    m_bannerPhone->setStyleSheet(u"border: none; background: transparent;"_s);
    KitText::setColor(m_bannerPhone, AppColors::muted);
    detailRow->addWidget(m_bannerPhone);
    m_bannerBalance = KitText::label(QString(), KitText::font(AppTextStyle::bodySmall, QFont::Bold),
                                     AppColors::primary, m_banner);
    m_bannerBalance->setObjectName(u"customerPickerBannerBalance"_s);
    m_bannerBalance->setStyleSheet(u"border: none; background: transparent;"_s);
    detailRow->addWidget(m_bannerBalance);
    detailRow->addStretch(1);
    bannerText->addLayout(detailRow);
    bannerRow->addLayout(bannerText, 1);
    auto *remove = new QPushButton(u"Kaldır"_s, m_banner);
    remove->setObjectName(u"customerPickerRemove"_s);
    remove->setProperty("kind", "text");
    remove->setIcon(KitIcon::icon(u"close"_s, AppColors::error, 16));
    remove->setStyleSheet(u"QPushButton { color: %1; border: none; }"_s.arg(
            AppColors::error.name()));
    bannerRow->addWidget(remove);
    column->addWidget(m_banner);
    column->addSpacing(12);

    // The search row.
    m_searchRow = new QWidget(m_listPage);
    // A plain QBoxLayout, because arrangeSearchRow() turns it between row and column and casts the
    // layout back to this type.
    auto *searchLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_searchRow);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->setSpacing(10);
    const SearchField search = SearchField::create(u"Müşteri ara (isim veya telefon)..."_s,
                                                   m_searchRow);
    m_search = search.field;
    m_clear = search.clear;
    m_search->setObjectName(u"customerPickerSearch"_s);
    m_clear->setObjectName(u"customerPickerClear"_s);
    searchLayout->addWidget(m_search, 1);
    m_newCustomer = pickerFilledButton(u"+ Yeni Müşteri"_s, u"person_add"_s, m_searchRow);
    m_newCustomer->setObjectName(u"customerPickerNew"_s);
    searchLayout->addWidget(m_newCustomer);
    column->addWidget(m_searchRow);
    column->addSpacing(12);

    // The list area.
    m_area = new QStackedWidget(m_listPage);
    m_loading = new QWidget(m_area);
    auto *loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addWidget(new CircularProgress(AppColors::primary, 28, m_loading), 0,
                             Qt::AlignCenter);
    m_area->addWidget(m_loading);
    m_error = KitText::label(QString(), AppTextStyle::bodyMedium, m_area);
    m_error->setObjectName(u"customerPickerError"_s);
    KitText::setColor(m_error, AppColors::error);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_area->addWidget(m_error);
    m_listBox = new QWidget(m_area);
    auto *listLayout = new QVBoxLayout(m_listBox);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    m_reloadBar = new QProgressBar(m_listBox);
    m_reloadBar->setObjectName(u"customerPickerReloadBar"_s);
    // An empty range makes Qt draw a moving bar without a percentage.
    m_reloadBar->setRange(0, 0);
    m_reloadBar->setTextVisible(false);
    m_reloadBar->setFixedHeight(2);
    m_reloadBar->hide();
    listLayout->addWidget(m_reloadBar);
    m_list = new QListView(m_listBox);
    m_list->setObjectName(u"customerPickerList"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setUniformItemSizes(true);
    // The chosen row comes from the model's selected id and is painted by the delegate, so Qt's
    // own selection is switched off and can't disagree with it.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(u"QListView { background: transparent; }"_s);
    m_model = new Model(m_list);
    auto *delegate = new CustomerPickerRowDelegate(m_list);
    delegate->customerAt = [this](int row) { return m_model->customerAt(row); };
    delegate->isSelected = [this](const CustomerEntity &c) { return m_model->isSelected(c); };
    m_list->setModel(m_model);
    m_list->setItemDelegate(delegate);
    listLayout->addWidget(m_list, 1);
    m_area->addWidget(m_listBox);
    m_empty = new QWidget(m_area);
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setSpacing(10);
    emptyLayout->addStretch(1);
    auto *peopleIcon = new QLabel(m_empty);
    peopleIcon->setPixmap(KitIcon::pixmap(u"people"_s, AppColors::hint, 48, 2.0));
    emptyLayout->addWidget(peopleIcon, 0, Qt::AlignHCenter);
    auto *emptyText = KitText::label(u"Aradığınız müşteri bulunamadı."_s, AppTextStyle::bodyLarge,
                                     m_empty);
    KitText::setColor(emptyText, AppColors::muted);
    emptyLayout->addWidget(emptyText, 0, Qt::AlignHCenter);
    m_emptyAdd = new QPushButton(m_empty);
    m_emptyAdd->setObjectName(u"customerPickerEmptyAdd"_s);
    m_emptyAdd->setProperty("kind", "text");
    m_emptyAdd->setIcon(KitIcon::icon(u"person_add"_s, AppColors::primary, 18));
    m_emptyAdd->setStyleSheet(u"QPushButton { color: %1; font-weight: 600; }"_s.arg(
            AppColors::primary.name()));
    emptyLayout->addWidget(m_emptyAdd, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(2);
    m_area->addWidget(m_empty);
    column->addWidget(m_area, 1);
    m_pages->addWidget(m_listPage);

    // Started again on each change of the text, so only a pause in typing sends a query: "ali"
    // typed quickly gives one search, not three.
    m_searchDelay = new QTimer(this);
    m_searchDelay->setSingleShot(true);
    m_searchDelay->setInterval(kSearchDelayMs);
    connect(m_searchDelay, &QTimer::timeout, this, [this] {
        m_config.updateSearchQuery(m_container, m_searchText);
    });
    connect(m_search, &QLineEdit::textChanged, this, &CustomerPickerWidget::onSearchChanged);
    connect(m_clear, &QToolButton::clicked, this, &CustomerPickerWidget::clearSearch);
    connect(m_newCustomer, &QPushButton::clicked, this, &CustomerPickerWidget::openAddForm);
    connect(m_emptyAdd, &QPushButton::clicked, this, &CustomerPickerWidget::openAddForm);
    connect(remove, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onClearSelection)
            m_callbacks.onClearSelection();
    });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (const CustomerEntity *customer = m_model->customerAt(index.row())) {
            // Copied because the callback may refresh the model, which would destroy the entry the
            // pointer leads to. A click on the loading row has no customer and does nothing.
            const CustomerEntity chosen = *customer;
            if (m_callbacks.onCustomerSelected)
                m_callbacks.onCustomerSelected(chosen);
        }
    });
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &CustomerPickerWidget::onScrolled);

    // Both listeners only ask for a refresh and carry no data; refresh() reads the state itself.
    m_container.listen(m_config.controllerProvider(), this, [this] { scheduleRefresh(); });
    m_container.listen(customerLoadingMoreProvider, this, [this] { scheduleRefresh(); });
    // The first fill is done directly, so the picker has content before the event loop turns. It
    // needs the model and the four area pages, so it stands at the end.
    refreshBanner();
    refresh();
    arrangeSearchRow();
}

CustomerPickerWidget::~CustomerPickerWidget() = default;

// Updates the banner and the marked row and calls no callback, so an owner may call it from inside
// onCustomerSelected. An empty value removes both marks.
void CustomerPickerWidget::setSelectedCustomer(std::optional<CustomerEntity> customer)
{
    m_selected = std::move(customer);
    refreshBanner();
    refresh();
}

// Names the page of the list area, also while the add form covers it. What is not one of the first
// three is the empty page.
QString CustomerPickerWidget::listState() const
{
    QWidget *shown = m_area->currentWidget();
    if (shown == m_loading)
        return u"loading"_s;
    if (shown == m_error)
        return u"error"_s;
    if (shown == m_listBox)
        return u"list"_s;
    return u"empty"_s;
}

bool CustomerPickerWidget::isSearchRowSideBySide() const
{
    return static_cast<QBoxLayout *>(m_searchRow->layout())->direction()
            == QBoxLayout::LeftToRight;
}

void CustomerPickerWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrangeSearchRow();
}

void CustomerPickerWidget::arrangeSearchRow()
{
    auto *layout = static_cast<QBoxLayout *>(m_searchRow->layout());
    // The row spans the picker inside its margin; its own width follows only after layout.
    const QMargins margins = this->layout()->contentsMargins();
    // Only the space inside the margins counts: a padded picker 400 wide compares 360 with the
    // limit.
    const bool wide = width() - margins.left() - margins.right() >= kSideBySideFromWidth;
    layout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // In a column the stretch would act on the height, so the field gets none there.
    layout->setStretchFactor(m_search, wide ? 1 : 0);
}

// The text is kept at once and only the query waits, so openAddForm() has the full name even when
// it is called during the delay.
void CustomerPickerWidget::onSearchChanged(const QString &text)
{
    m_searchText = text;
    m_searchDelay->start();
}

// Empties the search without the delay. The signals are blocked because textChanged would start
// the timer for a second, useless update; for the same reason a timer already running is stopped.
// With the signals blocked, the clear button is hidden by hand.
void CustomerPickerWidget::clearSearch()
{
    {
        const QSignalBlocker quiet(m_search);
        m_search->clear();
    }
    m_searchText.clear();
    m_clear->hide();
    m_searchDelay->stop();
    m_config.updateSearchQuery(m_container, QString());
}

// Asks for the next page shortly before the end is reached. The scroll bar reports many values
// near the end, so the loading flag keeps one approach from asking for several pages.
void CustomerPickerWidget::onScrolled(int value)
{
    if (value < m_list->verticalScrollBar()->maximum() - kNextPageDistance)
        return;
    const auto controller = m_config.readController(m_container);
    if (controller->hasMoreData() && !m_container.read(customerLoadingMoreProvider)->state())
        controller->loadNextPage();
}

void CustomerPickerWidget::scheduleRefresh()
{
    // A write invalidates several providers in one wave: the list is drawn once after it.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so a change reported while it runs schedules another one
        // instead of being lost.
        m_refreshPending = false;
        refresh();
    });
}

// Copies the controller's state into the model and picks the page to show. It can run at any time,
// since it keeps the scroll position and calls no callback.
void CustomerPickerWidget::refresh()
{
    // Held in a local because `customers` points into it.
    const AsyncValue<QList<CustomerEntity>> value = m_config.watchCustomers(m_container);
    const QList<CustomerEntity> *customers = value.valueOrNull();
    const bool loadingMore = m_container.read(customerLoadingMoreProvider)->state();
    const int scrolled = m_list->verticalScrollBar()->value();
    // The loading row is added only below an existing list; without one, the whole area shows its
    // own loading page.
    m_model->set(customers ? *customers : QList<CustomerEntity>(), loadingMore && customers,
                 m_selected ? std::optional<QString>(m_selected->id) : std::nullopt);
    m_list->verticalScrollBar()->setValue(scrolled);
    // Rows win over the other states: during a reload, or after one that failed, the old list
    // stays, with the thin bar shown while it loads. An empty list that is loading shows the
    // loading page, an error shows only when there is no list, and the rest is the empty page.
    if (customers && !customers->isEmpty()) {
        m_reloadBar->setVisible(value.isLoading());
        m_area->setCurrentWidget(m_listBox);
    } else if (value.isLoading()) {
        m_area->setCurrentWidget(m_loading);
    } else if (value.hasError() && !customers) {
        m_error->setText(u"Müşteriler yüklenemedi: "_s + value.error().message);
        m_area->setCurrentWidget(m_error);
    } else {
        // The button offers what was searched for: after "ali" it reads "ali" Ekle, with the
        // quotes, and the add form opens with that name.
        m_emptyAdd->setText(m_searchText.isEmpty() ? u"Yeni Müşteri Ekle"_s
                                                   : u"\"%1\" Ekle"_s.arg(m_searchText));
        m_area->setCurrentWidget(m_empty);
    }
}

// Without a selection the banner is only hidden, and its old texts are replaced the next time a
// customer is set.
void CustomerPickerWidget::refreshBanner()
{
    m_banner->setVisible(m_selected.has_value());
    if (!m_selected)
        return;
    m_bannerName->setText(m_selected->name);
    m_bannerName->setToolTip(m_selected->name);
    m_bannerPhone->setText(pickerPhoneText(m_selected->phone));
    const bool debt = m_selected->balance < 0;
    // A balance of -250 is shown as 250 with the debt mark behind it; zero and above have no mark.
    m_bannerBalance->setText(u"Bakiye: "_s
                             + NumberFormatting::plainLira(std::abs(m_selected->balance))
                             + (debt ? u" (Borç)"_s : QString()));
    KitText::setColor(m_bannerBalance, debt ? AppColors::error : AppColors::primary);
}

// At most one add form exists at a time. It is a child of the page stack and goes with the picker,
// so its callbacks may hold `this`.
void CustomerPickerWidget::openAddForm()
{
    if (m_addForm)
        return;
    m_addForm = new CustomerPickerAddForm(
            m_container, m_config, m_searchText,
            [this](const CustomerEntity &customer) { handOver(customer); },
            [this] { closeAddForm(); }, m_pages);
    m_pages->addWidget(m_addForm);
    m_pages->setCurrentWidget(m_addForm);
    m_addForm->fields()->nameField()->setFocus();
}

// Usually called from the form's own click handler or from its save(), so the form is deleted
// later and not under the running code. The pointer is cleared at once, which makes a second call
// harmless and lets a new form open straight away.
void CustomerPickerWidget::closeAddForm()
{
    if (!m_addForm)
        return;
    m_pages->setCurrentWidget(m_listPage);
    m_addForm->hide();
    m_addForm->deleteLater();
    m_addForm = nullptr;
}

// Receives new customers and also a stored one chosen in the duplicate question, so
// onCustomerAdded gets both kinds. Only one callback runs: onCustomerSelected is used when the
// first is not set. The search is cleared first, so an old filter doesn't hide the customer, and
// the copy stays valid whatever the callback does.
void CustomerPickerWidget::handOver(const CustomerEntity &customer)
{
    const CustomerEntity copy = customer;
    clearSearch();
    if (m_callbacks.onCustomerAdded)
        m_callbacks.onCustomerAdded(copy);
    else if (m_callbacks.onCustomerSelected)
        m_callbacks.onCustomerSelected(copy);
    closeAddForm();
}

} // namespace korvane
