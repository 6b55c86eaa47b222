#pragma once

#include "platform/json/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace korvane {

// Edits one message template entry for one channel: its name, the event it answers and the
// channel's text, with the variables as chips that insert their token at the cursor and, for
// SMS, a counter of the text's length against one SMS. "Kaydet" hands the finished entry to the
// save action once; closing any other way saves nothing.
class SmsEditTemplateDialog : public QWidget
{
    Q_OBJECT
public:
    using SaveAction = std::function<void(Json entry)>;

    // The chips: token and label, in their fixed order.
    struct Variable
    {
        const char *token;
        const char *label;
    };
    static const std::vector<Variable> &variables();

    // `entry` none for a new one; `channel` "whatsapp", anything else meaning SMS.
    SmsEditTemplateDialog(std::optional<Json> entry,
                          SaveAction onSave,
                          QString channel,
                          QWidget *parent = nullptr);

    // Opens the dialog modally over `host`; finishes when it is closed.
    static QCoro::Task<> open(QWidget *host,
                              std::optional<Json> entry,
                              SaveAction onSave,
                              QString channel);

    bool isWhatsApp() const { return m_whatsApp; }
    const QString &selectedEvent() const { return m_selectedEvent; }

    QLabel *titleLabel() const { return m_title; }
    QLineEdit *nameField() const { return m_name; }
    QComboBox *eventChoice() const { return m_event; }
    QPlainTextEdit *textField() const { return m_text; }
    // The SMS counter; none on the WhatsApp channel.
    QLabel *counter() const { return m_counter; }
    QLabel *nameError() const { return m_nameError; }
    QLabel *textError() const { return m_textError; }
    QPushButton *chip(const QString &token) const;
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

    // Inserts `token` at the cursor (over the selection), or at the end when the field never had
    // a cursor.
    void insertToken(const QString &token);
    // Validates and, when the fields pass, hands the entry over and closes.
    bool save();

    // The entry "Kaydet" would hand over for the fields as they stand.
    Json finishedEntry() const;

Q_SIGNALS:
    void closeRequested(bool saved);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateCounter();

    std::optional<Json> m_entry;
    SaveAction m_onSave;
    bool m_whatsApp = false;
    QString m_selectedEvent;
    bool m_textHadCursor = false;
    bool m_saved = false;

    QLabel *m_title = nullptr;
    QLineEdit *m_name = nullptr;
    QComboBox *m_event = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QLabel *m_counter = nullptr;
    QLabel *m_nameError = nullptr;
    QLabel *m_textError = nullptr;
    QList<QPushButton *> m_chips;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace korvane
