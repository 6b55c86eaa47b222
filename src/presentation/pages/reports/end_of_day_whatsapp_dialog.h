#pragma once

#include "domain/models/end_of_day_report.h"
#include "domain/services/end_of_day_summary.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace korvane {

class Container;
class CircularProgress;
class OverlayDialog;

// The day summary of a loaded report, sent to one phone number through the cloud's WhatsApp
// channel or handed to another program. Its text is fixed when it opens; changing the day or
// reloading meanwhile changes nothing in it. Closing it during a send does not stop the send.
class EndOfDayWhatsappDialog : public QWidget
{
    Q_OBJECT
public:
    EndOfDayWhatsappDialog(Container &container,
                           const EndOfDayReport &report,
                           QDate selectedDay,
                           QWidget *parent = nullptr);

    static OverlayDialog *
    open(QWidget *host, Container &container, const EndOfDayReport &report, QDate selectedDay);

    const EndOfDaySummary &summary() const { return m_summary; }
    QLineEdit *recipientInput() const { return m_recipient; }
    QPushButton *sendButton() const { return m_send; }
    QPushButton *shareButton() const { return m_share; }
    bool isSending() const { return m_sending; }

private:
    void setSending(bool sending);
    void close(int result);
    static QCoro::Task<> send(QPointer<EndOfDayWhatsappDialog> dialog,
                              Container *container,
                              EndOfDaySummary summary,
                              QString recipient);
    static QCoro::Task<> share(Container *container, EndOfDaySummary summary);

    Container &m_container;
    EndOfDaySummary m_summary;
    bool m_sending = false;
    QLineEdit *m_recipient = nullptr;
    QPlainTextEdit *m_preview = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_share = nullptr;
    QPushButton *m_send = nullptr;
    CircularProgress *m_progress = nullptr;
};

} // namespace korvane
