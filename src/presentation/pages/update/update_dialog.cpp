#include "presentation/pages/update/update_dialog.h"

#include "config/theme/app_colors.h"
#include "infrastructure/update/rollback_manager.h"
#include "platform/logging/log_categories.h"
#include "presentation/pages/update/update_progress_bar.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_scroll_area.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"

#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace korvane {
namespace {

const QColor kUpdateBlue = AppColors::info;
const QColor kUpdateGreen { 0x16, 0xA3, 0x4A };
constexpr int kUpdateCardWidth = 480;
constexpr int kUpdateCardMargin = 24;

QSize updateCardSize(QWidget *content, QWidget *host)
{
    const int width = host ? qMin(kUpdateCardWidth, host->width() - 2 * kUpdateCardMargin)
                           : kUpdateCardWidth;
    return { kUpdateCardWidth, OverlayDialog::fittedCardSize(content, qMax(width, 200)).height() };
}

QLabel *updateIcon(const QString &name, const QColor &color, int size, QWidget *parent)
{
    auto *icon = new QLabel(parent);
    icon->setPixmap(KitIcon::pixmap(name, color, size, parent->devicePixelRatioF()));
    icon->setFixedSize(size, size);
    return icon;
}

QPushButton *updateButton(const QString &text,
                          const QString &objectName,
                          const QString &iconName,
                          const QColor &fill,
                          QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setMinimumHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    if (!iconName.isEmpty())
        button->setIcon(KitIcon::icon(iconName, fill.isValid() ? QColor(Qt::white) : AppColors::muted,
                                      18));
    if (fill.isValid())
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: "
                                             "none; border-radius: 10px; padding: 8px 18px; "
                                             "font-weight: 600; }")
                                      .arg(fill.name()));
    else
        button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; "
                                             "border: none; padding: 8px 14px; }")
                                      .arg(AppColors::muted.name()));
    return button;
}

// The icon and one line of text beside it.
QWidget *updateIconLine(const QString &iconName,
                        const QColor &iconColor,
                        QLabel *text,
                        QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(updateIcon(iconName, iconColor, 20, line), 0, Qt::AlignTop);
    text->setParent(line);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    return line;
}

} // namespace

UpdateDialog::UpdateDialog(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("updateDialog"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::surface);
    setPalette(palette);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(16);

    const bool forced = isForced();
    const QColor accent = forced ? AppColors::error : kUpdateBlue;
    auto *title = new QHBoxLayout;
    title->setSpacing(12);
    auto *square = new QFrame(this);
    square->setFixedSize(44, 44);
    square->setStyleSheet(QStringLiteral("QFrame { background: %1; border-radius: 12px; }")
                                  .arg(AppColors::withOpacity(accent, 0.12).name(QColor::HexArgb)));
    auto *squareLayout = new QHBoxLayout(square);
    squareLayout->setContentsMargins(10, 10, 10, 10);
    squareLayout->addWidget(updateIcon(QStringLiteral("cloud_download"), accent, 24, square));
    title->addWidget(square);
    auto *headings = new QVBoxLayout;
    headings->setSpacing(2);
    auto *heading = KitText::label(forced ? QStringLiteral("Zorunlu Güncelleme")
                                          : QStringLiteral("Güncelleme Mevcut"),
                                   KitText::font(AppTextStyle::titleLarge, 700),
                                   forced ? AppColors::error : AppColors::ink,
                                   this);
    heading->setObjectName(QStringLiteral("updateHeading"));
    headings->addWidget(heading);
    headings->addWidget(KitText::label(QStringLiteral("v") + m_inputs.info.latestVersion,
                                       KitText::font(AppTextStyle::bodyMedium),
                                       AppColors::muted,
                                       this));
    title->addLayout(headings, 1);
    column->addLayout(title);

    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(12);
    column->addWidget(m_body);

    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(8);
    column->addLayout(m_buttons);
    rebuild();
}

UpdateDialog::~UpdateDialog()
{
    cancelToken();
}

QString UpdateDialog::megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / 1024.0 / 1024.0, 'f', 1);
}

QString UpdateDialog::percentText(double progress)
{
    return QString::number(int(std::floor(std::clamp(progress, 0.0, 1.0) * 100.0)))
            + QLatin1Char('%');
}

void UpdateDialog::hideEvent(QHideEvent *event)
{
    // However the dialog goes, its attempt stops.
    cancelToken();
    QWidget::hideEvent(event);
}

void UpdateDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (width() != m_fittedWidth)
        fitCard();
}

// The card is as tall as what this state shows at the width it gets.
void UpdateDialog::fitCard()
{
    auto *overlay = qobject_cast<OverlayDialog *>(HostOverlay::containing(this));
    if (!overlay)
        return;
    m_fittedWidth = width();
    overlay->setMaxCardSize(updateCardSize(this, overlay->parentWidget()));
}

void UpdateDialog::cancelToken()
{
    if (m_token)
        m_token->cancel();
}

void UpdateDialog::startUpdate()
{
    if (m_state != State::offer)
        return;
    runAttempt();
}

void UpdateDialog::retry()
{
    if (m_state != State::error)
        return;
    m_error.reset();
    m_progress = 0.0;
    m_status.clear();
    setState(State::offer);
}

void UpdateDialog::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    cancelToken();
    Q_EMIT closeRequested(false);
}

void UpdateDialog::setState(State state)
{
    m_state = state;
    rebuild();
}

void UpdateDialog::showError(const QString &text)
{
    m_error = text;
    setState(State::error);
}

void UpdateDialog::onProgress(const DownloadProgress &progress)
{
    m_progress = progress.fraction;
    m_status = megabytes(progress.receivedBytes) + QStringLiteral(" MB / ")
            + (progress.totalBytes ? megabytes(*progress.totalBytes) : QStringLiteral("?"))
            + QStringLiteral(" MB");
    if (m_bar)
        m_bar->setProgress(m_progress);
    if (m_statusLabel)
        m_statusLabel->setText(m_status);
    if (m_percentLabel)
        m_percentLabel->setText(percentText(m_progress));
}

QCoro::Task<> UpdateDialog::runAttempt()
{
    QPointer<UpdateDialog> self(this);
    const auto stopped = [&self] { return !self || self->m_cancelled; };
    m_cancelled = false;
    m_token = std::make_shared<DownloadCancellationToken>();
    const auto token = m_token;
    const Inputs inputs = m_inputs;
    const UpdateInfo &info = inputs.info;
    m_progress = 0.0;
    m_status = QStringLiteral("Sistem gereksinimleri kontrol ediliyor...");
    setState(State::verifying);

    auto checking = inputs.rollback->verifyInstallationSpecs();
    const SystemSpecCheckResult specs = co_await std::move(checking);
    if (stopped())
        co_return;
    if (!specs.diskOk || !specs.memoryOk) {
        showError(QStringLiteral("Sistem gereksinimleri karşılanamadı:\n")
                  + specs.errors.join(QLatin1Char('\n')));
        co_return;
    }
    m_status = QStringLiteral("Mevcut sürüm yedekleniyor...");
    if (m_statusLabel)
        m_statusLabel->setText(m_status);
    const bool backedUp = inputs.rollback->backupCurrentVersion(stopped);
    if (stopped())
        co_return;
    if (!backedUp) {
        showError(QStringLiteral(
                "Mevcut sürüm yedeklenemedi. Güncelleme güvenliğiniz için iptal edildi."));
        co_return;
    }

    QString installer;
    try {
        m_progress = 0.0;
        m_status = QStringLiteral("İndiriliyor...");
        setState(State::downloading);
        auto downloading = inputs.service->downloadUpdate(
                token, inputs.installationId, inputs.accessToken, info,
                [self](const DownloadProgress &progress) {
                    if (!self)
                        return false;
                    self->onProgress(progress);
                    return true;
                });
        co_await std::move(downloading);
        if (stopped())
            co_return;
        const std::optional<QString> file = inputs.service->getDownloadedFile(info.latestVersion);
        if (!file)
            throw AppError(QStringLiteral("İndirilen dosya bulunamadı."));
        installer = *file;
        m_status = QStringLiteral("Paket bütünlüğü ve dijital imza doğrulanıyor...");
        setState(State::verifying);
        const QString hash = info.sha256Hash.value_or(QString()).trimmed();
        const QString signature = info.signature.value_or(QString()).trimmed();
        if (hash.isEmpty() || signature.isEmpty()) {
            QFile::remove(installer);
            showError(QStringLiteral("Güncelleme paketinin SHA-256 özeti veya dijital imzası "
                                     "eksik. Güvenlik nedeniyle kurulum reddedildi."));
            co_return;
        }
        if (!inputs.service->verifyDownload(installer, hash, signature)) {
            QFile::remove(installer);
            showError(QStringLiteral("Dosya bütünlüğü veya dijital imza doğrulanamadı. Güvenlik "
                                     "nedeniyle kurulum iptal edildi."));
            co_return;
        }
        setState(State::done);
        auto installing = inputs.service->installUpdate(installer, info.sha256Hash);
        const InstallResult result = co_await std::move(installing);
        if (result == InstallResult::openFileFailed) {
            // The installer never ran: the databases hold nothing it changed.
            inputs.rollback->triggerRollback(false);
            if (self)
                self->showError(QStringLiteral("Kurulum başlatılamadı (") + toString(result)
                                + QStringLiteral("). Dosya konumu: ") + installer);
        }
    } catch (const DownloadCancelledException &) {
        co_return;
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        qCWarning(lcUpdate).noquote() << "[UpdateDialog] Update failed:" << error.what();
        inputs.rollback->triggerRollback(false);
        if (self)
            self->showError(QStringLiteral("Güncelleme hatası: ") + QString::fromUtf8(error.what())
                            + QStringLiteral(". Sistem geri döndürüldü (Rollback)."));
    }
}

void UpdateDialog::rebuild()
{
    while (QLayoutItem *item = m_bodyLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    while (QLayoutItem *item = m_buttons->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_bar = nullptr;
    m_statusLabel = nullptr;
    m_percentLabel = nullptr;

    const bool forced = isForced();
    const UpdateInfo &info = m_inputs.info;
    switch (m_state) {
    case State::offer: {
        if (forced) {
            auto *box = new QFrame(m_body);
            box->setObjectName(QStringLiteral("forcedWarning"));
            box->setStyleSheet(
                    QStringLiteral("QFrame#forcedWarning { background: %1; border: 1px solid %2; "
                                   "border-radius: 10px; }")
                            .arg(AppColors::withOpacity(AppColors::error, 0.08).name(QColor::HexArgb),
                                 AppColors::withOpacity(AppColors::error, 0.3).name(QColor::HexArgb)));
            auto *boxLayout = new QVBoxLayout(box);
            boxLayout->setContentsMargins(12, 10, 12, 10);
            boxLayout->addWidget(updateIconLine(
                    QStringLiteral("warning"), AppColors::error,
                    KitText::label(QStringLiteral("Bu güncelleme zorunludur. Güncellemeden "
                                                  "uygulamaya devam edilemez."),
                                   KitText::font(AppTextStyle::bodyMedium, 600),
                                   AppColors::error),
                    box));
            m_bodyLayout->addWidget(box);
        }
        if (info.releaseNotes && !info.releaseNotes->isEmpty()) {
            m_bodyLayout->addWidget(KitText::label(QStringLiteral("Yenilikler"),
                                                   KitText::font(AppTextStyle::titleSmall, 700),
                                                   AppColors::ink, m_body));
            auto *notes = KitText::label(*info.releaseNotes, AppTextStyle::bodyMedium);
            notes->setObjectName(QStringLiteral("releaseNotes"));
            notes->setWordWrap(true);
            notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
            auto *scroll = KitScrollArea::vertical(notes, AppColors::surface, m_body);
            scroll->setMaximumHeight(120);
            m_bodyLayout->addWidget(scroll);
        }
        if (info.fileSizeBytes) {
            auto *size = KitText::label(QStringLiteral("Dosya boyutu: ")
                                                + megabytes(*info.fileSizeBytes)
                                                + QStringLiteral(" MB"),
                                        KitText::font(AppTextStyle::bodyMedium),
                                        AppColors::muted);
            size->setObjectName(QStringLiteral("fileSize"));
            m_bodyLayout->addWidget(
                    updateIconLine(QStringLiteral("cloud_download"), AppColors::muted, size, m_body));
        }
        m_buttons->addStretch(1);
        if (!forced) {
            auto *later = updateButton(QStringLiteral("Sonraya Bırak"), QStringLiteral("laterButton"),
                                       {}, QColor(), this);
            connect(later, &QPushButton::clicked, this, [this] { Q_EMIT closeRequested(false); });
            m_buttons->addWidget(later);
        }
        auto *start = updateButton(QStringLiteral("Güncelle"), QStringLiteral("updateButton"),
                                   QStringLiteral("cloud_download"),
                                   forced ? AppColors::error : kUpdateBlue, this);
        connect(start, &QPushButton::clicked, this, &UpdateDialog::startUpdate);
        m_buttons->addWidget(start);
        break;
    }
    case State::downloading:
    case State::verifying: {
        m_bar = new UpdateProgressBar(m_body);
        m_bar->setProgress(m_progress);
        m_bodyLayout->addWidget(m_bar);
        m_statusLabel = KitText::label(m_status, KitText::font(AppTextStyle::bodyMedium),
                                       AppColors::muted, m_body);
        m_statusLabel->setObjectName(QStringLiteral("statusText"));
        m_statusLabel->setWordWrap(true);
        auto *row = new QWidget(m_body);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(m_statusLabel, 1);
        if (m_state == State::downloading) {
            m_percentLabel = KitText::label(percentText(m_progress),
                                            KitText::font(AppTextStyle::headlineSmall, 800),
                                            AppColors::ink, row);
            m_percentLabel->setObjectName(QStringLiteral("percentText"));
            rowLayout->addWidget(m_percentLabel);
        } else {
            rowLayout->addWidget(new CircularProgress(kUpdateBlue, 18, row));
        }
        m_bodyLayout->addWidget(row);
        m_buttons->addStretch(1);
        auto *cancelButton = updateButton(QStringLiteral("İptal Et"), QStringLiteral("cancelButton"),
                                          QStringLiteral("close"), QColor(), this);
        connect(cancelButton, &QPushButton::clicked, this, &UpdateDialog::cancel);
        m_buttons->addWidget(cancelButton);
        break;
    }
    case State::done: {
        auto *ready = KitText::label(QStringLiteral("Güncelleme hazır! Kurulum başlatılıyor..."),
                                     KitText::font(AppTextStyle::bodyLarge, 600), AppColors::ink);
        ready->setObjectName(QStringLiteral("doneText"));
        m_bodyLayout->addWidget(
                updateIconLine(QStringLiteral("check_circle"), kUpdateGreen, ready, m_body));
        m_buttons->addStretch(1);
        m_buttons->addWidget(KitText::label(QStringLiteral("Lütfen bekleyin..."),
                                            KitText::font(AppTextStyle::bodySmall),
                                            AppColors::muted, this));
        break;
    }
    case State::error: {
        auto *failed = KitText::label(QStringLiteral("Güncelleme başarısız"),
                                      KitText::font(AppTextStyle::bodyLarge, 700), AppColors::ink);
        m_bodyLayout->addWidget(
                updateIconLine(QStringLiteral("error"), AppColors::error, failed, m_body));
        auto *text = KitText::label(m_error.value_or(QStringLiteral("Bilinmeyen hata oluştu.")),
                                    KitText::font(AppTextStyle::bodySmall), AppColors::error,
                                    m_body);
        text->setObjectName(QStringLiteral("errorText"));
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_bodyLayout->addWidget(text);
        m_buttons->addStretch(1);
        if (!forced) {
            auto *close = updateButton(QStringLiteral("Kapat"), QStringLiteral("closeButton"), {},
                                       QColor(), this);
            connect(close, &QPushButton::clicked, this, [this] { Q_EMIT closeRequested(false); });
            m_buttons->addWidget(close);
        }
        auto *again = updateButton(QStringLiteral("Tekrar Dene"), QStringLiteral("retryButton"),
                                   QStringLiteral("refresh"), forced ? AppColors::error : kUpdateBlue,
                                   this);
        connect(again, &QPushButton::clicked, this, &UpdateDialog::retry);
        m_buttons->addWidget(again);
        break;
    }
    }
    m_fittedWidth = 0;
    fitCard();
}

QCoro::Task<bool> showUpdateDialog(QWidget *host, UpdateDialog::Inputs inputs)
{
    const bool forced = inputs.info.isForceUpdate;
    auto *dialog = new UpdateDialog(std::move(inputs));
    OverlayDialogOptions options;
    options.maxCardSize = updateCardSize(dialog, host);
    options.closeOnBackdropTap = false;
    auto *overlay = new OverlayDialog(host, dialog, options);
    // A forced release cannot be put off, not even with Escape.
    overlay->setDismissible(!forced);
    QPointer<OverlayDialog> guard(overlay);
    auto closedWith = std::make_shared<bool>(false);
    QObject::connect(dialog, &UpdateDialog::closeRequested, overlay, [guard, closedWith](bool value) {
        *closedWith = value;
        if (guard)
            guard->done(value ? HostOverlay::Accepted : HostOverlay::Rejected);
    });
    auto opening = openOverlay(overlay);
    co_await std::move(opening);
    co_return *closedWith;
}

} // namespace korvane
