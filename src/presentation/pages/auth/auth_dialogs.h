#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QSize>
#include <QString>

class QPushButton;
class QWidget;

namespace korvane {

class HostOverlay;

// The card dialogs of the sign-in and account screens, on the kit's overlay dialog over the
// window of `context`: a title row (icon and bold title), the body and the buttons at the end.
struct AuthDialogs
{
    // The content of a dialog; `buttons` go right-aligned under the body.
    static QWidget *frame(const QString &icon,
                          const QColor &iconColor,
                          const QString &title,
                          QWidget *body,
                          const QList<QPushButton *> &buttons);

    // Opens `content` as a card `size.width()` wide and as tall as it needs (at most
    // `size.height()`), rounded by `radius`, over the window of `context`; answers the overlay so
    // buttons can close it.
    static HostOverlay *open(QWidget *context, QWidget *content, QSize size, int radius = 16);

    // A text button in `color`, bold.
    static QPushButton *textButton(const QString &text, const QColor &color);
};

} // namespace korvane
