#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace korvane {

class Container;
class KorvaneSwitch;

// The shop's e-Archive portal account: user code, password, test portal and the default VAT
// rate, with a connection test. The saved password is never put into its field; an empty field
// keeps it.
class GibSettingsDialog : public QWidget
{
    Q_OBJECT
public:
    explicit GibSettingsDialog(Container *container, QWidget *parent = nullptr);

    // Opens the dialog over `screen`'s window; a click beside it closes it without saving.
    static QCoro::Task<void> show(QWidget *screen, Container *container);

    bool isTesting() const { return m_testing; }
    QString resultMessage() const;

private:
    void startTest();
    void startSave();
    bool validate();
    QString passwordToUse() const;
    void setResult(const QString &message, bool success);
    void close();
    static QCoro::Task<void> test(QPointer<GibSettingsDialog> dialog, QString user, QString password,
                                  bool testMode);
    static QCoro::Task<void> save(QPointer<GibSettingsDialog> dialog);

    Container *m_container;
    QString m_savedPassword;
    bool m_testing = false;
    QLineEdit *m_username = nullptr;
    QLineEdit *m_password = nullptr;
    QToolButton *m_eye = nullptr;
    QLabel *m_usernameError = nullptr;
    QLabel *m_passwordError = nullptr;
    QComboBox *m_vat = nullptr;
    KorvaneSwitch *m_testMode = nullptr;
    QLabel *m_result = nullptr;
    QPushButton *m_test = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace korvane
