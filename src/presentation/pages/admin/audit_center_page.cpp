/*
 * Builds the audit page: a status banner, a filter panel and a stack that shows either the event
 * list or an empty notice, all inside a settings frame behind an access gate. The filter setters
 * store their value in a member and call reload(), which checks the chain, reads the events, fills
 * the model and redraws the banner. The first load waits until the signed-in user passes the
 * access check. A search text takes precedence over the type and the date range, which stay stored
 * and shown but do not narrow a search.
 */
#include "presentation/pages/admin/audit_center_page.h"

#include "config/theme/app_colors.h"
#include "domain/services/permission_guard.h"
#include "platform/clock/clock.h"
#include "presentation/pages/admin/audit_event_card_delegate.h"
#include "presentation/pages/admin/audit_event_detail_dialog.h"
#include "presentation/pages/admin/audit_event_list_model.h"
#include "presentation/widgets/access_gate.h"
#include "presentation/widgets/date_range_picker.h"
#include "presentation/widgets/full_screen_settings_page.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "providers/auth/audit_providers.h"
#include "providers/auth/auth_providers.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

// Serves both as the first combo box entry and as the marker for "no type filter": reload()
// compares m_type with it, so the entry and the marker must stay the same string.
const QString kAll = QStringLiteral("Tümü");
const QString kAuditKey = QStringLiteral("settings:audit");
const QColor kBrokenChain { 0x99, 0x1B, 0x1B };

// Without a signed-in user the answer is no, and that test has to come first because the optional
// is dereferenced right after it. Either an administrator role or the audit permission is then
// enough.
bool mayOpenAudit(const std::optional<AuthUser> &user)
{
    return user && (PermissionGuard::allowsAdmin(&*user) || user->hasPermission(kAuditKey));
}

} // namespace

// m_type is set before the body exists because buildBody() reaches showFilters(), which looks that
// value up in the combo box. The body in turn must be complete before applyAccess() runs, since a
// first load touches the filters, the model, the list and the banner.
AuditCenterPage::AuditCenterPage(Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_type(kAll)
{
    auto *refresh = new QToolButton();
    refresh->setObjectName(QStringLiteral("auditRefresh"));
    refresh->setIcon(KitIcon::icon(QStringLiteral("refresh"), AppColors::primary, 22));
    refresh->setIconSize(QSize(22, 22));
    refresh->setToolTip(QStringLiteral("Yenile"));
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    m_frame = new FullScreenSettingsPage(
            QStringLiteral("Denetim Merkezi (Audit Center)"), buildBody(), { refresh }, false);
    connect(m_frame,
            &FullScreenSettingsPage::closeRequested,
            this,
            &AuditCenterPage::closeRequested);
    m_gate = new AccessGate(m_frame, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_gate);

    // The listener covers later changes of user; the direct call below settles the gate for
    // whoever is signed in at construction.
    m_container.listen(currentUserProvider, this, [this] { applyAccess(); });
    applyAccess();
}

const QStringList &AuditCenterPage::eventTypes()
{
    // Built once and returned by reference. The strings are shown as they stand and are also what
    // getEvents() receives as the type. The "all" entry must stay first, because showFilters()
    // falls back to index 0.
    static const QStringList types {
        kAll,
        QStringLiteral("product_created"),
        QStringLiteral("price_changed"),
        QStringLiteral("product_updated"),
        QStringLiteral("product_deleted"),
        QStringLiteral("customer_created"),
        QStringLiteral("customer_updated"),
        QStringLiteral("customer_deleted"),
        QStringLiteral("payment_recorded"),
        QStringLiteral("sale_created"),
        QStringLiteral("items_returned"),
        QStringLiteral("order_created"),
        QStringLiteral("order_updated"),
        QStringLiteral("order_deleted"),
        QStringLiteral("order_status_updated"),
        QStringLiteral("system_backup"),
        QStringLiteral("system_restore"),
    };
    return types;
}

std::pair<AuditTimestamp, AuditTimestamp> AuditCenterPage::bounds(const DateRange &range)
{
    // Local midnights; the repository compares them with the stored stamps in UTC.
    const QDateTime from(range.first, QTime(0, 0), Qt::LocalTime);
    const QDateTime to = QDateTime(range.second, QTime(0, 0), Qt::LocalTime).addSecs(86400);
    return { AuditTimestamp(from), AuditTimestamp(to) };
}

QWidget *AuditCenterPage::buildBody()
{
    auto *body = new QWidget();
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_banner = new QWidget(body);
    m_banner->setObjectName(QStringLiteral("auditBanner"));
    // showBanner() colours the banner through the Window role of its palette, which is painted
    // only while the background is filled automatically.
    m_banner->setAutoFillBackground(true);
    auto *bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(16, 12, 16, 12);
    bannerRow->setSpacing(10);
    m_bannerIcon = new QLabel(m_banner);
    m_bannerIcon->setFixedSize(22, 22);
    m_bannerIcon->setScaledContents(true);
    bannerRow->addWidget(m_bannerIcon, 0, Qt::AlignTop);
    m_bannerText = KitText::label(QString(),
                                  KitText::font(AppTextStyle::bodyMedium, QFont::DemiBold),
                                  AppColors::onPrimary,
                                  m_banner);
    m_bannerText->setObjectName(QStringLiteral("auditBannerText"));
    m_bannerText->setWordWrap(true);
    bannerRow->addWidget(m_bannerText, 1);
    column->addWidget(m_banner);

    column->addWidget(buildFilters(body));

    m_model = new AuditEventListModel(this);
    m_list = new QListView(body);
    m_list->setObjectName(QStringLiteral("auditEventList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new AuditEventCardDelegate(m_list));
    // The delegate returns the same size hint for every row, so the view can measure one row and
    // reuse the result. A card whose height depended on its content would need this turned off.
    m_list->setUniformItemSizes(true);
    // Lets the view follow the pointer with no button pressed; the delegate paints the hovered
    // card in another shade.
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    // Clicks still arrive through clicked() without a selection, so a tap opens the details and
    // leaves no highlighted row behind.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_list->viewport()->setAutoFillBackground(false);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        openDetail(index.row());
    });
    auto *empty = KitText::label(
            QStringLiteral("Eşleşen denetim kaydı bulunamadı."), AppTextStyle::bodyLarge, body);
    empty->setObjectName(QStringLiteral("auditEmptyText"));
    KitText::setColor(empty, AppColors::muted);
    empty->setAlignment(Qt::AlignCenter);
    // The empty notice must be added first: reload() finds it as widget(0) of this stack.
    m_listArea = new QStackedWidget(body);
    m_listArea->addWidget(empty);
    m_listArea->addWidget(m_list);
    column->addWidget(m_listArea, 1);
    // m_integrity is still unset here, so the banner starts with the neutral "being checked" text.
    showBanner();
    return body;
}

QWidget *AuditCenterPage::buildFilters(QWidget *parent)
{
    auto *panel = new QFrame(parent);
    panel->setProperty("kind", "card");
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);

    m_searchField = new QLineEdit(panel);
    m_searchField->setObjectName(QStringLiteral("auditSearchField"));
    m_searchField->setPlaceholderText(QStringLiteral("Arama yapın (Kullanıcı, varlık, notlar)..."));
    m_searchField->addAction(KitIcon::icon(QStringLiteral("search"), AppColors::hint, 18),
                             QLineEdit::LeadingPosition);
    // Typing alone changes nothing; the text is applied by Enter or by the button, both through
    // search().
    connect(m_searchField, &QLineEdit::returnPressed, this, [this] {
        search(m_searchField->text());
    });
    auto *searchButton = new QPushButton(QStringLiteral("Ara"), panel);
    searchButton->setObjectName(QStringLiteral("auditSearchButton"));
    connect(searchButton, &QPushButton::clicked, this, [this] { search(m_searchField->text()); });
    grid->addWidget(m_searchField, 0, 0, 1, 3);
    grid->addWidget(searchButton, 0, 3);

    m_typeFilter = new QComboBox(panel);
    m_typeFilter->setObjectName(QStringLiteral("auditTypeFilter"));
    m_typeFilter->addItems(eventTypes());
    // activated() is emitted for a choice by the user and not for setCurrentIndex(). That lets
    // showFilters() set the index during a reload without starting another one.
    connect(m_typeFilter, &QComboBox::activated, this, [this](int index) {
        setEventType(m_typeFilter->itemText(index));
    });
    m_dateButton = new QPushButton(panel);
    m_dateButton->setObjectName(QStringLiteral("auditDateRange"));
    m_dateButton->setProperty("kind", "outlined");
    m_dateButton->setIcon(KitIcon::icon(QStringLiteral("calendar"), AppColors::primary, 18));
    connect(m_dateButton, &QPushButton::clicked, this, [this] { openDateRange(); });
    m_clearButton = new QToolButton(panel);
    m_clearButton->setObjectName(QStringLiteral("auditClearFilters"));
    m_clearButton->setIcon(KitIcon::icon(QStringLiteral("filter_off"), AppColors::error, 20));
    m_clearButton->setIconSize(QSize(20, 20));
    m_clearButton->setToolTip(QStringLiteral("Filtreleri Temizle"));
    connect(m_clearButton, &QToolButton::clicked, this, [this] { clearFilters(); });
    grid->addWidget(m_typeFilter, 1, 0);
    grid->addWidget(m_dateButton, 1, 1);
    grid->addWidget(m_clearButton, 1, 2, Qt::AlignLeft);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // Needs the combo box, the date button and the clear button, so it comes after all three are
    // created.
    showFilters();
    return panel;
}

// Runs at construction and again when the user changes. The gate is updated each time, but the
// automatic load happens once: a page opened by someone without access reads nothing until an
// allowed user appears, and m_loadedOnce then stops further automatic loads.
void AuditCenterPage::applyAccess()
{
    const bool allowed = mayOpenAudit(*m_container.read(currentUserProvider));
    m_gate->setAllowed(allowed);
    if (allowed && !m_loadedOnce) {
        m_loadedOnce = true;
        reload();
    }
}

void AuditCenterPage::search(const QString &text)
{
    // Kept apart from the field's text, so a refresh or a type change repeats the last applied
    // search and not one that is half typed.
    m_appliedSearch = text;
    reload();
}

void AuditCenterPage::setEventType(const QString &type)
{
    m_type = type;
    reload();
}

void AuditCenterPage::setDateRange(const std::optional<DateRange> &range)
{
    m_range = range;
    reload();
}

// Resets the members directly instead of calling the setters, so four resets cost one reload. The
// field and the applied text are separate and both have to be cleared.
void AuditCenterPage::clearFilters()
{
    m_searchField->clear();
    m_appliedSearch.clear();
    m_type = kAll;
    m_range.reset();
    reload();
}

void AuditCenterPage::reload()
{
    showFilters();
    // The controller reads synchronously, so no older load can finish after this one. A failure
    // leaves the list and the banner as they were.
    try {
        const std::shared_ptr<AuditController> audit = m_container.read(auditControllerProvider);
        // Held in a local until the events are read too. If either read throws, neither the model
        // nor m_integrity has been touched.
        const bool intact = audit->verifyIntegrity();
        std::vector<AuditEvent> events;
        // With a search applied, type and range are not passed on. Searching "x" while
        // "price_changed" is selected returns the matches of "x" whatever their type; clearing the
        // search brings the type filter back into effect.
        if (!m_appliedSearch.isEmpty()) {
            events = audit->search(m_appliedSearch);
        } else {
            // An empty optional means no restriction: with "Tümü" selected and no range,
            // getEvents() receives three empty values.
            std::optional<QString> type;
            if (m_type != kAll)
                type = m_type;
            std::optional<AuditTimestamp> from;
            std::optional<AuditTimestamp> to;
            if (m_range)
                std::tie(from, to) = bounds(*m_range);
            events = audit->getEvents(type, from, to);
        }
        m_model->setEvents(std::move(events));
        m_integrity = intact;
    } catch (const std::exception &) { }
    // Also runs after a failed read, when the row count is that of the list kept from before. The
    // cast gives both branches of the conditional the same pointer type.
    m_listArea->setCurrentWidget(m_model->rowCount() > 0 ? static_cast<QWidget *>(m_list)
                                                         : m_listArea->widget(0));
    showBanner();
}

void AuditCenterPage::showBanner()
{
    QColor fill = AppColors::primary;
    QString icon = QStringLiteral("shield_check");
    QString text = QStringLiteral("İşlem kayıtlarının bütünlüğü denetleniyor…");
    // An empty optional equals neither true nor false, so before the first successful check both
    // branches are skipped and the neutral defaults above remain.
    if (m_integrity == true) {
        text = QStringLiteral("İşlem zinciri doğrulandı • kullanıcı, cihaz, zaman ve değişiklik "
                              "kanıtı korunuyor");
    } else if (m_integrity == false) {
        fill = kBrokenChain;
        icon = QStringLiteral("shield_off");
        text = QStringLiteral("Uyarı: işlem kayıt zincirinin bütünlüğü doğrulanamadı");
    }
    QPalette palette = m_banner->palette();
    palette.setColor(QPalette::Window, fill);
    m_banner->setPalette(palette);
    m_bannerIcon->setPixmap(KitIcon::pixmap(icon, AppColors::onPrimary, 22, 2.0));
    m_bannerText->setText(text);
}

void AuditCenterPage::showFilters()
{
    // findText() returns -1 for a type that is not among the entries, as setEventType() accepts
    // any string; qMax turns that into 0. The box then shows "Tümü" while m_type still filters the
    // events.
    m_typeFilter->setCurrentIndex(qMax(0, m_typeFilter->findText(m_type)));
    m_dateButton->setText(m_range ? DateRangePicker::format(*m_range)
                                  : QStringLiteral("Tarih Aralığı Seçin"));
    // Shown only while there is something to clear: a range, a type other than "Tümü" or an
    // applied search.
    m_clearButton->setVisible(m_range || m_type != kAll || !m_appliedSearch.isEmpty());
}

void AuditCenterPage::openDateRange()
{
    const QDate today = Clock::instance().now().date();
    // The picker calls back later, when the page may already be destroyed; the guarded pointer is
    // null by then and the choice is dropped.
    QPointer<AuditCenterPage> self(this);
    DateRangePicker::open(m_frame,
                          QDate(2025, 1, 1),
                          today.addDays(365),
                          m_range,
                          [self](DateRangePicker::Range range) {
                              if (self)
                                  self->setDateRange(range);
                          });
}

void AuditCenterPage::openDetail(int row)
{
    // An invalid model index has row -1, and eventAt() must not be asked for a row outside the
    // model.
    if (row < 0 || row >= m_model->rowCount())
        return;
    auto *dialog = new AuditEventDetailDialog(m_frame, m_model->eventAt(row));
    dialog->open();
}

} // namespace korvane
