#pragma once

#include <QMainWindow>

namespace korvane {

// The program's one window; the shell installs its screens into it.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
};

} // namespace korvane
