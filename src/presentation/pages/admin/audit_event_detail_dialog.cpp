/*
 * Shows one audit event in full in an overlay dialog: a title, a scrolling body with captioned
 * fields and the old and new values, and a close button. The free functions build the content
 * before the dialog object exists, and the constructor then finds the close button by its object
 * name and connects it. The captions and texts come from fields(), which creates no widgets, so
 * what is shown is decided apart from how it is laid out.
 */
#include "presentation/pages/admin/audit_event_detail_dialog.h"

#include "config/theme/app_colors.h"
#include "presentation/pages/admin/audit_event_list_model.h"
#include "presentation/widgets/ios_divider.h"
#include "presentation/widgets/kit_scroll_area.h"
#include "presentation/widgets/kit_text.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvane {

namespace {

// Treats a missing and an empty text alike, so a field never appears as a caption with nothing
// under it.
QString orDash(const std::optional<QString> &text)
{
    return text && !text->isEmpty() ? *text : QStringLiteral("-");
}

// A caption above a selectable fixed-width text. One colour gives the whole box its look: full
// strength for the text, 6 % for the fill and 30 % for the border.
QWidget *
valueBox(const QString &caption, const QString &value, const QColor &color, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(KitText::label(
            caption, KitText::font(AppTextStyle::labelLarge, QFont::Bold), AppColors::ink, box));
    auto *text = new QLabel(value, box);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(9.5);
    text->setFont(mono);
    // Fill and border are written as #AARRGGBB, because the plain name() used for the text colour
    // would drop the opacity.
    text->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3;"
                                       " border-radius: 8px; padding: 10px; }")
                                .arg(color.name(),
                                     AppColors::withOpacity(color, 0.06).name(QColor::HexArgb),
                                     AppColors::withOpacity(color, 0.3).name(QColor::HexArgb)));
    column->addWidget(text);
    return box;
}

QWidget *buildContent(const AuditEvent &event)
{
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 20, 0, 12);
    column->setSpacing(12);
    // "price_changed" becomes "PRICE_CHANGED". QString::toUpper() ignores the system locale, so an
    // "i" turns into "I" under a Turkish locale too.
    auto *title = KitText::label(QStringLiteral("Detay: ") + event.eventType().toUpper(),
                                 AppTextStyle::titleLarge,
                                 content);
    title->setObjectName(QStringLiteral("auditDetailTitle"));
    title->setContentsMargins(24, 0, 24, 0);
    column->addWidget(title);

    auto *body = new QWidget();
    auto *fieldsColumn = new QVBoxLayout(body);
    fieldsColumn->setContentsMargins(24, 0, 24, 0);
    fieldsColumn->setSpacing(10);
    for (const auto &[label, value] : AuditEventDetailDialog::fields(event)) {
        auto *caption = KitText::label(label, AppTextStyle::labelSmall, body);
        KitText::setColor(caption, AppColors::muted);
        fieldsColumn->addWidget(caption);
        auto *text = KitText::label(value, AppTextStyle::bodyMedium, body);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setObjectName(QStringLiteral("auditField"));
        if (label.contains(QLatin1String("Özeti")) || label.contains(QLatin1String("SHA-256"))) {
            // 64 digits fit the card's width in the fixed face.
            QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            mono.setPixelSize(11);
            text->setFont(mono);
        }
        fieldsColumn->addWidget(text);
        fieldsColumn->addSpacing(2);
    }
    fieldsColumn->addWidget(new IOSDivider(body));
    // Tests for presence, not for content: an event without an old value gets no box, while one
    // that holds an empty string still gets a box with its caption.
    if (event.oldValue())
        fieldsColumn->addWidget(
                valueBox(QStringLiteral("Eski Değer:"), *event.oldValue(), AppColors::error, body));
    if (event.newValue())
        fieldsColumn->addWidget(valueBox(
                QStringLiteral("Yeni Değer:"), *event.newValue(), AppColors::primary, body));
    // Takes up the spare height, so a short event keeps its fields together at the top.
    fieldsColumn->addStretch(1);
    // The stretch of 1 gives the scroll area the remaining height; title and button stay in place
    // while long values scroll.
    column->addWidget(KitScrollArea::vertical(body, AppColors::surface, content), 1);

    auto *close = new QPushButton(QStringLiteral("Kapat"), content);
    // The constructor looks the button up by this name and connects the result unchecked, so both
    // places have to change together.
    close->setObjectName(QStringLiteral("auditDetailClose"));
    close->setProperty("kind", "text");
    auto *buttons = new QHBoxLayout();
    buttons->setContentsMargins(16, 0, 16, 0);
    buttons->addStretch(1);
    buttons->addWidget(close);
    column->addLayout(buttons);
    return content;
}

OverlayDialogOptions detailOptions()
{
    OverlayDialogOptions options;
    options.cardFromWidth = 600;
    options.maxCardSize = QSize(560, 640);
    options.cornerRadius = 16;
    return options;
}

} // namespace

// The content is built as an argument of the base constructor, when this object cannot yet be
// connected to. The close button is therefore wired in the body, through a lookup in content().
AuditEventDetailDialog::AuditEventDetailDialog(QWidget *host, const AuditEvent &event)
    : OverlayDialog(host, buildContent(event), detailOptions())
{
    setObjectName(QStringLiteral("auditDetailDialog"));
    auto *close = content()->findChild<QPushButton *>(QStringLiteral("auditDetailClose"));
    connect(close, &QPushButton::clicked, this, [this] { accept(); });
}

// The order here is the order on screen. Optional values pass through orDash(), while the id, the
// time and the entity type are shown as they come. An event without a user id shows the user's
// name followed by " (-)".
QList<std::pair<QString, QString>> AuditEventDetailDialog::fields(const AuditEvent &event)
{
    return {
        { QStringLiteral("İşlem ID"), event.id() },
        { QStringLiteral("İşlem Zamanı"), AuditEventListModel::displayTime(event) },
        { QStringLiteral("Kullanıcı"),
          AuditEventListModel::userName(event) + QStringLiteral(" (") + orDash(event.userId())
                  + QLatin1Char(')') },
        { QStringLiteral("Varlık Tipi"), event.entityType() },
        { QStringLiteral("Varlık ID"), orDash(event.entityId()) },
        { QStringLiteral("Cihaz UUID"), orDash(event.deviceId()) },
        { QStringLiteral("Önceki Kayıt Özeti"), orDash(event.previousHash()) },
        { QStringLiteral("Kayıt Kanıtı (SHA-256)"), orDash(event.recordHash()) },
        { QStringLiteral("Açıklama/Not"), orDash(event.notes()) },
    };
}

} // namespace korvane
