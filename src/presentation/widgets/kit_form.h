#pragma once

class QWidget;

namespace korvane {

// The kit's forms mark a field that failed its check on the field itself, so one walk finds the
// field the user must look at first, wherever it sits in the form.
struct KitForm
{
    // Marks `field` as failed (the theme draws its red outline) or clears the mark.
    static void setInvalid(QWidget *field, bool invalid);
    static bool isInvalid(const QWidget *field);

    // The first failed field shown in `form`, in reading order (top to bottom, then left to
    // right), scrolled into view in every scroll area around it and given the focus when it takes
    // one. Returns it, or null when no shown field has failed.
    static QWidget *revealFirstInvalid(QWidget *form);
};

} // namespace korvane
