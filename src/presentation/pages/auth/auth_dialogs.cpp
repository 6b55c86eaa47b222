/*
 * Assembles a dialog card in two separate moves: frame() stacks the title row, body and buttons
 * into one parentless widget, then open() measures that widget and hands it to an OverlayDialog
 * over the host window. Nothing is kept between calls, so a caller connects its buttons to the
 * overlay that open() answers.
 */
#include "presentation/pages/auth/auth_dialogs.h"

#include "config/theme/app_colors.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {

QWidget *AuthDialogs::frame(const QString &icon,
                            const QColor &iconColor,
                            const QString &title,
                            QWidget *body,
                            const QList<QPushButton *> &buttons)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("dialog:") + title);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 22, 24, 16);
    layout->setSpacing(16);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    if (!icon.isEmpty()) {
        auto *iconLabel = new QLabel(content);
        iconLabel->setPixmap(KitIcon::pixmap(icon, iconColor, 28, content->devicePixelRatioF()));
        head->addWidget(iconLabel);
    }
    auto *titleLabel = KitText::label(
            title, KitText::font(AppTextStyle::titleLarge, QFont::Bold), AppColors::ink, content);
    titleLabel->setWordWrap(true);
    head->addWidget(titleLabel, 1);
    layout->addLayout(head);
    // The body may be null, for a dialog of only a title and buttons. Otherwise it takes the spare
    // height, which keeps the buttons at the bottom edge.
    if (body) {
        body->setParent(content);
        layout->addWidget(body, 1);
    }
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton *button : buttons) {
        button->setParent(content);
        row->addWidget(button);
    }
    layout->addLayout(row);
    return content;
}

HostOverlay *AuthDialogs::open(QWidget *context, QWidget *content, QSize size, int radius)
{
    QWidget *host = context ? context->window() : nullptr;
    // In a main window the overlay goes over the central widget, so menu, tool and status bars
    // stay outside it. A null context leaves the host null.
    if (auto *window = qobject_cast<QMainWindow *>(host); window && window->centralWidget())
        host = window->centralWidget();
    OverlayDialogOptions options;
    // The card is as tall as its content needs at the given width, up to the given height.
    const int needed = content->hasHeightForWidth() ? content->heightForWidth(size.width())
                                                    : content->sizeHint().height();
    // With a size of 420 x 600, content that needs 310 gives a 420 x 310 card, and content that
    // needs 900 is held at 600.
    options.maxCardSize = QSize(size.width(), qMin(size.height(), needed));
    options.cornerRadius = radius;
    auto *dialog = new OverlayDialog(host, content, options);
    dialog->open();
    return dialog;
}

QPushButton *AuthDialogs::textButton(const QString &text, const QColor &color)
{
    // "&" is a mnemonic marker in a button's text; these texts mean it literally.
    auto *button = new QPushButton(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
    // The name keeps the single ampersand: a button for "A & B" is named "A & B" while its text
    // property holds "A && B".
    button->setObjectName(text);
    button->setProperty("kind", QStringLiteral("text"));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; font-weight: 700; }").arg(color.name()));
    return button;
}

} // namespace korvane
