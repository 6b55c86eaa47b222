#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

class QWidget;

namespace korvane {

// The one-time recovery codes of a new account, shown once: they cannot be dismissed by a tap
// outside; "Kodları Kopyala" puts them on the clipboard as lines and keeps the dialog open, and
// "Kodları Kaydettim ve Devam Et" closes it.
struct RecoveryCodesDialog
{
    struct Texts
    {
        QString title;
        // Lines above the codes; a line is bold when it starts with "**".
        QStringList lines;
    };
    static QCoro::Task<> show(QWidget *context, Texts texts, QStringList codes);
};

} // namespace korvane
