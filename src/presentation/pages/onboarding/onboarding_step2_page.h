#pragma once

#include "domain/models/onboarding_state.h"
#include "presentation/pages/onboarding/onboarding_form_parts.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace korvane {

class AuthConsents;
class AuthField;
class AuthMessageBox;
class Container;

// The checks of the administrator step; each answers its message, or an empty text.
struct Step2Checks
{
    static QString fullName(const QString &text);
    // Counted on the entry as typed, surrounding blanks included.
    static QString username(const QString &text);
    static QString pin(const QString &text, int length);
    static QString pinRepeat(const QString &repeat, const QString &pin);
    static QString password(const QString &text);
};

// The second form of the onboarding: the administrator's name and user name, the 4- or 6-digit
// PIN twice, the cloud password and the legal consents the registration sends. It stores
// nothing; a valid form leaves it only through the completion callback.
class Step2AdminAccount : public QWidget
{
    Q_OBJECT
public:
    using Complete = std::function<void(AdminInfo)>;
    Step2AdminAccount(AdminInfo admin, Complete complete, std::function<void()> back,
                      QWidget *parent = nullptr);

    AuthField *field(const QString &label) const;
    QPushButton *pinChip(int length) const { return length == 6 ? m_six : m_four; }
    int pinLength() const { return m_pinLength; }
    QCheckBox *consent(int index) const;
    QString consentError() const;
    QPushButton *nextButton() const;
    QToolButton *backButton() const { return m_header->backButton(); }

private:
    void setPinLength(int length);
    void submit();

    AdminInfo m_data;
    Complete m_complete;
    int m_pinLength = 4;
    QList<AuthField *> m_fields;
    QPushButton *m_four = nullptr;
    QPushButton *m_six = nullptr;
    AuthConsents *m_consents = nullptr;
    AuthMessageBox *m_consentError = nullptr;
    OnboardingHeader *m_header = nullptr;
    OnboardingBottomButton *m_bottom = nullptr;
};

// The route page of the administrator step: runs the registration and the local writes once
// per submission, shows the recovery codes and moves on to the success page.
class OnboardingStep2Page : public QWidget
{
    Q_OBJECT
public:
    explicit OnboardingStep2Page(Container &container, QWidget *parent = nullptr);

    bool isSaving() const { return m_saving; }
    QString statusText() const;
    Step2AdminAccount *form() const { return m_form; }

    // The failure's own message, as the notification shows it after "Kayıt hatası: ".
    static QString failureMessage(const std::exception &error);

private:
    void showForm();
    void setSavingStatus(const QString &text);
    QCoro::Task<> onComplete(AdminInfo admin);

    Container &m_container;
    OnboardingState m_state;
    bool m_saving = false;
    Step2AdminAccount *m_form = nullptr;
    QWidget *m_progress = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace korvane
