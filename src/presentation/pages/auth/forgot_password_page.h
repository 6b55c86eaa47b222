#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace korvane {

class AuthField;
class AuthMessageBox;
class AuthPrimaryButton;
class Container;

// Gets a user who cannot sign in a new password from the cloud account service: a mailed reset
// link, or a reset token won with a recovery code or an administrator's one-time claim code, and
// then the new password, through the password recovery service; the reset token lives only
// here.
class ForgotPasswordPage : public QWidget
{
    Q_OBJECT
public:
    explicit ForgotPasswordPage(Container &container, QWidget *parent = nullptr);

    // 0 prove who you are, 1 new password, 2 done.
    int step() const { return m_step; }
    // Within step 0: 0 e-mail link, 1 recovery code.
    int method() const { return m_method; }
    bool isBusy() const { return m_busy; }
    QString errorText() const;
    QString successText() const;

    void setMethod(int method);
    // Empty when the password passes; else the message shown under "Yeni Şifre *".
    static QString validateNewPassword(const QString &password);

    AuthField *field(const QString &label) const;

private:
    static QCoro::Task<> sendEmailReset(QPointer<ForgotPasswordPage> self);
    static QCoro::Task<> verifyIdentity(QPointer<ForgotPasswordPage> self);
    static QCoro::Task<> claimAdminRecovery(QPointer<ForgotPasswordPage> self);
    static QCoro::Task<> resetPassword(QPointer<ForgotPasswordPage> self);
    static QCoro::Task<> awaitResetToken(QPointer<ForgotPasswordPage> self,
                                         QCoro::Task<std::optional<QString>> asking,
                                         QString refusal);

    QWidget *buildEmailMethod();
    QWidget *buildRecoveryMethod();
    QWidget *buildNewPasswordStep();
    QWidget *buildDoneStep();
    AuthField *addField(QVBoxLayout *into,
                        const QString &label,
                        const QString &hint,
                        const QString &icon,
                        bool obscured = false);
    void setStep(int step);
    void setBusy(bool busy);
    void setError(const QString &text);
    void setSuccess(const QString &text);
    bool requireFilled(const QList<std::pair<QString, QString>> &fieldsAndMessages);

    Container &m_container;
    QStackedWidget *m_steps = nullptr;
    QStackedWidget *m_methods = nullptr;
    QPushButton *m_emailMethod = nullptr;
    QPushButton *m_codeMethod = nullptr;
    QList<AuthMessageBox *> m_errorBoxes;
    AuthMessageBox *m_success = nullptr;
    QList<QWidget *> m_actions;
    QList<AuthPrimaryButton *> m_primaries;
    QList<AuthField *> m_fields;
    int m_step = 0;
    int m_method = 0;
    bool m_busy = false;
    QString m_error;
    std::optional<QString> m_resetToken;
};

} // namespace korvane
