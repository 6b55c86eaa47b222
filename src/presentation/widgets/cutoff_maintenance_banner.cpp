/*
 * Maps each maintenance phase of the lock, or a failure to read it, to a plain content value and
 * shows that value as a coloured box. States arriving from the lock go through setState() and
 * contentFor(), failures through setStateFailure() and contentForFailure(), and both paths end in
 * present(), which alone changes the widgets after construction. The mapping functions are static
 * and touch no widget, so the wording and colours of a phase can be checked without building a
 * banner. The last content is kept and drives both visibility and styling.
 */
#include "presentation/widgets/cutoff_maintenance_banner.h"

#include "config/theme/app_colors.h"
#include "infrastructure/migration/cutoff_maintenance_lock.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_painting.h"
#include "presentation/widgets/kit_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace korvane {

namespace {

const QString kFailClosedTitle = QStringLiteral("Kritik Veritabanı Bakım Koruması (Fail-Closed)");
const QColor kErrorBackground { 0x99, 0x1B, 0x1B };
const QColor kErrorBorder { 0xFC, 0xA5, 0xA5 };
const QColor kErrorText { 0xFE, 0xE2, 0xE2 };

// Paints the rounded background behind the labels. The colours are plain fields, so whoever
// changes them must call update() afterwards, as present() does.
class BannerBox : public QWidget
{
public:
    explicit BannerBox(QWidget *parent)
        : QWidget(parent)
    { }
    QColor fill;
    QColor border;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        KitPainting::roundedBox(painter, rect(), 10, fill, border);
    }
};

// Builds the content for the phases that are not errors. The values are matched to the struct's
// fields by position, and icon, title and text are all strings, so a swapped pair would still
// compile.
CutoffBannerContent warning(QColor background,
                            std::optional<QColor> accent,
                            QString icon,
                            QString title,
                            QString text,
                            bool running)
{
    return { CutoffBannerContent::Kind::warning,
             background,
             accent,
             std::move(icon),
             std::move(title),
             std::move(text),
             running,
             QStringLiteral("cutoff_maintenance_banner") };
}

// Shared by the error phase and by an unreadable lock state, so both carry the same title, colours
// and identifier and differ only in the body text.
CutoffBannerContent error(QString text)
{
    return { CutoffBannerContent::Kind::error,
             kErrorBackground,
             std::nullopt,
             QStringLiteral("error"),
             kFailClosedTitle,
             std::move(text),
             false,
             QStringLiteral("cutoff_maintenance_banner_error") };
}

} // namespace

CutoffBannerContent CutoffMaintenanceBanner::contentFor(const CutoffMaintenanceState &state)
{
    switch (state.phase) {
    case CutoffMaintenancePhase::idle:
        return {};
    case CutoffMaintenancePhase::lockingRequested:
    case CutoffMaintenancePhase::draining:
        // Both phases before the lock is held look the same to the user. The body names a count
        // only when writes are still open: with activeWriteCount 3 it reads "Devam eden 3 işlem
        // tamamlanıyor, lütfen bekleyin...", with 0 it falls back to the general sentence.
        return warning(QColor(0xD9, 0x77, 0x06),
                       std::nullopt,
                       QStringLiteral("hourglass"),
                       QStringLiteral("Veritabanı Bakım Moduna Alınıyor"),
                       state.activeWriteCount < 1
                               ? QStringLiteral("Yazma işlemleri durduruluyor, lütfen bekleyin...")
                               : QStringLiteral("Devam eden ")
                                       + QString::number(state.activeWriteCount)
                                       + QStringLiteral(" işlem tamamlanıyor, lütfen bekleyin..."),
                       true);
    case CutoffMaintenancePhase::locked: {
        // A missing reason and an empty one are treated alike, which keeps the text from starting
        // with a bare dash.
        const QString reason = state.reason.value_or(QString());
        return warning(QColor(0x1E, 0x29, 0x3B),
                       QColor(0x38, 0xBD, 0xF8),
                       QStringLiteral("lock"),
                       QStringLiteral("Sistem Bakım Modunda (Yazma Koruması Aktif)"),
                       reason.isEmpty()
                               ? QStringLiteral("Veritabanı kesim güvenliği için yeni satış, "
                                                "sipariş ve tahsilat işlemleri geçici olarak "
                                                "durduruldu.")
                               : reason
                                       + QStringLiteral(" — Yeni satış, sipariş ve veri "
                                                        "değişiklikleri durduruldu."),
                       false);
    }
    case CutoffMaintenancePhase::releasing:
        return warning(QColor(0x0D, 0x94, 0x88),
                       std::nullopt,
                       QStringLiteral("lock_open"),
                       QStringLiteral("Bakım Kilidi Kaldırılıyor"),
                       QStringLiteral("Normal operasyona dönülüyor, lütfen bekleyin..."),
                       true);
    case CutoffMaintenancePhase::error:
        // The lock's own message replaces the whole default body. The null test must come first,
        // since the optional is dereferenced right after it.
        return error(state.errorMessage && !state.errorMessage->isEmpty()
                             ? *state.errorMessage
                             : QStringLiteral("Kritik bakım ve kilit hatası oluştu. Veri "
                                              "bütünlüğünü korumak için yazma işlemleri "
                                              "durduruldu (Fail-Closed)."));
    }
    // The switch has no default label, so a compiler that checks enum switches can point out a
    // newly added phase. A value outside the listed ones ends here with Kind::none, which hides
    // the banner.
    return {};
}

CutoffBannerContent CutoffMaintenanceBanner::contentForFailure(const QString &failure)
{
    return error(QStringLiteral("Bakım durumu okunamadı (Fail-Closed Koruma): ") + failure);
}

// The labels and the spinner take m_box as their parent, so m_box must stay declared before them
// in the class: members are initialised in declaration order.
CutoffMaintenanceBanner::CutoffMaintenanceBanner(CutoffMaintenanceLock *lock, QWidget *parent)
    : QWidget(parent)
    , m_box(new BannerBox(this))
    , m_icon(new QLabel(m_box))
    , m_title(KitText::label(
              QString(), KitText::font(AppTextStyle::labelLarge, QFont::Bold), Qt::white, m_box))
    , m_text(KitText::label(
              QString(), AppTypography::font(AppTextStyle::bodySmall), Qt::white, m_box))
    , m_progress(new CircularProgress(Qt::white, 18, m_box))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 8, 12, 4);
    outer->addWidget(m_box);
    KitPainting::addShadow(m_box, 16, 4, 0.18);

    auto *row = new QHBoxLayout(m_box);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    m_icon->setFixedSize(22, 22);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_title->setWordWrap(true);
    m_text->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_text);
    row->addLayout(texts, 1);
    row->addWidget(m_progress, 0, Qt::AlignVCenter);

    // Hiding comes before listening, so a state delivered while listen() is still running keeps
    // the visibility that present() gives it.
    setVisible(false);
    if (lock)
        lock->listen(this, [this](const CutoffMaintenanceState &s) { setState(s); });
}

void CutoffMaintenanceBanner::setState(const CutoffMaintenanceState &state)
{
    present(contentFor(state));
}

void CutoffMaintenanceBanner::setStateFailure(const QString &failure)
{
    present(contentForFailure(failure));
}

QString CutoffMaintenanceBanner::titleText() const
{
    return m_title->text();
}

QString CutoffMaintenanceBanner::bodyText() const
{
    return m_text->text();
}

void CutoffMaintenanceBanner::present(CutoffBannerContent content)
{
    // Stored before the early return, so content() reports Kind::none while the banner is hidden.
    // The labels are not cleared in that case, and titleText() and bodyText() still return what
    // was shown last.
    m_content = std::move(content);
    if (m_content.kind == CutoffBannerContent::Kind::none) {
        setVisible(false);
        return;
    }
    const bool isError = m_content.kind == CutoffBannerContent::Kind::error;
    // Only the locked phase sets an accent; the other warnings fall back to white. The accent
    // colours the icon and the spinner and, at 35 percent opacity, the border, while an error uses
    // its own fixed border colour and a white icon.
    const QColor accent = m_content.accent.value_or(Qt::white);
    // The cast holds because the constructor always creates m_box as a BannerBox; the header knows
    // it only as a QWidget.
    auto *box = static_cast<BannerBox *>(m_box);
    box->fill = m_content.background;
    box->border = isError ? kErrorBorder : AppColors::withOpacity(accent, 0.35);
    box->setObjectName(m_content.identifier);
    box->update();
    // The size 22 matches the label's fixed size, and the pixel ratio is the one in force at this
    // call, so the pixmap is renewed only with the next state.
    m_icon->setPixmap(KitIcon::pixmap(
            m_content.icon, isError ? QColor(Qt::white) : accent, 22, devicePixelRatioF()));
    m_title->setText(m_content.title);
    m_text->setText(m_content.text);
    KitText::setColor(m_text, isError ? kErrorText : AppColors::withOpacity(Qt::white, 0.9));
    m_progress->setColor(accent);
    m_progress->setVisible(m_content.running);
    setVisible(true);
}

} // namespace korvane
