#pragma once

#include "platform/json/json.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace korvane {

class KorvaneSwitch;

// The notification sheet's list of message templates for the channel tab shown: a card per entry
// with its switch for the channel, its text, the event it answers, an edit button and, for added
// entries, "Sil". Everything it changes is the sheet's list in memory; the sheet stores the list
// when it is saved.
class SmsTemplatesSection : public QWidget
{
    Q_OBJECT
public:
    struct Context
    {
        Json *list = nullptr; // the sheet's entries, edited in place
        QString channel; // "sms" or "whatsapp"
        bool smsEnabled = false;
        bool whatsAppConnected = false;
        // The list changed: the sheet redraws (this section included).
        std::function<void()> changed;
        // The editor for the entry at the index, or for a new entry.
        std::function<void(std::optional<int> index)> edit;
        // The WhatsApp pairing dialog, from a card's "Bağla" label.
        std::function<void()> pair;
    };

    explicit SmsTemplatesSection(QWidget *parent = nullptr);

    // Draws the section again for `context`.
    void rebuild(Context context);

    QPushButton *addButton() const { return m_add; }
    // The cards in list order.
    const QList<QWidget *> &cards() const { return m_cards; }
    // Parts of the card at `index`.
    KorvaneSwitch *cardSwitch(int index) const;
    QLabel *cardSwitchLabel(int index) const;
    QPushButton *cardEditButton(int index) const;
    QPushButton *cardDeleteButton(int index) const;
    bool cardActive(int index) const;

private:
    QWidget *buildCard(int index);

    Context m_context;
    QLabel *m_title = nullptr;
    QLabel *m_hint = nullptr;
    QPushButton *m_add = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_holder = nullptr;
    QVBoxLayout *m_cardsLayout = nullptr;
    QList<QWidget *> m_cards;
};

} // namespace korvane
