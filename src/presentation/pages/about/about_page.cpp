/*
 * Shows the application's name and version, and two cards that start an update check and a
 * diagnostic report. A tap sets the card's busy flag, swaps its trailing icon for a ring and
 * starts a detached coroutine, which awaits the about controller and then clears the flag. The
 * coroutines are static and hold the page through a QPointer, since the page may be deleted while
 * they wait; they test it after an await before touching the page. The outcome of an update check
 * goes to the status line, that of a report to a notification.
 */
#include "presentation/pages/about/about_page.h"

#include "config/theme/app_colors.h"
#include "config/theme/app_typography.h"
#include "domain/services/detached_task.h"
#include "infrastructure/update/version_checker.h"
#include "platform/container/container.h"
#include "presentation/controllers/about_controller.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/full_screen_settings_page.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_painting.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/korvane_surface.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvane {
namespace {

// One tappable card of the page: the shared white card with a leading icon, a bold title over a
// grey subtitle, and whatever trails; a press darkens it lightly.
class AboutActionCard final : public QAbstractButton
{
public:
    AboutActionCard(const QString &icon,
                    const QColor &iconColor,
                    const QString &title,
                    const QString &subtitle,
                    QWidget *parent = nullptr)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setObjectName(title);
        // The button has no text of its own, because child labels draw the title, so assistive
        // tools need the name set here.
        setAccessibleName(title);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(16);
        auto *leading = new QLabel(this);
        leading->setPixmap(KitIcon::pixmap(icon, iconColor, 24, devicePixelRatioF()));
        row->addWidget(leading);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(KitText::label(
                title, AppTypography::make(AppTypography::textFamily(), 15, 700), AppColors::ink, this));
        auto *sub = KitText::label(subtitle, AppTextStyle::bodySmall, this);
        KitText::setColor(sub, AppColors::muted);
        sub->setWordWrap(true);
        // It wraps to the card's width; its own wish for a wider line must not widen the page.
        sub->setMinimumWidth(1);
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        m_trailing = new QHBoxLayout;
        m_trailing->setSpacing(0);
        row->addLayout(m_trailing);
    }

    void addTrailing(QWidget *widget) { m_trailing->addWidget(widget); }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    // The subtitle wraps, so a narrower card needs more lines and has to grow taller; the layout
    // works out that height.
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

protected:
    // QAbstractButton leaves painting to its subclasses, so the card has to draw its own box; the
    // labels then paint over it as children.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor fill = isDown() ? AppColors::withOpacity(AppColors::primary, 0.08)
                                     : AppColors::surface;
        KitPainting::roundedBox(painter, rect(), 12, fill, AppColors::border);
    }

private:
    QHBoxLayout *m_trailing = nullptr;
};

QLabel *aboutIconLabel(const QString &icon, const QColor &color, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Without a parent there is no screen to ask, so the pixmap is made for a ratio of 1.0.
    label->setPixmap(KitIcon::pixmap(icon, color, size, parent ? parent->devicePixelRatioF() : 1.0));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

const QColor kAboutReportBlue { 0x25, 0x63, 0xEB };

} // namespace

AboutPage::AboutPage(Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("aboutPage"));
    // Built without a parent; the scroll area takes ownership in setWidget below.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // Identity.
    auto *identity = new QWidget;
    auto *identityColumn = new QVBoxLayout(identity);
    identityColumn->setContentsMargins(0, 0, 0, 0);
    identityColumn->setSpacing(8);
    identityColumn->addWidget(aboutIconLabel(QStringLiteral("storefront"), AppColors::primary, 52, identity));
    auto *name = KitText::label(QStringLiteral("Korvane OS"), AppTextStyle::headlineSmall, identity);
    name->setAlignment(Qt::AlignCenter);
    identityColumn->addWidget(name);
    // A version that is available at once fills the line for the first paint; readVersion replaces
    // it when the awaited one arrives. It must be set before versionLine() is called, which reads
    // it.
    m_versionText = VersionChecker::currentVersion();
    m_version = KitText::label(versionLine(), AppTextStyle::bodyMedium, identity);
    m_version->setObjectName(QStringLiteral("versionLine"));
    KitText::setColor(m_version, AppColors::muted);
    m_version->setAlignment(Qt::AlignCenter);
    identityColumn->addWidget(m_version);
    m_statusLabel = KitText::label(QString(), AppTextStyle::bodyMedium, identity);
    m_statusLabel->setObjectName(QStringLiteral("statusMessage"));
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel->setWordWrap(true);
    // A hidden label takes no room in the layout, so the identity card grows only when there is a
    // status to show.
    m_statusLabel->hide();
    identityColumn->addWidget(m_statusLabel);
    column->addWidget(new KorvaneSurface(identity, QMargins(24, 24, 24, 24)));

    // Update check.
    auto *update = new AboutActionCard(QStringLiteral("refresh"),
                                       AppColors::primary,
                                       QStringLiteral("Güncellemeleri denetle"),
                                       QStringLiteral("Kararlı kanaldaki en son sürümü kontrol eder."));
    // The ring and the chevron are both added to the trailing slot, and refreshBusy() shows one of
    // the two.
    m_updateRing = new CircularProgress(AppColors::primary, 22, update);
    m_updateChevron = aboutIconLabel(QStringLiteral("chevron_right"), AppColors::hint, 20, update);
    update->addTrailing(m_updateRing);
    update->addTrailing(m_updateChevron);
    connect(update, &QAbstractButton::clicked, this, &AboutPage::checkForUpdate);
    m_updateCard = update;
    column->addWidget(update);

    // Diagnostic report.
    auto *report = new AboutActionCard(
            QStringLiteral("warning"),
            kAboutReportBlue,
            QStringLiteral("Sistem Teşhis Raporu Gönder"),
            QStringLiteral("Karşılaştığınız teknik sorunları ve sistem loglarını teknik ekibe "
                           "iletir."));
    m_reportRing = new CircularProgress(kAboutReportBlue, 22, report);
    m_reportSend = aboutIconLabel(QStringLiteral("send"), kAboutReportBlue, 20, report);
    report->addTrailing(m_reportRing);
    report->addTrailing(m_reportSend);
    connect(report, &QAbstractButton::clicked, this, &AboutPage::sendDiagnosticReport);
    m_reportCard = report;
    column->addWidget(report);
    column->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so long texts wrap and the page scrolls only
    // vertically.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget turns background filling on for its widget, so this has to come after
    // that call or the content would paint over what lies behind it.
    content->setAutoFillBackground(false);
    m_frame = new FullScreenSettingsPage(QStringLiteral("Uygulama Hakkında"), scroll, {}, false, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    connect(m_frame, &FullScreenSettingsPage::closeRequested, this, &AboutPage::closeRequested);
    // Both flags are still false here, so this hides the two rings before the page is first shown.
    refreshBusy();
    // Started last because a QCoro task runs at once up to its first suspension, and it may write
    // to the version label straight away.
    readVersion(this);
}

QString AboutPage::versionLine() const
{
    return QStringLiteral("Sürüm ") + m_versionText;
}

QCoro::Task<> AboutPage::readVersion(QPointer<AboutPage> self)
{
    auto reading = VersionChecker::getAppVersion();
    const QString version = co_await reading;
    // The page may have been closed during the wait, and its label with it.
    if (!self)
        co_return;
    self->m_versionText = version;
    self->m_version->setText(self->versionLine());
}

void AboutPage::checkForUpdate()
{
    // The card stays enabled during a check, so a second tap arrives here and is dropped.
    if (m_checking)
        return;
    // The flag is set before the coroutine starts: the coroutine may finish without suspending,
    // and setting the flag afterwards would leave the page busy for good.
    m_checking = true;
    // Clears the previous result, so an old message does not stand beside the running ring.
    setStatus(std::nullopt);
    refreshBusy();
    runDetached(runUpdateCheck(this), QStringLiteral("AboutPage._checkForUpdate"));
}

QCoro::Task<> AboutPage::runUpdateCheck(QPointer<AboutPage> self)
{
    try {
        // The local shared pointer keeps the controller alive across both awaits, even if the page
        // goes in the meantime.
        const std::shared_ptr<AboutController> controller
                = self->m_container.read(aboutControllerProvider);
        auto checking = controller->checkForUpdate();
        const UpdateInfo info = co_await checking;
        if (!self)
            co_return;
        if (!info.hasUpdate) {
            self->setStatus(QStringLiteral("Uygulamanız güncel."));
        } else {
            // The presentation is awaited, so the card stays busy and further taps are dropped
            // until it has finished. No status is set on this path.
            auto presenting = controller->presentReleaseUpdateDialog(self, info);
            co_await presenting;
            if (!self)
                co_return;
        }
    } catch (const std::exception &error) {
        // The exception may come from an await during which the page was deleted, so the pointer
        // is tested here as well.
        if (!self)
            co_return;
        self->setStatus(QStringLiteral("Kontrol başarısız: ") + QString::fromUtf8(error.what()));
    }
    // Reached after a result, a finished presentation and a caught failure alike; the early
    // returns above happen only when there is no page left to reset.
    self->m_checking = false;
    self->refreshBusy();
}

void AboutPage::sendDiagnosticReport()
{
    if (m_sending)
        return;
    // Set before the coroutine starts, for the same reason as in checkForUpdate(). The two flags
    // are separate, so a report can be sent while an update check runs.
    m_sending = true;
    refreshBusy();
    runDetached(runDiagnosticReport(this), QStringLiteral("AboutPage._sendDiagnosticReport"));
}

QCoro::Task<> AboutPage::runDiagnosticReport(QPointer<AboutPage> self)
{
    // The failure is kept as text, so that success and error both pass the single page check below
    // before anything is shown.
    std::optional<QString> failure;
    try {
        const std::shared_ptr<AboutController> controller
                = self->m_container.read(aboutControllerProvider);
        auto sending = controller->sendDiagnosticReport();
        co_await sending;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // A page closed in the meantime means that no notification appears, although the report itself
    // was still awaited to its end.
    if (!self)
        co_return;
    if (failure) {
        AppNotificationHost::show({ .text = QStringLiteral("Rapor iletilemedi: ") + *failure,
                                    .backgroundColor = AppColors::error });
    } else {
        AppNotificationHost::show(
                { .text = QStringLiteral("Teşhis raporu ve hata kayıtları teknik ekibe başarıyla "
                                         "iletildi."),
                  .backgroundColor = AppColors::primary,
                  .duration = std::chrono::milliseconds(4000) });
    }
    self->m_sending = false;
    self->refreshBusy();
}

void AboutPage::setStatus(std::optional<QString> status)
{
    // No value hides the line, while a value shows it; statusMessage() reads the same member, so
    // label and accessor stay in step.
    m_status = std::move(status);
    m_statusLabel->setText(m_status.value_or(QString()));
    m_statusLabel->setVisible(m_status.has_value());
}

// The cards stay as they look; a tap while busy is ignored by the action itself.
void AboutPage::refreshBusy()
{
    // Each flag drives a pair of widgets in opposite directions, so this must be called after
    // either flag changes.
    m_updateRing->setVisible(m_checking);
    m_updateChevron->setVisible(!m_checking);
    m_reportRing->setVisible(m_sending);
    m_reportSend->setVisible(!m_sending);
}

} // namespace korvane
