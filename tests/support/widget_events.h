#pragma once

class QWidget;

namespace korvane::test {

// One notch of a mouse wheel turned towards the user over the middle of `widget`; whether
// something took it.
bool wheelDown(QWidget *widget);

} // namespace korvane::test
