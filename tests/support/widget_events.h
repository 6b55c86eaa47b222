#pragma once

class QAbstractButton;
class QString;
class QWidget;

namespace korvane::test {

// One notch of a mouse wheel turned towards the user over the middle of `widget`; whether
// something took it.
bool wheelDown(QWidget *widget);

// A button's text as it is drawn: Qt takes a single "&" for a shortcut mark and drops it,
// "&&" shows one "&".
QString shownText(const QAbstractButton *button);

} // namespace korvane::test
