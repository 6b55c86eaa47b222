#pragma once

#include <QString>

class QLineEdit;
class QToolButton;
class QWidget;

namespace korvane {

// A search field with the search icon in front and a clear button inside its end, shown while
// the field holds text. What a press of the clear button does is left to the owner.
struct SearchField
{
    QLineEdit *field;
    QToolButton *clear;

    static SearchField create(const QString &placeholder, QWidget *parent);
};

} // namespace korvane
