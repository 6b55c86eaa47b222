#pragma once

#include "config/theme/app_colors.h"
#include "config/theme/app_typography.h"

#include <QMargins>
#include <QString>

class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace korvane {

// The parts the one-record screens (an order's, a sale's) are built of: the top bar with the way
// back and the title, the scrolled body they render the record into, the states that body shows
// in place of a record, and the labels and white cards of it.
struct DetailScreen
{
    // `leading` (the close or back button, or none) and then the title, which takes the room
    // left; the screen may add its actions after it. A negative spacing keeps the style's.
    static QHBoxLayout *
    topBar(QWidget *leading, QLabel *title, const QMargins &margins, int spacing);
    // The scrolled body filling the rest of `root`, `page`'s layout: `content` scrolls, and the
    // column returned is what the screen renders into, 12 pixels between its parts.
    static QVBoxLayout *
    addBody(QVBoxLayout *root, QWidget *page, QWidget *content, const QMargins &margins);

    // Empties the body before it is rendered again.
    static void clear(QVBoxLayout *body);
    // In the middle of the body in place of the record: the spinner while it loads, the failure
    // it ended with, or the screen's word that there is no such record.
    static void showLoading(QVBoxLayout *body);
    static void showFailure(QVBoxLayout *body, const QString &message);
    static void showMissing(QVBoxLayout *body, const QString &text);

    static QLabel *label(const QString &text,
                         AppTextStyle style,
                         const QString &name = {},
                         const QColor &color = AppColors::ink);
    // A white card with a hairline border; its layout is a QVBoxLayout.
    static QFrame *card(const QString &name);
};

} // namespace korvane
