/*
 * Runs an export inside a dialog and shows its state as one of three stacked widgets: running,
 * done or failed. Being shown arms a short timer, which starts runExport(). That coroutine calls
 * m_run, takes progress back through setProgress() and ends in the share step or the error state.
 * The progress, status, done flag and error are plain members, and render() is what carries them
 * to the widgets, so it has to follow a change to them. The dialog may be closed while the export
 * or the share step is awaited, so runExport() tests a guarded pointer after each wait.
 */
#include "presentation/pages/settings/export_progress_dialog.h"

#include "config/theme/app_colors.h"
#include "domain/services/detached_task.h"
#include "domain/services/document_export_service.h"
#include "infrastructure/support/file_saver_helper.h"
#include "platform/clock/clock.h"
#include "platform/container/container.h"
#include "platform/errors/diagnostics.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/host_overlay.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/catalog/dataset_import_controller.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace korvane {
namespace {

// Shared by open() and render(), so the card keeps its width when its height is fitted again.
constexpr int kExportDialogWidth = 420;

// The label starts empty and is filled by render(). Because it wraps, a longer text makes it
// taller, one reason why render() fits the card again.
QLabel *exportDialogCentredText(const QString &objectName)
{
    QLabel *label = KitText::label(QString(), KitText::font(AppTextStyle::bodyMedium), AppColors::ink);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel *exportDialogIcon(const QString &name, const QColor &color)
{
    auto *label = new QLabel;
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(KitIcon::pixmap(name, color, 48));
    return label;
}

} // namespace

// Builds the three state widgets and appends them to m_states in a fixed order: running is 0, done
// is 1, failed is 2. render() picks by that index, so a state added or moved here must be changed
// there too.
ExportProgressDialog::ExportProgressDialog(Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("exportProgressDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(16);
    m_title = KitText::label(QString(), KitText::font(AppTextStyle::titleLarge, QFont::Bold),
                             AppColors::ink);
    m_title->setObjectName(QStringLiteral("exportTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title);

    // Running.
    auto *running = new QWidget;
    auto *runningColumn = new QVBoxLayout(running);
    runningColumn->setContentsMargins(0, 0, 0, 0);
    runningColumn->setSpacing(12);
    runningColumn->addWidget(new CircularProgress(AppColors::primary, 36), 0, Qt::AlignHCenter);
    m_runningStatus = exportDialogCentredText(QStringLiteral("exportStatus"));
    runningColumn->addWidget(m_runningStatus);
    m_bar = new QProgressBar;
    m_bar->setObjectName(QStringLiteral("exportProgress"));
    // The bar takes integers, so a fraction is scaled by 1000: 0.4256 becomes 426 after rounding
    // in render().
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(8);
    runningColumn->addWidget(m_bar);
    column->addWidget(running);
    m_states << running;
    // Done.
    auto *done = new QWidget;
    auto *doneColumn = new QVBoxLayout(done);
    doneColumn->setContentsMargins(0, 0, 0, 0);
    doneColumn->addWidget(exportDialogIcon(QStringLiteral("check_circle"), AppColors::primary));
    m_doneStatus = exportDialogCentredText(QStringLiteral("exportDoneStatus"));
    doneColumn->addWidget(m_doneStatus);
    column->addWidget(done);
    m_states << done;
    // Failed.
    auto *failed = new QWidget;
    auto *failedColumn = new QVBoxLayout(failed);
    failedColumn->setContentsMargins(0, 0, 0, 0);
    failedColumn->setSpacing(12);
    failedColumn->addWidget(exportDialogIcon(QStringLiteral("error"), AppColors::error));
    m_errorText = exportDialogCentredText(QStringLiteral("exportError"));
    failedColumn->addWidget(m_errorText);
    m_close = new QPushButton(QStringLiteral("Kapat"));
    m_close->setObjectName(QStringLiteral("exportClose"));
    m_close->setCursor(Qt::PointingHandCursor);
    connect(m_close, &QPushButton::clicked, this, [this] { closeDialog(); });
    failedColumn->addWidget(m_close, 0, Qt::AlignHCenter);
    column->addWidget(failed);
    m_states << failed;

    // The default export, kept unless open() is given another one. The controller is held by a
    // shared pointer in the coroutine's frame, so it lives until the export ends even if the
    // dialog goes first.
    m_run = [this](QString path, std::function<void(double)> progress) -> QCoro::Task<> {
        const std::shared_ptr<DatasetImportController> controller
                = m_container.read(datasetImportControllerProvider);
        auto exporting = controller->exportToZip(std::move(path), std::move(progress));
        co_await exporting;
    };
    // Hides the done and failed states before open() measures the dialog for its first card size.
    render();
}

HostOverlay *ExportProgressDialog::open(QWidget *context, Container &container, ExportRun run)
{
    auto *dialog = new ExportProgressDialog(container);
    // Must come before the overlay opens, since showing the dialog leads to runExport(), which
    // copies m_run. An empty run leaves the constructor's default in place.
    if (run)
        dialog->setExportRun(std::move(run));
    OverlayDialogOptions options;
    options.closeOnBackdropTap = false;
    options.maxCardSize = OverlayDialog::fittedCardSize(dialog, kExportDialogWidth);
    auto *overlay = new OverlayDialog(context->window(), dialog, options);
    overlay->setDismissible(false);
    overlay->open();
    return overlay;
}

// Each upper bound is exclusive: 0.15 already gives the archiving text with "%15", and 0.85 gives
// the compressing one. Only the archiving band shows a number, rounded to a whole percent, so
// 0.426 reads "%43".
QString ExportProgressDialog::statusFor(double progress)
{
    if (progress < 0.15)
        return QStringLiteral("Katalog Excel dosyası oluşturuluyor...");
    if (progress < 0.85)
        return QStringLiteral("Görseller arşivleniyor... (%")
                + QString::number(static_cast<qint64>(std::round(progress * 100))) + QLatin1Char(')');
    if (progress < 0.95)
        return QStringLiteral("Arşiv sıkıştırılıyor...");
    return QStringLiteral("Tamamlanıyor...");
}

QString ExportProgressDialog::title() const
{
    // The error is tested first because the share step can still fail after m_done has been set.
    if (m_error)
        return QStringLiteral("Dışarı Aktarma Başarısız");
    if (m_done)
        return QStringLiteral("İşlem Tamamlandı");
    return QStringLiteral("Dışarı Aktarılıyor...");
}

void ExportProgressDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    QPointer<ExportProgressDialog> self(this);
    // Each show before the start arms a timer of its own, so two may be pending after a quick hide
    // and show. The first to find the dialog visible starts the export and the other then sees
    // m_started. If the dialog is hidden when the timer fires, nothing starts and the next show
    // tries again.
    QTimer::singleShot(150, this, [self] {
        if (!self || self->m_started || !self->isVisible())
            return;
        // Set before runExport() is called, because the coroutine begins to run at the call
        // itself.
        self->m_started = true;
        runDetached(self->runExport(), QStringLiteral("ExportProgressDialog.export"));
    });
}

void ExportProgressDialog::setProgress(double progress)
{
    m_progress = progress;
    m_status = statusFor(progress);
    render();
}

void ExportProgressDialog::render()
{
    m_title->setText(title());
    m_runningStatus->setText(m_status);
    m_doneStatus->setText(m_status);
    m_bar->setValue(static_cast<int>(std::round(m_progress * 1000)));
    if (m_error)
        m_errorText->setText(*m_error);
    // Same precedence as title(): with both m_done and m_error set, index 2 is shown.
    const int current = m_error ? 2 : (m_done ? 1 : 0);
    for (int i = 0; i < m_states.size(); ++i)
        m_states[i]->setVisible(i == current);
    // The card is as tall as the state shown, not as the tallest one.
    if (auto *overlay = qobject_cast<OverlayDialog *>(HostOverlay::containing(this)))
        overlay->setMaxCardSize(OverlayDialog::fittedCardSize(this, kExportDialogWidth));
}

void ExportProgressDialog::closeDialog()
{
    // Used by the button and by a finished export alike; outside an overlay it does nothing.
    if (HostOverlay *overlay = HostOverlay::containing(this))
        overlay->accept();
}

QCoro::Task<> ExportProgressDialog::runExport()
{
    const QPointer<ExportProgressDialog> self(this);
    // A copy in the coroutine's frame: the default run is a coroutine lambda whose captures live
    // in the function object, and m_run would be destroyed with the dialog.
    const ExportRun run = m_run;
    // The archive is written straight to a file of its own and takes its name when it is done.
    const QString written = DocumentExportService::tempFilePath(
            QStringLiteral("korvane_katalog_")
            + Clock::instance().now().toString(QStringLiteral("yyyyMMdd_HHmmss"))
            + QStringLiteral(".zip.part"));
    try {
        // The export may go on reporting after the dialog has been closed; such reports are
        // dropped.
        auto exporting = run(written, [self](double p) {
            if (self && self->isVisible())
                self->setProgress(p);
        });
        co_await exporting;
        // Closing the dialog does not stop the export, so a finished archive that nobody waits for
        // is deleted here instead of being offered for sharing.
        if (!self || !self->isVisible()) {
            QFile::remove(written);
            co_return;
        }
        // Set before the share step, so the done state is what stands behind it while it is
        // awaited.
        m_done = true;
        m_progress = 1.0;
        m_status = QStringLiteral("Arşiv başarıyla oluşturuldu!");
        render();
        const QString name = QStringLiteral("korvane_katalog_")
                + Clock::instance().now().toString(QStringLiteral("yyyyMMdd_HHmmss"))
                + QStringLiteral(".zip");
        auto saving = FileSaverHelper::shareWrittenFile(written, self.data(), name);
        co_await saving;
        if (!self || !self->isVisible())
            co_return;
        // From here on no member is touched. The notice is built from local values and shown by
        // its own host, so it does not depend on the closed dialog.
        closeDialog();
        AppNotification notice;
        notice.text = QStringLiteral("Katalog başarıyla dışarı aktarıldı.");
        notice.backgroundColor = AppColors::primary;
        notice.duration = std::chrono::milliseconds(4000);
        AppNotificationHost::show(std::move(notice));
    } catch (...) {
        // Only existence counts here, not visibility: a hidden dialog still records the error and
        // shows it when it is seen again. Failures of the export and of the share step both arrive
        // here.
        if (!self)
            co_return;
        self->m_error = ErrorInfo::from(std::current_exception()).text;
        self->render();
    }
}

} // namespace korvane
