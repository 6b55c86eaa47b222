/*
 * Builds two bottom sheets for the sync state: one with the details, one that lists conflicts and
 * acknowledges them. The details sheet creates its widgets once; render() then rewrites their
 * texts, colours and visibility from the notifier's state, first in the constructor and again on
 * the notifier's changed signal. Its conflict button opens the second sheet over the same window
 * with the same shared notifier. That sheet reads the conflicts once while it is built and does
 * not follow later changes. Its resolve button tells the notifier to resolve them and closes the
 * sheet as accepted.
 */
#include "presentation/widgets/sync_sheets.h"

#include "config/theme/app_colors.h"
#include "domain/services/detached_task.h"
#include "presentation/widgets/bottom_sheet.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_scroll_area.h"
#include "presentation/widgets/kit_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

// The object name does more than identify the label: the errorBox and overlapBox style sheets
// below select their label by it, so a rename has to change the selector too.
QLabel *syncSheetWrappedLabel(const QString &text, AppTextStyle style, const QColor &color,
                              QWidget *parent, const char *name)
{
    QLabel *label = KitText::label(text, style, parent);
    KitText::setColor(label, color);
    label->setWordWrap(true);
    label->setObjectName(QLatin1String(name));
    return label;
}

// The title row shared by both sheets: an optional icon, the title and a close button.
QHBoxLayout *syncSheetTitleRow(QWidget *sheet, const QString &title, const QString &icon)
{
    // Starts without a parent; the sheet's column adopts it through addLayout(). The widgets in it
    // are already children of the sheet.
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    if (!icon.isEmpty()) {
        auto *mark = new QLabel(sheet);
        mark->setPixmap(KitIcon::pixmap(icon, AppColors::primary, 26, sheet->devicePixelRatioF()));
        head->addWidget(mark);
    }
    QLabel *label = KitText::label(title, KitText::font(AppTextStyle::titleLarge, QFont::Bold),
                                   AppColors::ink, sheet);
    label->setObjectName(QStringLiteral("title"));
    label->setWordWrap(true);
    // The stretch gives the title the spare width, which keeps the close button at the far edge
    // and lets a long title wrap.
    head->addWidget(label, 1);
    QToolButton *close = KitIcon::closeButton(sheet, AppColors::ink, QStringLiteral("close"),
                                              QStringLiteral("Kapat"));
    // The overlay is looked up at click time because the sheet is built before open() hands it to
    // its BottomSheet, so there is nothing to find yet. Closing this way is a reject, while the
    // conflict sheet's resolve button accepts.
    QObject::connect(close, &QToolButton::clicked, sheet, [sheet] {
        if (HostOverlay *overlay = HostOverlay::containing(sheet))
            overlay->reject();
    });
    head->addWidget(close);
    return head;
}

QPushButton *syncSheetButton(const QString &text, QWidget *parent, const char *name, bool outlined)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumHeight(48);
    button->setCursor(Qt::PointingHandCursor);
    // A style sheet rule that matches on a dynamic property is evaluated when the widget is
    // polished, so the property is set here, before the button is first shown.
    if (outlined)
        button->setProperty("kind", QStringLiteral("outlined"));
    return button;
}

} // namespace

// Creates all parts up front, including those that are often hidden, so render() can switch them
// on and off without rebuilding the column. Labels that depend on the state start empty.
SyncDetailsSheet::SyncDetailsSheet(std::shared_ptr<SyncNotifier> notifier, QWidget *parent)
    : QWidget(parent)
    , m_notifier(std::move(notifier))
{
    setObjectName(QStringLiteral("syncDetailsSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 20);
    column->setSpacing(14);
    column->addLayout(syncSheetTitleRow(this, QStringLiteral("Veri Senkronizasyon Durumu"),
                                        QStringLiteral("cloud_sync")));

    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("statusCard"));
    // Makes Qt paint the background from the style sheet that render() sets on the card.
    m_card->setAttribute(Qt::WA_StyledBackground);
    auto *card = new QHBoxLayout(m_card);
    card->setContentsMargins(16, 14, 16, 14);
    card->setSpacing(12);
    m_cardIcon = new QLabel(m_card);
    // Top alignment keeps the icon beside the title when the text next to it wraps over several
    // lines.
    card->addWidget(m_cardIcon, 0, Qt::AlignTop);
    auto *cardTexts = new QVBoxLayout;
    cardTexts->setSpacing(4);
    m_cardTitle = KitText::label(QString(), KitText::font(AppTextStyle::titleSmall, QFont::Bold),
                                 AppColors::ink, m_card);
    m_cardTitle->setObjectName(QStringLiteral("cardTitle"));
    m_cardTitle->setWordWrap(true);
    cardTexts->addWidget(m_cardTitle);
    m_cardText = syncSheetWrappedLabel(QString(), AppTextStyle::bodySmall, AppColors::muted,
                                       m_card, "cardText");
    cardTexts->addWidget(m_cardText);
    card->addLayout(cardTexts, 1);
    column->addWidget(m_card);

    m_error = syncSheetWrappedLabel(QString(), AppTextStyle::bodySmall, AppColors::ink, this,
                                    "errorBox");
    m_error->setAttribute(Qt::WA_StyledBackground);
    m_error->setContentsMargins(14, 10, 14, 10);
    // Set once, since this colour does not depend on the state; the status card's style is rebuilt
    // in render() because its accent does.
    m_error->setStyleSheet(QStringLiteral("QLabel#errorBox { background: %1; border-radius: 10px; }")
                                   .arg(AppColors::pageBackground.name()));
    column->addWidget(m_error);

    m_overlaps = syncSheetWrappedLabel(
            QString(), AppTextStyle::bodySmall, AppColors::ink, this, "overlapBox");
    m_overlaps->setAttribute(Qt::WA_StyledBackground);
    m_overlaps->setContentsMargins(14, 10, 14, 10);
    // The colours are translucent, so they are written with HexArgb as #AARRGGBB. Plain name()
    // leaves the alpha out and would give solid colours.
    m_overlaps->setStyleSheet(
            QStringLiteral("QLabel#overlapBox { background: %1; border: 1px solid %2; "
                           "border-radius: 10px; }")
                    .arg(AppColors::withOpacity(AppColors::warning, 0.08).name(QColor::HexArgb),
                         AppColors::withOpacity(AppColors::warning, 0.4).name(QColor::HexArgb)));
    column->addWidget(m_overlaps);

    m_conflicts = syncSheetButton(QString(), this, "conflictButton", true);
    connect(m_conflicts, &QPushButton::clicked, this, [this] { showConflictDetailsSheet(); });
    column->addWidget(m_conflicts);

    m_sync = syncSheetButton(QStringLiteral("Şimdi Eşitle"), this, "syncButton", false);
    // The button paints its own text, so this layout places just the spinner, 16 from the left
    // edge; the stretch takes up the rest of the width.
    auto *syncRow = new QHBoxLayout(m_sync);
    syncRow->setContentsMargins(16, 0, 0, 0);
    m_syncSpinner = new CircularProgress(AppColors::hint, 18, m_sync);
    m_syncSpinner->setObjectName(QStringLiteral("syncSpinner"));
    syncRow->addWidget(m_syncSpinner, 0, Qt::AlignVCenter);
    syncRow->addStretch(1);
    connect(m_sync, &QPushButton::clicked, this, [this] {
        // The sheet stays open and follows the cycle through the state.
        runDetached(m_notifier->triggerSync(), QStringLiteral("SyncDetailsSheet.sync"));
    });
    column->addWidget(m_sync);

    // Using the sheet as context object ends the connection when the sheet is destroyed, and the
    // shared pointer keeps the notifier alive until then.
    connect(m_notifier.get(), &StateNotifierBase::changed, this, [this] { render(); });
    // Fills the empty labels from the present state, so the sheet is complete before a change is
    // signalled.
    render();
}

void SyncDetailsSheet::open(QWidget *host, std::shared_ptr<SyncNotifier> notifier)
{
    // The overlay gets the object name "syncDetails", the content inside it keeps
    // "syncDetailsSheet"; a lookup by name must pick the right one.
    auto *sheet = new BottomSheet(host, new SyncDetailsSheet(std::move(notifier)));
    sheet->setObjectName(QStringLiteral("syncDetails"));
    sheet->open();
}

QString SyncDetailsSheet::lastSyncTimeText(const std::optional<QDateTime> &at)
{
    // An invalid time counts as none, because formatting it would give an empty string after the
    // card's "saati:" label.
    if (!at || !at->isValid())
        return QStringLiteral("Bilinmiyor");
    // Shown in the machine's zone and without the date: 06:05:07 UTC reads "09:05:07" on a machine
    // at UTC+3.
    return at->toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

// The number comes from overlapCount, not from the length of the list. A count of 2 with two texts
// gives three lines: the heading, then one line per text.
QString SyncDetailsSheet::overlapText(const SyncState &state)
{
    return QString::number(state.overlapCount)
            + QStringLiteral(" iade veya ödeme iki terminalde birden yapıldı:\n")
            + state.overlapTexts.join(u'\n');
}

// The card is chosen in the order error, empty queue, pending records. A running cycle has no card
// of its own: with 3 records pending the card still says 3 are queued, while the button and
// spinner show the activity.
void SyncDetailsSheet::render()
{
    const SyncState &s = m_notifier->state();
    QColor accent;
    QString icon;
    // Tested before the queue, so a failed cycle with nothing pending does not read as fully
    // synchronised.
    if (s.status == SyncStatus::error) {
        accent = AppColors::error;
        icon = QStringLiteral("cloud_off");
        // Without open conflicts the failure gets a general text. With 2 of them the title becomes
        // "2 kayıt için eşitleme çakışması" and the text points to an authorised user.
        if (s.unresolvedConflictCount == 0) {
            m_cardTitle->setText(QStringLiteral("Senkronizasyon tamamlanamadı"));
            m_cardText->setText(QStringLiteral(
                    "Bekleyen işlemler bu cihazda saklanıyor. Bağlantı veya oturum düzeldiğinde "
                    "yeniden eşitlenecek."));
        } else {
            m_cardTitle->setText(QString::number(s.unresolvedConflictCount)
                                 + QStringLiteral(" kayıt için eşitleme çakışması"));
            m_cardText->setText(QStringLiteral(
                    "Bu kayıtlar başka bir terminalde değiştirildi. Yeni satışlarınız güvende; "
                    "yetkili kullanıcı senkronizasyon kayıtlarını incelemeli."));
        }
    } else if (s.pendingOutboxCount == 0) {
        accent = AppColors::primary;
        icon = QStringLiteral("cloud_done");
        m_cardTitle->setText(QStringLiteral("Tüm satış ve kayıtlar eşitlendi"));
        m_cardText->setText(QStringLiteral("Son başarılı eşitleme saati: ")
                            + lastSyncTimeText(s.lastSyncAt));
    } else {
        accent = AppColors::onSecondaryContainer;
        icon = QStringLiteral("cloud_queue");
        m_cardTitle->setText(QString::number(s.pendingOutboxCount)
                             + QStringLiteral(" bekleyen işlem kuyrukta"));
        m_cardText->setText(QStringLiteral(
                "İşlemleriniz bu cihazın güvenli yerel veritabanında saklanır. İnternet "
                "bağlantısı sağlandığında otomatik olarak sunucuya aktarılır."));
    }
    // Fill and border are the same accent at two opacities, so the card's colour follows the
    // chosen branch. The id selector keeps the rule off the labels inside the card.
    m_card->setStyleSheet(
            QStringLiteral("QWidget#statusCard { background: %1; border: 1px solid %2; "
                           "border-radius: 14px; }")
                    .arg(AppColors::withOpacity(accent, 0.08).name(QColor::HexArgb),
                         AppColors::withOpacity(accent, 0.3).name(QColor::HexArgb)));
    m_cardIcon->setPixmap(KitIcon::pixmap(icon, accent, 24, devicePixelRatioF()));
    KitText::setColor(m_cardTitle, accent);

    // An error that is present but empty counts as none, which avoids an empty box. The flag also
    // guards the dereference below.
    const bool hasError = s.userFriendlyError && !s.userFriendlyError->isEmpty();
    m_error->setVisible(hasError);
    m_error->setText(hasError ? *s.userFriendlyError : QString());

    // A hidden widget takes no room in the column, so the parts below move up. The text is cleared
    // as well, so no old overlap stays in the label.
    m_overlaps->setVisible(s.overlapCount > 0);
    m_overlaps->setText(s.overlapCount > 0 ? overlapText(s) : QString());

    // Depends on the count alone, so open conflicts stay reachable even when the status is not an
    // error and the card does not mention them.
    m_conflicts->setVisible(s.unresolvedConflictCount > 0);
    m_conflicts->setText(QString::number(s.unresolvedConflictCount)
                         + QStringLiteral(" çakışma kaydını incele"));

    // One flag drives the button's enabled state, its text and the spinner, so they cannot
    // disagree. Disabling it stops a second click from starting another cycle during this one.
    const bool syncing = s.status == SyncStatus::syncing;
    m_sync->setEnabled(!syncing);
    m_sync->setText(syncing ? QStringLiteral("Eşitleniyor...") : QStringLiteral("Şimdi Eşitle"));
    m_syncSpinner->setVisible(syncing);
}

void SyncDetailsSheet::showConflictDetailsSheet()
{
    // The host is the top-level window, so the new sheet is laid over the whole window and not
    // inside this one. The details sheet is not closed here.
    SyncConflictSheet::open(window(), m_notifier);
}

// The acknowledgement gives the refused local changes up, so the sheet says so before the
// button is pressed.
const QString SyncConflictSheet::kExplanation = QStringLiteral(
        "Bu kayıtlar başka bir terminalde daha yeni bir değişiklik olduğu için otomatik "
        "uygulanmadı. Yerel değişiklik şimdilik bu cihazda bekliyor; onaylarsanız gönderilmez ve "
        "sunucudaki sürüm geçerli kalır.");

SyncConflictSheet::SyncConflictSheet(std::shared_ptr<SyncNotifier> notifier, QWidget *parent)
    : QWidget(parent)
    , m_notifier(std::move(notifier))
{
    setObjectName(QStringLiteral("syncConflictSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 20);
    column->setSpacing(12);
    // The empty icon name makes the title row leave out its icon label.
    column->addLayout(syncSheetTitleRow(this, QStringLiteral("Senkronizasyon çakışmaları"),
                                        QString()));
    column->addWidget(syncSheetWrappedLabel(kExplanation, AppTextStyle::bodySmall,
                                            AppColors::muted, this, "explanation"));

    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("conflictList"));
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    // No spacing, because the rows bring their own vertical margins and fill() puts a thin line
    // between them.
    m_rows->setSpacing(0);
    QScrollArea *scroll = KitScrollArea::vertical(m_list, AppColors::surface, this);
    // The list gets the spare height; the explanation and the button keep theirs and stay outside
    // the scrolling part.
    column->addWidget(scroll, 1);

    m_resolve = syncSheetButton(QStringLiteral("Çakışmaları Temizle ve Onayla"), this,
                                "resolveButton", false);
    // The conflicts are resolved before the overlay closes. The title row's close button rejects
    // instead and leaves them as they are.
    connect(m_resolve, &QPushButton::clicked, this, [this] {
        m_notifier->resolveAllConflicts();
        if (HostOverlay *overlay = HostOverlay::containing(this))
            overlay->accept();
    });
    column->addWidget(m_resolve);
    // Comes after the list and its layout exist, since fill() adds its rows to them.
    fill();
}

void SyncConflictSheet::open(QWidget *host, std::shared_ptr<SyncNotifier> notifier)
{
    auto *sheet = new BottomSheet(host, new SyncConflictSheet(std::move(notifier)));
    sheet->setObjectName(QStringLiteral("syncConflicts"));
    sheet->setDragHeights(0.65, 0.3, 0.65);
    sheet->open();
}

// Appends to the rows without clearing them, so it must run once per sheet; a second call would
// show the conflicts twice.
void SyncConflictSheet::fill()
{
    // No value means the records could not be read, an empty list means there are none. The two
    // get different messages, so a failed read is not taken for good news.
    const std::optional<QList<SyncConflictRow>> conflicts = m_notifier->readUnresolvedConflicts();
    // Shows one text in place of the rows. It adds the closing stretch itself, so its callers
    // return straight after it.
    const auto message = [this](const QString &text, const QColor &color) {
        QLabel *label = syncSheetWrappedLabel(text, AppTextStyle::bodyMedium, color, m_list,
                                              "message");
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumHeight(56);
        m_rows->addWidget(label);
        m_rows->addStretch(1);
    };
    if (!conflicts) {
        message(QStringLiteral("Çakışma kayıtları şu anda yüklenemedi."), AppColors::error);
        return;
    }
    if (conflicts->isEmpty()) {
        message(QStringLiteral("Açık çakışma kaydı bulunmuyor."), AppColors::muted);
        return;
    }
    for (qsizetype i = 0; i < conflicts->size(); ++i) {
        const SyncConflictRow &c = conflicts->at(i);
        // The line goes before a row, except the first: three conflicts get two lines, with none
        // at the top or bottom.
        if (i > 0) {
            auto *line = new QWidget(m_list);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::border.name()));
            m_rows->addWidget(line);
        }
        auto *row = new QWidget(m_list);
        row->setObjectName(QStringLiteral("conflict"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(4, 10, 4, 10);
        layout->setSpacing(12);
        auto *mark = new QLabel(row);
        mark->setPixmap(KitIcon::pixmap(QStringLiteral("warning"), AppColors::warning, 22,
                                        devicePixelRatioF()));
        layout->addWidget(mark, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // An empty type falls back to "kayıt", so the title does not begin with the separator:
        // type "sale" with id "42" gives "sale · 42", no type gives "kayıt · 42".
        const QString title = (c.entityType.isEmpty() ? QStringLiteral("kayıt") : c.entityType)
                + QStringLiteral(" · ") + c.entityId;
        QLabel *titleLabel = KitText::label(title, KitText::font(AppTextStyle::bodyMedium,
                                                                 QFont::DemiBold),
                                            AppColors::ink, row);
        titleLabel->setObjectName(QStringLiteral("conflictTitle"));
        titleLabel->setWordWrap(true);
        texts->addWidget(titleLabel);
        // A missing revision shows as a dash, while a missing detection time drops its separator
        // too. Revision "7" without a time reads "Sunucu sürümü 7".
        QString line = QStringLiteral("Sunucu sürümü ")
                + (c.serverRevision.isEmpty() ? QStringLiteral("—") : c.serverRevision);
        if (!c.detectedAt.isEmpty())
            line += QStringLiteral(" · ") + c.detectedAt;
        texts->addWidget(syncSheetWrappedLabel(line, AppTextStyle::bodySmall, AppColors::muted,
                                               row, "conflictLine"));
        layout->addLayout(texts, 1);
        m_rows->addWidget(row);
    }
    // Takes the height left over, so a few rows stay together at the top instead of spreading over
    // the sheet.
    m_rows->addStretch(1);
}

} // namespace korvane
