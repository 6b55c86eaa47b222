#pragma once

#include "domain/models/customer_entity.h"
#include "domain/models/settings.h"
#include "domain/notifications/notification_services.h"
#include "presentation/widgets/overlay_dialog.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace korvane {

class Container;
class SmsController;

// Reminds a customer of an open debt: refuses a customer without a phone number or without a
// debt, then opens the reminder dialog and finishes when it has closed. "PDF Ekstre" closes the
// dialog and runs `pdfStatement`.
QCoro::Task<void> showManualDebtReminderDialog(QWidget *context,
                                               const CustomerEntity &customer,
                                               std::function<void()> pdfStatement,
                                               Container &container,
                                               double balance);

// The dialog itself: the customer's summary, the channel, the message that will go out and the
// buttons. It sends through the SMS controller; while sending, its buttons are disabled. A send
// that fails keeps it open; otherwise it closes and the outcome appears as a notification.
class DebtReminderDialog : public OverlayDialog
{
    Q_OBJECT
public:
    // The result with which "PDF Ekstre" closes the dialog.
    static constexpr int PdfStatement = 2;

    struct Inputs
    {
        CustomerEntity customer;
        Settings settings;
        double amount = 0.0;
        std::optional<QString> statementLink;
        std::shared_ptr<ITemplateResolver> templates;
        std::shared_ptr<SmsController> controller;
    };

    DebtReminderDialog(QWidget *host, Inputs inputs);
    ~DebtReminderDialog() override;

    QString channel() const { return m_channel; }
    // Replaces the channel as a choice in the drop-down does.
    void setChannel(const QString &channel);
    // The preview's text: the channel's message, or "(Mesaj şablonu boş)".
    QString previewText() const;
    bool isSending() const { return m_sending; }

    QComboBox *channelBox() const { return m_channelBox; }
    QPushButton *sendButton() const { return m_send; }
    QPushButton *pdfButton() const { return m_pdf; }
    QPushButton *cancelButton() const { return m_cancel; }

    // Sends the reminder as the send button does.
    QCoro::Task<void> send();

    struct Parts;

private:
    DebtReminderDialog(QWidget *host, Inputs inputs, Parts *parts);
    static Parts *buildParts(const Inputs &inputs);
    static QString
    previewOf(const Inputs &inputs, const QString &channel, const TemplateVariables &variables);
    void setSending(bool sending);
    void refreshPreview();

    std::unique_ptr<Parts> m_parts;
    Inputs m_inputs;
    TemplateVariables m_variables;
    QString m_channel;
    bool m_sending = false;
    QComboBox *m_channelBox = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_pdf = nullptr;
    QPushButton *m_cancel = nullptr;
    QWidget *m_progress = nullptr;
};

} // namespace korvane
