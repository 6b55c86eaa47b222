#pragma once

#include <QWidget>

#include <functional>

namespace korvane {

// The screen for a location that matches no route: "Sayfa bulunamadı" and a way home.
class RouteErrorPage : public QWidget
{
    Q_OBJECT
public:
    explicit RouteErrorPage(std::function<void()> goHome, QWidget *parent = nullptr);
};

} // namespace korvane
