#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace korvane {

class Container;

// The first screen of a workstation where nobody is signed in: the product's icon and name, why
// the last session ended when the program ended it, and the ways in (create an account, sign
// in, recover the password). Holds no state and changes nothing.
class LoginPage : public QWidget
{
    Q_OBJECT
public:
    explicit LoginPage(Container &container, QWidget *parent = nullptr);

    // Side margins: a quarter of the width each above 600, else 28.
    static int sideMargin(int width);

    QWidget *logoutNotice() const { return m_notice; }
    QLabel *logoutNoticeText() const { return m_noticeText; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void readLastLogout();
    void navigate(const QString &location, bool push);

    Container &m_container;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_notice = nullptr;
    QLabel *m_noticeText = nullptr;
};

} // namespace korvane
