#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

namespace korvane {

class Container;

// The farmer's WhatsApp texts from the hazelnut screens: the business name they are signed with
// and the one way they are sent, with the sender's own notices on the notification strip.
struct HazelnutMessages
{
    // The stored business name, or "Korvane Fındık" when the settings cannot be read.
    static QString businessName(Container &container);
    // Hands `text` to the WhatsApp outbox; notices show only while `screen` lives. Never fails.
    static QCoro::Task<bool> send(QPointer<QObject> screen, Container &container, QString eventKey,
                                  QString text, QString phone);
};

} // namespace korvane
