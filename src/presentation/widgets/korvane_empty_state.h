#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace korvane {

// What a screen shows when it has nothing to show yet: a pale green disc with a line icon, the
// title and a grey line under it, centred, with optional buttons below.
class KorvaneEmptyState : public QWidget
{
    Q_OBJECT
public:
    KorvaneEmptyState(const QString &icon,
                      const QString &title,
                      const QString &message = {},
                      QWidget *parent = nullptr);

    QString title() const;
    void setTitle(const QString &title);
    QString message() const;
    // Adds a button under the texts; the state takes ownership.
    void addAction(QWidget *action);

private:
    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
    QVBoxLayout *m_actions = nullptr;
};

} // namespace korvane
