#pragma once

#include "domain/models/auth_user.h"
#include "platform/json/json.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace korvane {

class CircularProgress;
class Container;

// "Destek Talebi Gönder": a support request to the vendor's administrators through the cloud
// API. The fields are checked only on submission; a sent request closes the page, a failed one
// keeps the entries. Nothing is stored locally.
class SupportPage : public QWidget
{
    Q_OBJECT
public:
    static const QStringList &categories();
    // The priorities' values and labels, in order.
    static const QList<std::pair<QString, QString>> &priorities();

    // The request body, keys in order: the subject "[category] " + the trimmed subject, the
    // trimmed message, the priority, the category and who asks ("Kullanıcı" and an empty
    // address when nobody is signed in).
    static Json ticketBody(const QString &category,
                           const QString &subject,
                           const QString &description,
                           const QString &priority,
                           const std::optional<AuthUser> &user);
    // The message under each field, empty when it passes.
    static QString subjectError(const QString &subject);
    static QString descriptionError(const QString &description);

    explicit SupportPage(Container &container, QWidget *parent = nullptr);

    // As the submit button does; nothing while a submission runs or a field fails.
    void submit();

    bool isSubmitting() const { return m_submitting; }
    QString category() const { return m_category; }
    QString priority() const { return m_priority; }
    QComboBox *categoryBox() const { return m_categoryBox; }
    QAbstractButton *priorityButton(const QString &value) const;
    QLineEdit *subjectEdit() const { return m_subject; }
    QPlainTextEdit *descriptionEdit() const { return m_description; }
    QPushButton *submitButton() const { return m_submit; }
    QString shownSubjectError() const;
    QString shownDescriptionError() const;

Q_SIGNALS:
    void closeRequested();

private:
    static QCoro::Task<> submitTicket(QPointer<SupportPage> self, Json body);
    void setSubmitting(bool submitting);

    Container &m_container;
    QString m_category;
    QString m_priority = QStringLiteral("normal");
    bool m_submitting = false;
    QComboBox *m_categoryBox = nullptr;
    QButtonGroup *m_priorities = nullptr;
    QLineEdit *m_subject = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLabel *m_subjectError = nullptr;
    QLabel *m_descriptionError = nullptr;
    QPushButton *m_submit = nullptr;
    CircularProgress *m_progress = nullptr;
};

} // namespace korvane
