#pragma once

#include <QColor>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QAction;
class QToolButton;
class QVBoxLayout;

namespace korvane {

class CircularProgress;

// A light box with an icon and one message: the red error box and the green success box of the
// sign-in screens. Hidden while its text is empty.
class AuthMessageBox : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { error, success, warning };
    explicit AuthMessageBox(Kind kind, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
    QLabel *m_text = nullptr;
};

// A labelled input of the sign-in screens: the label above a white outlined field with a line
// icon at its start, an optional eye button that shows or hides an obscured text, and the
// validator's message under it.
class AuthField : public QWidget
{
    Q_OBJECT
public:
    AuthField(const QString &label,
              const QString &hint,
              const QString &icon,
              bool obscured = false,
              QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    QString text() const;
    void setText(const QString &text);
    // Shows `message` under the field (and marks it red); an empty message clears it.
    void setError(const QString &message);
    QString error() const;
    bool isObscured() const;
    QAction *eyeAction() const { return m_eye; }

private:
    QLineEdit *m_edit = nullptr;
    QLabel *m_error = nullptr;
    QAction *m_eye = nullptr;
};

// The main button of a sign-in screen: green, full width, with a small white progress ring in
// place of its text while busy.
class AuthPrimaryButton : public QWidget
{
    Q_OBJECT
public:
    AuthPrimaryButton(const QString &text, int height, QWidget *parent = nullptr);

    QPushButton *button() const { return m_button; }
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

Q_SIGNALS:
    void clicked();

private:
    QPushButton *m_button = nullptr;
    CircularProgress *m_progress = nullptr;
    QString m_text;
    bool m_busy = false;
};

// The password rule of a new cloud account, the same wherever one is opened: at least ten
// characters with a letter (Turkish letters count) and a digit. Answers the message, or an
// empty text when the password keeps the rule.
QString authPasswordRuleError(const QString &password);

// The legal consents of a new cloud account, one box each: the membership terms, the privacy
// policy and the KVKK notice are required, the announcements are a free choice.
class AuthConsents : public QWidget
{
    Q_OBJECT
public:
    static inline const QString kMissing = QStringLiteral(
            "Üyelik koşulları, gizlilik politikası ve KVKK metnini onaylamalısınız.");

    explicit AuthConsents(QWidget *parent = nullptr);

    // 0 terms, 1 privacy, 2 KVKK, 3 announcements.
    QCheckBox *box(int index) const { return m_boxes.value(index); }
    bool requiredGiven() const;
    bool marketing() const;

private:
    QList<QCheckBox *> m_boxes;
};

// The page background of the sign-in screens, light grey-green.
QColor authBackground();

// Paints `page` in the sign-in background and gives it a column without margins.
QVBoxLayout *authPageColumn(QWidget *page);

// The 56-high title bar of a sign-in screen, added to `column`, with the back button named
// "back". A centred title is balanced by a space as wide as the button.
struct AuthTitleBar
{
    QWidget *bar = nullptr;
    QToolButton *back = nullptr;
};
AuthTitleBar addAuthTitleBar(QWidget *page, QVBoxLayout *column, const QString &title, bool centred);

// A frameless scroll area showing `page`'s background, added to `column`, and the widget it
// scrolls.
QWidget *addAuthScrollContent(QWidget *page, QVBoxLayout *column, int stretch);

} // namespace korvane
