#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class QScrollArea;
class QToolButton;

namespace korvane {

// The frame of every full-screen settings page: a flat white bar with a green close button, the
// title and the actions at the end, over the page grey; the body padded 16, centred and at most
// 920 wide. With `scroll` the body scrolls vertically, without it the body must fit or scroll
// by itself. The close button asks the navigation to close the page (closeRequested).
class FullScreenSettingsPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxContentWidth = 920;

    FullScreenSettingsPage(const QString &title,
                           QWidget *body,
                           QList<QWidget *> actions,
                           bool scroll,
                           QWidget *parent = nullptr);

    QWidget *body() const { return m_body; }
    QWidget *appBar() const { return m_appBar; }
    QToolButton *closeButton() const { return m_close; }
    // The scroll view around the body, or none without the scroll flag.
    QScrollArea *scrollArea() const { return m_scroll; }

Q_SIGNALS:
    void closeRequested();

private:
    QWidget *m_body;
    QWidget *m_appBar = nullptr;
    QToolButton *m_close = nullptr;
    QScrollArea *m_scroll = nullptr;
};

} // namespace korvane
