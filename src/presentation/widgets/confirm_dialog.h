#pragma once

#include "config/theme/app_colors.h"
#include "presentation/widgets/overlay_dialog.h"

#include <QColor>
#include <QString>

class QPushButton;

namespace korvane {

// A short question or notice over the screen, as a card: an optional icon and the bold title,
// the message, then a text button to cancel (when a label is given) and the confirming one in
// the accent colour. It finishes Accepted only through the confirming button; the backdrop,
// Escape and the cancel button reject it.
class ConfirmDialog : public OverlayDialog
{
    Q_OBJECT
public:
    struct Texts
    {
        QString title;
        QString message;
        QString confirmLabel;
        QString cancelLabel; // empty: no cancel button
        QString icon; // a kit icon name, or empty
        QColor accent = AppColors::error;
    };

    ConfirmDialog(QWidget *host, const Texts &texts);

    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    ConfirmDialog(QWidget *host, QWidget *content, const Texts &texts);

    QPushButton *m_confirm = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace korvane
