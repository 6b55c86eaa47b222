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

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace korvane
