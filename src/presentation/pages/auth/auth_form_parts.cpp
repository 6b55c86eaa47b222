/*
 * Supplies the building blocks from which a sign-in page is put together. A page first calls
 * authPageColumn() for its background and outer column, then adds the title bar and the scroll
 * area to that column, and lays its fields, message boxes and main button into the widget the
 * scroll area answers. The parts only show state and forward clicks: validation results, messages
 * and the busy state are pushed in by the page through setError(), setText() and setBusy().
 */
#include "presentation/pages/auth/auth_form_parts.h"

#include "config/theme/app_colors.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/kit_form.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_painting.h"
#include "presentation/widgets/kit_text.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

const QColor kDarkGreen { 0x08, 0x6B, 0x48 };
const QColor kWarningFill { 0xFF, 0xF7, 0xED };
const QColor kWarningBorder { 0xFD, 0xBA, 0x74 };
const QColor kDarkOrange { 0xC2, 0x41, 0x0C };

} // namespace

QColor authBackground()
{
    return { 0xF3, 0xF6, 0xF4 };
}

QVBoxLayout *authPageColumn(QWidget *page)
{
    // A plain QWidget paints its palette's Window colour only with auto-fill on, so the palette
    // change below would not show without this.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, authBackground());
    page->setPalette(palette);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

AuthTitleBar addAuthTitleBar(QWidget *page, QVBoxLayout *column, const QString &title, bool centred)
{
    AuthTitleBar parts;
    parts.bar = new QWidget(page);
    parts.bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(parts.bar);
    row->setContentsMargins(8, 0, 8, 0);
    parts.back = new QToolButton(parts.bar);
    parts.back->setObjectName(QStringLiteral("back"));
    parts.back->setIcon(KitIcon::icon(QStringLiteral("arrow_back"), AppColors::ink, 24));
    parts.back->setIconSize(QSize(24, 24));
    parts.back->setToolTip(QStringLiteral("Geri"));
    row->addWidget(parts.back);
    auto *label = KitText::label(title,
                                 KitText::font(AppTextStyle::titleLarge, QFont::Bold),
                                 AppColors::ink,
                                 parts.bar);
    if (centred)
        label->setAlignment(Qt::AlignCenter);
    row->addWidget(label, 1);
    // The back button pushes the label's area to the right by its own width. An equal space at the
    // other end brings the middle of the label back to the middle of the bar.
    if (centred)
        row->addSpacing(parts.back->sizeHint().width());
    column->addWidget(parts.bar);
    return parts;
}

QWidget *addAuthScrollContent(QWidget *page, QVBoxLayout *column, int stretch)
{
    auto *scroll = new QScrollArea(page);
    // The content follows the viewport's width, so wrapped texts reflow with the window and only
    // what does not fit is scrolled.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The viewport would otherwise fill itself with its own background over the page's.
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, stretch);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return content;
}

// The kind is fixed for the life of the box: icon and text colours are chosen once here, while
// fill and border are chosen from m_kind at each paint.
AuthMessageBox::AuthMessageBox(Kind kind, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    const QColor accent = kind == Kind::error ? AppColors::error
            : kind == Kind::success           ? AppColors::primary
                                              : AppColors::warning;
    const QString icon = kind == Kind::error ? QStringLiteral("error")
            : kind == Kind::success          ? QStringLiteral("check_circle")
                                             : QStringLiteral("info");
    auto *iconLabel = new QLabel(this);
    iconLabel->setPixmap(KitIcon::pixmap(icon, accent, 20, devicePixelRatioF()));
    iconLabel->setAlignment(Qt::AlignTop);
    layout->addWidget(iconLabel, 0, Qt::AlignTop);
    m_text = KitText::label(QString(), AppTextStyle::bodyMedium, this);
    // Only an error shares one colour between icon and text. Success and warning use a darker
    // shade for the text than for the icon, to keep it readable on the pale fill.
    KitText::setColor(m_text,
                      kind == Kind::success         ? kDarkGreen
                              : kind == Kind::error ? AppColors::error
                                                    : kDarkOrange);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_text, 1);
    setObjectName(kind == Kind::error ? QStringLiteral("errorBox") : QStringLiteral("successBox"));
    // The text starts empty, so the box starts hidden; from here on setText() decides whether it
    // shows.
    hide();
}

void AuthMessageBox::setText(const QString &text)
{
    m_text->setText(text);
    setVisible(!text.isEmpty());
}

QString AuthMessageBox::text() const
{
    return m_text->text();
}

void AuthMessageBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor fill;
    QColor border;
    // Error and success derive both colours from one accent, at 0.08 for the fill and 0.2 for the
    // border. A warning uses two fixed colours instead.
    switch (m_kind) {
    case Kind::error:
        fill = AppColors::withOpacity(AppColors::error, 0.08);
        border = AppColors::withOpacity(AppColors::error, 0.2);
        break;
    case Kind::success:
        fill = AppColors::withOpacity(AppColors::primary, 0.08);
        border = AppColors::withOpacity(AppColors::primary, 0.2);
        break;
    case Kind::warning:
        fill = kWarningFill;
        border = kWarningBorder;
        break;
    }
    KitPainting::roundedBox(painter, rect(), 10, fill, border);
}

AuthField::AuthField(const QString &label,
                     const QString &hint,
                     const QString &icon,
                     bool obscured,
                     QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *title = KitText::label(label, AppTextStyle::labelLarge, this);
    layout->addWidget(title);
    m_edit = new QLineEdit(this);
    m_edit->setPlaceholderText(hint);
    m_edit->setAccessibleName(label);
    // The label doubles as the object name, and ForgotPasswordPage::field() finds a field by it.
    // Rewording a label therefore changes the lookup key too.
    m_edit->setObjectName(label);
    m_edit->setClearButtonEnabled(false);
    m_edit->addAction(KitIcon::icon(icon, AppColors::muted, 20), QLineEdit::LeadingPosition);
    if (obscured) {
        m_edit->setEchoMode(QLineEdit::Password);
        // Each hidden character shows as "•".
        m_edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
        // Created only for an obscured field; for a plain one m_eye stays null, and so does what
        // eyeAction() answers.
        m_eye = m_edit->addAction(KitIcon::icon(QStringLiteral("eye_off"), AppColors::muted, 20),
                                  QLineEdit::TrailingPosition);
        m_eye->setToolTip(QStringLiteral("Şifreyi göster"));
        connect(m_eye, &QAction::triggered, this, [this] {
            // The mode is read before it is flipped, so `hidden` describes the state before the
            // click. From Password the field goes to Normal, the icon from "eye_off" to "eye", and
            // the tooltip then offers hiding.
            const bool hidden = m_edit->echoMode() == QLineEdit::Password;
            m_edit->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
            m_eye->setIcon(KitIcon::icon(hidden ? QStringLiteral("eye") : QStringLiteral("eye_off"),
                                         AppColors::muted,
                                         20));
            m_eye->setToolTip(hidden ? QStringLiteral("Şifreyi gizle")
                                     : QStringLiteral("Şifreyi göster"));
        });
    }
    layout->addWidget(m_edit);
    m_error = KitText::label(QString(), AppTextStyle::bodySmall, this);
    KitText::setColor(m_error, AppColors::error);
    m_error->hide();
    layout->addWidget(m_error);
}

QString AuthField::text() const
{
    return m_edit->text();
}

void AuthField::setText(const QString &text)
{
    m_edit->setText(text);
}

void AuthField::setError(const QString &message)
{
    // Text, visibility and the invalid mark change together, so error() is non-empty exactly while
    // the message is set to show.
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
    KitForm::setInvalid(m_edit, !message.isEmpty());
}

QString AuthField::error() const
{
    return m_error->text();
}

// Tells the present state, not how the field was built: it turns false once the eye button has
// revealed the text.
bool AuthField::isObscured() const
{
    return m_edit->echoMode() == QLineEdit::Password;
}

AuthPrimaryButton::AuthPrimaryButton(const QString &text, int height, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new QPushButton(text, this);
    // The name stays the same while setBusy() empties the visible text, so the button can still be
    // found by it during a request.
    m_button->setObjectName(text);
    m_button->setFixedHeight(height);
    // The theme's own minimum would win over a fixed height at polish time.
    m_button->setStyleSheet(
            QStringLiteral("QPushButton { padding: 0px 24px; min-height: %1px; max-height: %1px; }")
                    .arg(height));
    m_button->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_button);
    // A layout inside the button keeps the ring centred on it at whatever width the button gets.
    auto *inner = new QHBoxLayout(m_button);
    inner->setContentsMargins(0, 0, 0, 0);
    m_progress = new CircularProgress(Qt::white, 20, m_button);
    inner->addWidget(m_progress, 0, Qt::AlignCenter);
    m_progress->hide();
    connect(m_button, &QPushButton::clicked, this, &AuthPrimaryButton::clicked);
}

// The button is disabled while busy and then emits no clicks, so clicked() is not forwarded
// either. m_text brings the caption back when the work ends.
void AuthPrimaryButton::setBusy(bool busy)
{
    m_busy = busy;
    m_button->setEnabled(!busy);
    m_button->setText(busy ? QString() : m_text);
    m_progress->setVisible(busy);
}

// For example "sifre12345" has ten characters with a letter and a digit and gives an empty text,
// while "sifre1234" is one short and "1234567890" has no letter, so both give the message. The two
// expressions are built on the first call and reused.
QString authPasswordRuleError(const QString &password)
{
    static const QRegularExpression letter(QStringLiteral("[A-Za-zÇĞİÖŞÜçğıöşü]"));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    if (password.size() < 10 || !password.contains(letter) || !password.contains(digit))
        return QStringLiteral("En az 10 karakter; harf ve rakam gerekli");
    return {};
}

AuthConsents::AuthConsents(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("consents"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The order of these texts fixes the indices that requiredGiven(), marketing() and box() rely
    // on. A consent inserted before the last one shifts the announcements away from index 3.
    for (const char *text : { "Üyelik koşullarını kabul ediyorum. *", "Gizlilik politikasını kabul ediyorum. *",
                              "KVKK aydınlatma metnini okudum. *",
                              "Kampanya ve ürün duyuruları almak istiyorum." }) {
        auto *box = new QCheckBox(QString::fromUtf8(text), this);
        m_boxes << box;
        column->addWidget(box);
    }
}

// The fourth box is left out on purpose of the rule: declining announcements does not hold up the
// account.
bool AuthConsents::requiredGiven() const
{
    return m_boxes.at(0)->isChecked() && m_boxes.at(1)->isChecked() && m_boxes.at(2)->isChecked();
}

bool AuthConsents::marketing() const
{
    return m_boxes.at(3)->isChecked();
}

} // namespace korvane
