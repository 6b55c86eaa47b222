#pragma once

#include <QPointer>
#include <QStackedWidget>

#include <vector>

namespace korvane {

class Router;

// Shows the router's stack: one screen per stacked location, the top one in front. Screens of
// locations that stay on the stack are kept; the others are deleted. A location that matches no
// route shows the error page.
class RouterView : public QStackedWidget
{
    Q_OBJECT
public:
    explicit RouterView(Router &router, QWidget *parent = nullptr);

    Router &router() const { return *m_router; }
    // The screen in front.
    QWidget *currentPage() const { return currentWidget(); }

private:
    void sync();

    Router *m_router;
    struct Shown
    {
        QString location;
        QPointer<QWidget> page;
    };
    std::vector<Shown> m_shown;
};

} // namespace korvane
