/*
 * Builds the card for a question or notice and turns its buttons into the dialog's result. The
 * content widget is made and measured first, because the base class takes both the widget and its
 * size limit on construction. The constructor then finds the buttons in the content by object name
 * and connects them: confirming accepts, cancelling rejects.
 */
#include "presentation/widgets/confirm_dialog.h"

#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

constexpr int kCardWidth = 420;

OverlayDialogOptions cardOptions(QWidget *content)
{
    OverlayDialogOptions options;
    options.cornerRadius = 16;
    // The message wraps, so its height depends on the width: the content is pinned to the card
    // width while its height is measured.
    content->setFixedWidth(kCardWidth);
    content->adjustSize();
    const int height = content->hasHeightForWidth() ? content->heightForWidth(kCardWidth)
                                                    : content->sizeHint().height();
    options.maxCardSize = QSize(kCardWidth, height);
    // Undoes the pinning done for the measurement, so the content can be resized again, also below
    // 420.
    content->setMinimumWidth(0);
    content->setMaximumWidth(QWIDGETSIZE_MAX);
    return options;
}

QPushButton *textButton(const QString &label, const QColor &color, bool bold, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    button->setProperty("kind", "text");
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; font-weight: %2; }")
                    .arg(color.name(), bold ? QStringLiteral("700") : QStringLiteral("600")));
    return button;
}

QWidget *buildContent(const ConfirmDialog::Texts &texts)
{
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 22, 16, 12);
    column->setSpacing(14);
    auto *titleRow = new QHBoxLayout();
    titleRow->setSpacing(10);
    if (!texts.icon.isEmpty()) {
        auto *icon = new QLabel(content);
        icon->setPixmap(KitIcon::pixmap(texts.icon, texts.accent, 28, 2.0));
        icon->setFixedSize(28, 28);
        icon->setScaledContents(true);
        titleRow->addWidget(icon);
    }
    auto *title = KitText::label(texts.title,
                                 KitText::font(AppTextStyle::titleLarge, QFont::Bold),
                                 AppColors::ink,
                                 content);
    title->setObjectName(QStringLiteral("confirmTitle"));
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    auto *message = KitText::label(texts.message, AppTextStyle::bodyMedium, content);
    message->setObjectName(QStringLiteral("confirmMessage"));
    message->setWordWrap(true);
    column->addWidget(message);
    // Takes up spare height and so keeps the buttons at the bottom.
    column->addStretch(1);

    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    if (!texts.cancelLabel.isEmpty()) {
        auto *cancel = textButton(texts.cancelLabel, AppColors::muted, false, content);
        cancel->setObjectName(QStringLiteral("confirmCancel"));
        buttons->addWidget(cancel);
    }
    auto *confirm = textButton(texts.confirmLabel, texts.accent, true, content);
    // The constructor finds the button by this name, so the two strings must change together.
    confirm->setObjectName(QStringLiteral("confirmAccept"));
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    return content;
}

} // namespace

// Delegates so that the content exists before the base class is constructed; the base needs the
// widget and the options measured from it at the same time.
ConfirmDialog::ConfirmDialog(QWidget *host, const Texts &texts)
    : ConfirmDialog(host, buildContent(texts), texts)
{ }

ConfirmDialog::ConfirmDialog(QWidget *host, QWidget *content, const Texts &)
    : OverlayDialog(host, content, cardOptions(content))
    , m_confirm(content->findChild<QPushButton *>(QStringLiteral("confirmAccept")))
    , m_cancel(content->findChild<QPushButton *>(QStringLiteral("confirmCancel")))
{
    connect(m_confirm, &QPushButton::clicked, this, [this] { accept(); });
    // Null when the texts had no cancel label, as no such button was built then.
    if (m_cancel)
        connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
}

} // namespace korvane
