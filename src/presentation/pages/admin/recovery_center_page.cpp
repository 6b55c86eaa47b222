/*
 * Lists deleted records by kind and lets a permitted user restore them, delete them for good, or
 * download all data again. The constructor puts the tabs and list inside a frame behind an access
 * gate, and applyAccess opens that gate and does the first load. reload fills the model for the
 * current tab. A button on a card leads to restoreRow or purgeRow, which ask for permission first;
 * purgeRow also asks for confirmation before purge runs. After either write, refreshViews
 * invalidates the providers that hold the kind, and reload reads the list again.
 */
#include "presentation/pages/admin/recovery_center_page.h"

#include "config/theme/app_colors.h"
#include "domain/repositories/i_recovery_repository.h"
#include "domain/services/detached_task.h"
#include "domain/services/permission_guard.h"
#include "infrastructure/database/gateway/database_exceptions.h"
#include "presentation/pages/admin/recovery_item_card_delegate.h"
#include "presentation/pages/admin/recovery_item_list_model.h"
#include "presentation/widgets/access_gate.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/confirm_dialog.h"
#include "presentation/widgets/full_screen_settings_page.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/permission_access.h"
#include "providers/auth/auth_providers.h"
#include "providers/backup/recovery_providers.h"
#include "providers/catalog/product_providers.h"
#include "providers/customers/customer_providers.h"
#include "providers/reports/dashboard_providers.h"
#include "providers/sales/sales_controller_providers.h"
#include "providers/sales/sales_history_providers.h"
#include "providers/sync/full_sync_providers.h"

#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

const QString kRecoveryKey = QStringLiteral("settings:recovery");

bool mayOpenRecovery(const std::optional<AuthUser> &user)
{
    // The test for a user comes first because both others dereference it; with nobody signed in
    // the answer is no.
    return user && (PermissionGuard::allowsAdmin(&*user) || user->hasPermission(kRecoveryKey));
}

void notify(const QString &text, const QColor &colour)
{
    AppNotificationHost::show({ .text = text, .backgroundColor = colour });
}

QToolButton *barButton(const QString &name, const QString &icon, const QString &tip)
{
    // Created without a parent; the constructor hands the buttons to the frame.
    auto *button = new QToolButton();
    button->setObjectName(name);
    button->setIcon(KitIcon::icon(icon, AppColors::primary, 22));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(tip);
    return button;
}

// Parameters by value: the task owns what it touches; the page may be gone when it resumes.
QCoro::Task<void> fullDownload(QPointer<RecoveryCenterPage> page, FullSync sync)
{
    try {
        QCoro::Task<void> running = sync();
        co_await std::move(running);
    } catch (const std::exception &) {
        // A failed download ends the task here, so the list is not read again.
        co_return;
    }
    // The QPointer turns null when the page is destroyed, so a download that outlives the page
    // simply ends.
    if (page)
        page->reload();
}

} // namespace

QString RecoveryCenterPage::purgeRefusal(const SqliteException &error, const QString &kind)
{
    // SQLite's foreign-key refusal means other records still point at this one.
    constexpr int foreignKeyFailed = 787;
    // 787 is the extended code: SQLite's general constraint code 19 plus 3 times 256. Comparing
    // only the general code would also match unique and not-null failures, and the texts below
    // would then be wrong. Any other error keeps its own message.
    if (error.extendedCode() != foreignKeyFailed)
        return error.message();
    if (kind == IRecoveryRepository::kProduct)
        return QStringLiteral("Bu ürünün satış, sipariş veya stok hareketleri var; ürün kalıcı "
                              "olarak silinemez.");
    if (kind == IRecoveryRepository::kCustomer)
        return QStringLiteral("Bu müşterinin satış veya cari hesap hareketleri var; müşteri "
                              "kalıcı olarak silinemez.");
    // Sales and orders, the kinds without a text of their own, end here.
    return QStringLiteral("Bu kayda bağlı başka kayıtlar var; kalıcı olarak silinemez.");
}

const QList<std::pair<QString, QString>> &RecoveryCenterPage::tabs()
{
    // The order fixes the tab positions: reload takes the kind from this list by the index of the
    // current tab.
    static const QList<std::pair<QString, QString>> all {
        { QStringLiteral("Ürünler"), IRecoveryRepository::kProduct },
        { QStringLiteral("Müşteriler"), IRecoveryRepository::kCustomer },
        { QStringLiteral("Satışlar"), IRecoveryRepository::kSale },
        { QStringLiteral("Siparişler"), IRecoveryRepository::kOrder },
    };
    return all;
}

RecoveryCenterPage::RecoveryCenterPage(Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    auto *download = barButton(QStringLiteral("recoveryDownload"),
                               QStringLiteral("cloud_download"),
                               QStringLiteral("Tüm Verileri Buluttan Senkronize Et"));
    connect(download, &QToolButton::clicked, this, [this] { downloadEverything(); });
    auto *refresh = barButton(
            QStringLiteral("recoveryRefresh"), QStringLiteral("refresh"), QStringLiteral("Yenile"));
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });

    auto *body = new QWidget();
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_tabs = new QTabBar(body);
    m_tabs->setObjectName(QStringLiteral("recoveryTabs"));
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    for (const auto &[label, kind] : tabs())
        m_tabs->addTab(label);
    column->addWidget(m_tabs);

    m_model = new RecoveryItemListModel(this);
    m_list = new QListView(body);
    m_list->setObjectName(QStringLiteral("recoveryList"));
    m_list->setModel(m_model);
    auto *delegate = new RecoveryItemCardDelegate(m_list);
    m_list->setItemDelegate(delegate);
    // Lets the view measure one card and use that size for the rest, so the delegate must give all
    // rows the same size.
    m_list->setUniformItemSizes(true);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_list->viewport()->setAutoFillBackground(false);
    connect(delegate, &RecoveryItemCardDelegate::restoreClicked, this, [this](int row) {
        restoreRow(row);
    });
    connect(delegate, &RecoveryItemCardDelegate::purgeClicked, this, [this](int row) {
        purgeRow(row);
    });
    auto *empty = KitText::label(QStringLiteral("Silinmiş (kurtarılabilir) kayıt bulunamadı."),
                                 AppTextStyle::bodyLarge,
                                 body);
    empty->setObjectName(QStringLiteral("recoveryEmptyText"));
    KitText::setColor(empty, AppColors::muted);
    empty->setAlignment(Qt::AlignCenter);
    m_listArea = new QStackedWidget(body);
    // The order of adding gives the page numbers that reload uses: 0 is the empty text, 1 is the
    // list.
    m_listArea->addWidget(empty);
    m_listArea->addWidget(m_list);
    column->addWidget(m_listArea, 1);

    m_frame = new FullScreenSettingsPage(
            QStringLiteral("Veri Kurtarma Merkezi"), body, { download, refresh }, false);
    connect(m_frame,
            &FullScreenSettingsPage::closeRequested,
            this,
            &RecoveryCenterPage::closeRequested);
    m_gate = new AccessGate(m_frame, this);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_gate);

    // Connected only after the tabs were added and the model was made. Adding the first tab to a
    // QTabBar already emits currentChanged, and an earlier connection would have run reload
    // without a model.
    connect(m_tabs, &QTabBar::currentChanged, this, [this] { reload(); });
    m_container.listen(currentUserProvider, this, [this] { applyAccess(); });
    // The listener covers later changes of user; this call sets the gate for the user present
    // while the page is built.
    applyAccess();
}

void RecoveryCenterPage::applyAccess()
{
    const bool allowed = mayOpenRecovery(*m_container.read(currentUserProvider));
    m_gate->setAllowed(allowed);
    // The first load waits for a user who may see the records, and the flag keeps later changes of
    // user from loading again. A page built with nobody signed in reads nothing; when a permitted
    // user arrives, the gate opens and the list loads once.
    if (allowed && !m_loadedOnce) {
        m_loadedOnce = true;
        reload();
    }
}

void RecoveryCenterPage::selectTab(int index)
{
    // The tab bar's currentChanged then runs reload. Selecting the tab that is already current
    // emits nothing, so it does not reload.
    m_tabs->setCurrentIndex(index);
}

void RecoveryCenterPage::reload()
{
    // QTabBar reports -1 when it has no current tab, and qMax turns that into the first tab
    // instead of an index outside the list.
    const QString kind = tabs().at(qMax(0, m_tabs->currentIndex())).second;
    // The records are fetched before setItems runs, so a fetch that throws leaves the model's kind
    // and rows unchanged and still matching each other.
    try {
        m_model->setItems(kind,
                          m_container.read(recoveryControllerProvider)->getDeletedItems(kind));
    } catch (const std::exception &) { }
    // Set after a failed fetch as well, so the page shown follows what the model holds.
    m_listArea->setCurrentIndex(m_model->rowCount() > 0 ? 1 : 0);
}

void RecoveryCenterPage::restoreRow(int row)
{
    // The row number comes from a delegate signal, so it is checked against the model before
    // itemAt uses it.
    if (row < 0 || row >= m_model->rowCount())
        return;
    // The kind comes from the model, not from the current tab, so it belongs to the rows on
    // screen. Kind, id and name are copied into the callback, which then does not depend on a row
    // number that a reload could change.
    const QString kind = m_model->kind();
    const QString id = json::text(m_model->itemAt(row), "id");
    const QString name = RecoveryItemListModel::title(kind, m_model->itemAt(row));
    // The restore is made under the user id and name that the access check passes to the callback,
    // not under the current user read here.
    PermissionAccess::requirePermissionAccess(
            m_frame,
            *m_container.read(currentUserProvider),
            Permission::settingsRecovery,
            QStringLiteral("Kaydı Kurtar: ") + name,
            [this, kind, id, name](const QString &userId, const QString &userName) {
                bool restored = false;
                try {
                    // There are three outcomes: true means restored, false means the record was no
                    // longer in the bin, and an exception is reported and returns before any view
                    // is refreshed.
                    restored = m_container.read(recoveryControllerProvider)
                                       ->restoreItem(userId, userName, id, name, kind);
                } catch (const std::exception &error) {
                    notify(QStringLiteral("Kurtarma hatası: ") + QString::fromUtf8(error.what()),
                           AppColors::error);
                    return;
                }
                // Runs for a record that was not found too, and the reload below then brings the
                // list up to date.
                refreshViews(kind);
                notify(restored ? name + QStringLiteral(" başarıyla kurtarıldı.")
                                : name + QStringLiteral(" çöp kutusunda bulunamadı."),
                       restored ? AppColors::primary : AppColors::warning);
                reload();
            });
}

void RecoveryCenterPage::purgeRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // As in restoreRow, the record is fixed by kind, id and name before any question is asked, so
    // the answer applies to the record the user picked even if the rows move meanwhile.
    const QString kind = m_model->kind();
    const QString id = json::text(m_model->itemAt(row), "id");
    const QString name = RecoveryItemListModel::title(kind, m_model->itemAt(row));
    PermissionAccess::requirePermissionAccess(
            m_frame,
            *m_container.read(currentUserProvider),
            Permission::settingsRecovery,
            QStringLiteral("Kaydı Kalıcı Olarak Sil: ") + name,
            [this, kind, id, name](const QString &userId, const QString &userName) {
                // A permanent delete cannot be undone: it waits for a yes.
                m_confirmation = new ConfirmDialog(
                        m_frame,
                        { .title = QStringLiteral("Kalıcı Olarak Sil"),
                          .message = name
                                  + QStringLiteral(" kalıcı olarak silinecek. Bu işlem geri "
                                                   "alınamaz."),
                          .confirmLabel = QStringLiteral("Kalıcı Sil"),
                          .cancelLabel = QStringLiteral("İptal"),
                          .icon = QStringLiteral("delete_forever") });
                m_confirmation->setObjectName(QStringLiteral("purgeConfirmation"));
                // The connection is made before open so that no answer can be missed. User, id and
                // kind travel by value, as this callback has returned by the time the user
                // decides.
                connect(m_confirmation,
                        &ConfirmDialog::finished,
                        this,
                        [this, userId, userName, id, name, kind](int result) {
                            // The pointer is cleared for every result, so it does not keep
                            // pointing at a finished dialog. Only Accepted goes on to purge; any
                            // other result leaves the record as it was.
                            m_confirmation = nullptr;
                            if (result == HostOverlay::Accepted)
                                purge(userId, userName, id, name, kind);
                        });
                m_confirmation->open();
            });
}

void RecoveryCenterPage::purge(const QString &userId,
                               const QString &userName,
                               const QString &id,
                               const QString &name,
                               const QString &kind)
{
    bool purged = false;
    try {
        // The confirmation is passed as a constant because purgeRow gets here only after the
        // dialog was accepted. A new caller has to ask the user first.
        purged = m_container.read(recoveryControllerProvider)
                         ->purgeItem(
                                 userId, userName, id, name, kind, PurgeConfirmation::confirmed);
    } catch (const SqliteException &error) {
        // This error has a handler of its own because purgeRefusal needs the extended code, which
        // a std::exception does not offer.
        notify(QStringLiteral("Silme hatası: ") + purgeRefusal(error, kind), AppColors::error);
        return;
    } catch (const std::exception &error) {
        notify(QStringLiteral("Silme hatası: ") + QString::fromUtf8(error.what()),
               AppColors::error);
        return;
    }
    // Reached only when nothing was thrown; both error paths return earlier and leave the views
    // and the list alone.
    refreshViews(kind);
    notify(purged ? name + QStringLiteral(" kalıcı olarak silindi (Purged).")
                  : name + QStringLiteral(" çöp kutusunda bulunamadı."),
           AppColors::warning);
    reload();
}

void RecoveryCenterPage::downloadEverything()
{
    // Shown before the task starts, since the download runs on after this method returns and the
    // notice is the sign that it began.
    AppNotificationHost::show({ .text = QStringLiteral("Tüm veriler sunucudan çekiliyor..."),
                                .duration = std::chrono::milliseconds(3000) });
    // The task is not awaited, so the page stays usable and may be closed meanwhile. It gets a
    // QPointer instead of this, and reloads the list at the end if the page still exists.
    runDetached(
            fullDownload(QPointer<RecoveryCenterPage>(this), *m_container.read(fullSyncProvider)),
            QStringLiteral("RecoveryCenterPage"));
}

void RecoveryCenterPage::refreshViews(const QString &kind)
{
    // The lists that hold the kind load again when next read.
    if (kind == IRecoveryRepository::kProduct) {
        // The kinds are tested one by one and the dashboard follows for all of them. An order
        // matches none of the three tests, so it invalidates the dashboard alone.
        m_container.invalidate(productsControllerProvider);
        afterCatalogueWrite(m_container);
    }
    if (kind == IRecoveryRepository::kCustomer) {
        // Customers are held by several providers, among them separate ones for sales, orders and
        // collection, and each has to be invalidated by name. A new provider that holds customers
        // belongs in this block, or it would keep its old data after a restore or purge.
        m_container.invalidate(customersControllerProvider);
        m_container.invalidate(salesCustomersControllerProvider);
        m_container.invalidate(ordersCustomersControllerProvider);
        m_container.invalidate(collectionCustomersControllerProvider);
        m_container.invalidate(customerBalanceSummaryProvider);
        m_container.invalidate(customerLookupMapProvider);
    }
    if (kind == IRecoveryRepository::kSale) {
        // Both the sales controller and the sales history are invalidated, because invalidating
        // one is not relied on to reach the other.
        m_container.invalidate(salesControllerProvider);
        m_container.invalidate(salesHistoryControllerProvider);
    }
    // Every kind the centre restores or purges counts somewhere on the home screen.
    m_container.invalidate(dashboardProvider);
}

} // namespace korvane
