/*
 * Lists backup files and creates, shares or restores them through a controller, or shows only a
 * refusal to a user without the right. refresh alone fills m_files, and setBusy redraws the list
 * from it on each change of state. Backup and restore are coroutines started from buttons; they
 * hold the controller themselves and watch the page through a QPointer, since it can be destroyed
 * while they wait. On a refused page m_controller stays null, which makes refresh, createBackup
 * and restore return at once. A successful restore ends in a program restart, whether or not the
 * page is still there.
 */
#include "presentation/pages/settings/backup_manage_page.h"

#include "config/theme/app_colors.h"
#include "domain/models/permission.h"
#include "domain/services/detached_task.h"
#include "platform/container/container.h"
#include "platform/errors/diagnostics.h"
#include "presentation/pages/auth/access_guard.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/confirm_dialog.h"
#include "presentation/widgets/full_screen_settings_page.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/settings_page_ui_helpers.h"
#include "providers/app/app_restart_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/backup/backup_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {
namespace {

// Three roles pass by themselves; another role needs the database permission on the user. With
// nobody signed in the answer is no.
bool backupPageMayManage(const std::optional<AuthUser> &user)
{
    if (!user)
        return false;
    const UserRole role = user->role();
    return role == UserRole::sysadmin || role == UserRole::owner || role == UserRole::admin
            || user->hasPermission(permissionKey(Permission::settingsDatabase));
}

void backupPageNotify(const QString &text, bool failure)
{
    AppNotification notification;
    notification.text = text;
    notification.backgroundColor = failure ? AppColors::error : AppColors::primary;
    AppNotificationHost::show(std::move(notification));
}

// The tip is also the object name, so the buttons of different rows share names and are told apart
// by the row they sit in. No parent is set here: a row's layout takes the button over when it is
// added.
QToolButton *backupPageIconButton(const QString &icon, const QString &tip, const QColor &color)
{
    auto *button = new QToolButton;
    button->setIcon(KitIcon::icon(icon, color, 22));
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(40, 40);
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setObjectName(tip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

BackupManagePage::BackupManagePage(Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The user is read once, while the page is built, so a later change of rights does not alter a
    // page already open. After this return m_frame, m_listLayout and m_controller stay null, and
    // isAllowed reads m_frame to tell the two cases apart.
    if (!backupPageMayManage(*m_container.read(currentUserProvider))) {
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, AppColors::pageBackground);
        setPalette(palette);
        auto *denied = KitText::label(QStringLiteral("Bu sayfaya erişim yetkiniz bulunmuyor."),
                                      AppTextStyle::bodyLarge);
        denied->setObjectName(QStringLiteral("backupDenied"));
        denied->setAlignment(Qt::AlignCenter);
        denied->setWordWrap(true);
        layout->addWidget(denied);
        return;
    }
    m_controller = m_container.read(backupControllerProvider);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *info = new QWidget;
    info->setObjectName(QStringLiteral("backupInfo"));
    info->setAttribute(Qt::WA_StyledBackground);
    // The rule names the box by its object name, which keeps the border off the labels inside it.
    // HexArgb writes the border colour with its alpha; the plain name() would drop it and give a
    // solid line.
    info->setStyleSheet(
            QStringLiteral("#backupInfo { background: %1; border: 1px solid %2; "
                           "border-radius: 12px; }")
                    .arg(AppColors::primaryContainer.name(),
                         AppColors::withOpacity(AppColors::primary, 0.25).name(QColor::HexArgb)));
    auto *infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(16, 14, 16, 14);
    infoRow->setSpacing(12);
    auto *shield = new QLabel;
    shield->setPixmap(KitIcon::pixmap(QStringLiteral("shield_check"), AppColors::primary, 28,
                                      devicePixelRatioF()));
    infoRow->addWidget(shield, 0, Qt::AlignTop);
    auto *infoTexts = new QVBoxLayout;
    infoTexts->setSpacing(4);
    auto *infoTitle = KitText::label(QStringLiteral("Verilerinizi Güvende Tutun"),
                                     KitText::font(AppTextStyle::titleSmall, 700),
                                     AppColors::onPrimaryContainer);
    infoTexts->addWidget(infoTitle);
    auto *infoText = KitText::label(QStringLiteral("Yerel yedek alabilir, bunları paylaşabilir "
                                                   "veya eski bir yedeği geri yükleyebilirsiniz."),
                                    AppTextStyle::bodyMedium);
    KitText::setColor(infoText, AppColors::onPrimaryContainer);
    infoText->setWordWrap(true);
    infoTexts->addWidget(infoText);
    infoRow->addLayout(infoTexts, 1);
    column->addWidget(info);

    column->addSpacing(4);
    column->addWidget(SettingsPageUiHelpers::buildSectionHeader(QStringLiteral("YEREL YEDEKLER")));

    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    column->addWidget(m_list);
    column->addStretch(1);

    m_newBackup = backupPageIconButton(QStringLiteral("add"), QStringLiteral("Yeni Yedek Al"),
                                       AppColors::primary);
    connect(m_newBackup, &QToolButton::clicked, this, [this] {
        runDetached(createBackup(), QStringLiteral("BackupManagePage.backup"));
    });
    m_frame = new FullScreenSettingsPage(QStringLiteral("Yedekleme ve Geri Yükleme"), body,
                                         { m_newBackup }, true);
    layout->addWidget(m_frame);
    connect(m_frame, &FullScreenSettingsPage::closeRequested, this,
            &BackupManagePage::closeRequested);
    // Comes last because it writes to m_listLayout and m_newBackup, which must exist by now.
    refresh();
}

QString BackupManagePage::fileNameOf(const QString &path)
{
    // lastIndexOf gives -1 for a separator that is absent, so a bare name comes back whole through
    // mid(0). For "C:\yedek\a_1.db" the two values are -1 and 8, and mid(9) gives "a_1.db".
    const qsizetype separator
            = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(separator + 1);
}

QString BackupManagePage::subtitleOf(const BackupFileInfo &file)
{
    // The size is always in KB with one decimal: 1536 bytes give 1.5 and 5 MB gives 5120.0.
    return QStringLiteral("Tarih: ") + file.lastModified.toString(QStringLiteral("dd.MM.yyyy HH:mm"))
            + QStringLiteral(" • Boyut: ")
            + QString::number(static_cast<double>(file.sizeBytes) / 1024.0, 'f', 1)
            + QStringLiteral(" KB");
}

void BackupManagePage::setBusy(bool busy)
{
    m_busy = busy;
    if (m_newBackup)
        m_newBackup->setEnabled(!busy);
    renderList();
}

void BackupManagePage::refresh()
{
    if (!m_controller)
        return;
    setBusy(true);
    try {
        // When listing throws, m_files keeps what it held, so the earlier rows stay on screen
        // under the error notice. setBusy(false) runs in both cases and draws the result.
        m_files = m_controller->getBackupFiles();
    } catch (...) {
        backupPageNotify(QStringLiteral("Yedekler listelenirken hata oluştu: ")
                                 + ErrorInfo::from(std::current_exception()).text,
                         true);
    }
    setBusy(false);
}

QCoro::Task<> BackupManagePage::createBackup()
{
    // Taken before the first wait. After a co_await the page may be gone, so from there on it is
    // reached through self and not through this.
    const QPointer<BackupManagePage> self(this);
    if (!m_controller)
        co_return;
    // This copy keeps the controller alive during the wait even if the page, and its own pointer
    // with it, is destroyed.
    const std::shared_ptr<BackupController> controller = m_controller;
    setBusy(true);
    QString path;
    try {
        auto running = controller->backupDatabase();
        path = co_await running;
    } catch (...) {
        const QString cause = ErrorInfo::from(std::current_exception()).text;
        if (self) {
            backupPageNotify(QStringLiteral("Yedek alınırken hata oluştu: ") + cause, true);
            self->setBusy(false);
        }
        co_return;
    }
    if (!self)
        co_return;
    backupPageNotify(QStringLiteral("Yeni yedek başarıyla oluşturuldu: ") + fileNameOf(path), false);
    // No setBusy(false) is needed here: refresh ends with one, after reading the list again.
    self->refresh();
}

// The path comes by value because the coroutine outlives its caller: setBusy(true) redraws the
// list and schedules for deletion the very row whose button passed the path.
QCoro::Task<> BackupManagePage::restore(QString path)
{
    const QPointer<BackupManagePage> self(this);
    if (!m_controller)
        co_return;
    const std::shared_ptr<BackupController> controller = m_controller;
    // Taken now: the program is rebuilt after a restore even when this screen went meanwhile.
    const std::shared_ptr<AppRestart> restart = m_container.read(appRestartProvider);

    auto *question = new ConfirmDialog(
            window(),
            { .title = QStringLiteral("Veritabanını Geri Yükle"),
              .message = QStringLiteral("Bu yedek dosyasını geri yüklemek istediğinize emin "
                                        "misiniz? Mevcut tüm verilerinizin üzerine yazılacaktır "
                                        "ve bu işlem geri alınamaz."),
              .confirmLabel = QStringLiteral("Geri Yükle"),
              .cancelLabel = QStringLiteral("İptal"),
              .icon = QStringLiteral("restore"),
              .accent = AppColors::error });
    question->setObjectName(QStringLiteral("restoreQuestion"));
    auto asking = openOverlay(question);
    const int answer = co_await asking;
    // Anything but Accepted counts as no, and up to here nothing has been changed.
    if (!self || answer != HostOverlay::Accepted)
        co_return;

    bool allowed = false;
    // The callback only sets a flag, and the flag is read in the next statement, so the restore
    // goes on only if the guard has called back before returning. The page's own check lets some
    // roles in without this permission; here the guard is given the permission itself.
    AccessGuard::requirePermissionAccess(
            self, self->m_container, [&allowed](const QString &, const QString &) { allowed = true; },
            Permission::settingsDatabase, QStringLiteral("Yedek Geri Yükleme Yetkisi"));
    if (!allowed)
        co_return;

    self->setBusy(true);
    try {
        auto restoring = controller->restoreDatabase(path);
        co_await restoring;
    } catch (...) {
        const QString cause = ErrorInfo::from(std::current_exception()).text;
        if (self) {
            backupPageNotify(QStringLiteral("Geri yükleme başarısız: ") + cause, true);
            self->setBusy(false);
        }
        co_return;
    }
    // The closing dialog and signal need the page, the restart does not: without the page this
    // block is skipped and the restart follows at once.
    if (self) {
        auto *done = new ConfirmDialog(
                self->window(),
                { .title = QStringLiteral("Başarılı"),
                  .message = QStringLiteral("Veritabanı yedekten başarıyla geri yüklendi. "
                                            "Uygulama güncellendi."),
                  .confirmLabel = QStringLiteral("Tamam"),
                  .cancelLabel = QString(),
                  .icon = QStringLiteral("check_circle"),
                  .accent = AppColors::primary });
        done->setObjectName(QStringLiteral("restoreDone"));
        done->setDismissible(false);
        auto confirming = openOverlay(done);
        // The restart is held back until this dialog is closed, and the page is tested again
        // afterwards because it may have gone in the meantime.
        co_await confirming;
        if (self) {
            self->setBusy(false);
            Q_EMIT self->closeRequested();
        }
    }
    // Every screen and state holder read the replaced file: all of them are built again.
    restart->restart();
}

void BackupManagePage::renderList()
{
    if (!m_listLayout)
        return;
    // takeAt hands over the layout item but not the widget in it, so each is disposed of
    // separately. The widget goes by deleteLater because this can run inside the click of a button
    // it contains; hiding it at once keeps the old content from showing until then.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The ring stands in only for an empty list. Rows that are already known are drawn again while
    // the work goes on.
    if (m_busy && m_files.isEmpty()) {
        auto *progress = new CircularProgress(AppColors::primary, 32);
        progress->setObjectName(QStringLiteral("backupProgress"));
        auto *box = new QWidget;
        auto *centred = new QHBoxLayout(box);
        centred->setContentsMargins(0, 24, 0, 24);
        centred->addWidget(progress, 0, Qt::AlignCenter);
        m_listLayout->addWidget(box);
        return;
    }
    if (m_files.isEmpty()) {
        auto *card = new QWidget;
        auto *cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(16, 24, 16, 24);
        cardColumn->setSpacing(14);
        auto *none = KitText::label(QStringLiteral("Kayıtlı yedek bulunamadı."),
                                    AppTextStyle::bodyMedium);
        none->setObjectName(QStringLiteral("backupNone"));
        KitText::setColor(none, AppColors::muted);
        none->setAlignment(Qt::AlignCenter);
        cardColumn->addWidget(none);
        auto *now = new QPushButton(QStringLiteral("Şimdi Yedek Al"));
        now->setObjectName(QStringLiteral("Şimdi Yedek Al"));
        now->setMinimumHeight(44);
        now->setCursor(Qt::PointingHandCursor);
        connect(now, &QPushButton::clicked, this, [this] {
            runDetached(createBackup(), QStringLiteral("BackupManagePage.backup"));
        });
        cardColumn->addWidget(now, 0, Qt::AlignHCenter);
        m_listLayout->addWidget(SettingsPageUiHelpers::buildRoundedCard({ card }));
        return;
    }
    QList<QWidget *> rows;
    for (const BackupFileInfo &file : std::as_const(m_files))
        rows << buildRow(file);
    m_listLayout->addWidget(SettingsPageUiHelpers::buildRoundedCard(rows));
}

QWidget *BackupManagePage::buildRow(const BackupFileInfo &file)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("backupRow:") + fileNameOf(file.path));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(14, 10, 8, 10);
    line->setSpacing(12);
    line->addWidget(SettingsPageUiHelpers::iOSIconBadge(QStringLiteral("save")), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // A file name has no spaces: a zero-width space after each "_" lets it wrap there on a
    // narrow screen instead of being cut.
    QString shownName = fileNameOf(file.path);
    // Only the shown copy is changed; the row's object name and the path given to the buttons keep
    // the real name.
    shownName.replace(QLatin1Char('_'), QStringLiteral("_\u200B"));
    auto *title = KitText::label(shownName, KitText::font(AppTextStyle::titleSmall, 600),
                                 AppColors::ink);
    title->setWordWrap(true);
    // With Ignored and a minimum of 1 the label claims no width for its text, so a long name wraps
    // instead of pushing the buttons out of the row.
    title->setMinimumWidth(1);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title);
    auto *subtitle = KitText::label(subtitleOf(file), AppTextStyle::bodySmall);
    KitText::setColor(subtitle, AppColors::muted);
    subtitle->setWordWrap(true);
    subtitle->setMinimumWidth(1);
    subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);

    // file refers to an element of m_files, which refresh replaces, so the click handlers capture
    // a copy of the path.
    const QString path = file.path;
    auto *share = backupPageIconButton(QStringLiteral("send"), QStringLiteral("Paylaş"),
                                       AppColors::primary);
    connect(share, &QToolButton::clicked, this, [this, path] {
        if (m_controller)
            runDetached(m_controller->shareBackup(path), QStringLiteral("BackupManagePage.share"));
    });
    line->addWidget(share);
    auto *restoreButton = backupPageIconButton(QStringLiteral("restore"),
                                               QStringLiteral("Geri Yükle"), AppColors::warning);
    connect(restoreButton, &QToolButton::clicked, this, [this, path] {
        runDetached(restore(path), QStringLiteral("BackupManagePage.restore"));
    });
    line->addWidget(restoreButton);
    return row;
}

} // namespace korvane
