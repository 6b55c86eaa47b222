#pragma once

#include <QStackedWidget>

class QLabel;

namespace korvane {

// What a guarded screen shows: its content while the signed-in user may see it, otherwise only
// the centred "Bu sayfaya erişim yetkiniz bulunmuyor." on the dark background. The screen
// decides and calls setAllowed whenever the signed-in user changes.
class AccessGate : public QStackedWidget
{
    Q_OBJECT
public:
    explicit AccessGate(QWidget *content, QWidget *parent = nullptr);

    void setAllowed(bool allowed);
    bool isAllowed() const { return currentWidget() == m_content; }
    QWidget *content() const { return m_content; }

    static QString deniedText();

private:
    QWidget *m_denied = nullptr;
    QWidget *m_content = nullptr;
};

} // namespace korvane
