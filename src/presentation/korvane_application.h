#pragma once

#include <QApplication>

namespace korvane {

// The program's application object. Qt does not let exceptions cross its event loop: an
// exception that escapes a slot or an event handler is caught here, reported through the error
// boundary, and the program goes on.
class KorvaneApplication : public QApplication
{
    Q_OBJECT
public:
    KorvaneApplication(int &argc, char **argv);

    // What the program sets up before its window: its names, the Turkish locale as the default
    // and the application theme.
    void setUpProgram();

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace korvane
