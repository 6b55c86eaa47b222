#pragma once

#include <QPointer>
#include <QStackedWidget>

#include <memory>

namespace korvane {

class AppShell;
class Container;
class PageStack;
class Router;

// Shows the router's stack. The locations of the shell's tabs at the bottom of the stack are
// shown inside the shell (one stack per tab, kept while another tab is in front); every location
// above them is a screen of its own over the shell. Screens of locations that stay on the stack
// are kept; the others are deleted. Leaving the shell discards it with all its tabs.
class RouterView : public QStackedWidget
{
    Q_OBJECT
public:
    // Without a container the view shows no shell, only the screens (tests of the table).
    explicit RouterView(Router &router, Container *container = nullptr, QWidget *parent = nullptr);
    ~RouterView() override;

    Router &router() const { return *m_router; }
    // The screen in front: the top screen over the shell, or the shell's own screen.
    QWidget *currentPage() const;
    // Null while no location of the shell is on the stack.
    AppShell *shell() const;

private:
    void sync();

    Router *m_router;
    QPointer<Container> m_container;
    QPointer<AppShell> m_shell;
    std::unique_ptr<PageStack> m_pages;
};

} // namespace korvane
