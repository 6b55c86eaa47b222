#pragma once

#include <QDateTime>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace korvane {

class AuthField;
class AuthMessageBox;
class AuthPrimaryButton;
class Container;

// The screen on which a user signs in with a user name (or e-mail address) and password. It
// hands the values to the sign-in state holder and follows its state: success leaves for "/", an
// error of its own sign-in shows in the red box. It pre-fills remembered credentials and tells
// why the last session ended when that was not the user's own choice.
class LoginFormPage : public QWidget
{
    Q_OBJECT
public:
    explicit LoginFormPage(Container &container, QWidget *parent = nullptr);

    // Side margins: a quarter of the width each above 600, else 24.
    static int sideMargin(int width);
    // "HH:mm (dd.MM.yyyy)" in local time.
    static QString formatLogoutTime(const QDateTime &time);

    AuthField *userField() const { return m_user; }
    AuthField *passwordField() const { return m_password; }
    QCheckBox *rememberMe() const { return m_remember; }
    AuthPrimaryButton *signInButton() const { return m_signIn; }
    AuthMessageBox *errorBox() const { return m_error; }
    QWidget *logoutBanner() const { return m_banner; }
    bool isBusy() const { return m_busy; }

    // The sign-in button and Enter in the password field.
    void handleLogin();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void loadSavedCredentialsAndLogoutInfo();
    void onAuthState();
    void setBusy(bool busy);
    void closeBanner();
    void showLogoutDetailsDialog();
    QWidget *buildBanner(QWidget *parent);

    Container &m_container;
    QVBoxLayout *m_column = nullptr;
    AuthField *m_user = nullptr;
    AuthField *m_password = nullptr;
    QCheckBox *m_remember = nullptr;
    AuthPrimaryButton *m_signIn = nullptr;
    AuthMessageBox *m_error = nullptr;
    QWidget *m_banner = nullptr;
    QLabel *m_bannerReason = nullptr;
    QLabel *m_bannerTime = nullptr;
    bool m_busy = false;
    std::optional<QString> m_lastReason;
    std::optional<QDateTime> m_lastTime;
    std::optional<QString> m_lastCode;
    std::optional<QString> m_lastDetails;
};

} // namespace korvane
