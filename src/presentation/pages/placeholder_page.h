#pragma once

#include <QWidget>

namespace korvane {

// Stands in for a screen that is not built yet: the program's name and the location, so every
// route can be reached and seen.
class PlaceholderPage : public QWidget
{
    Q_OBJECT
public:
    PlaceholderPage(const QString &title, const QString &location, QWidget *parent = nullptr);
};

} // namespace korvane
