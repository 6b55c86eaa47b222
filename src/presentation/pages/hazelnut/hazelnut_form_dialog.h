#pragma once

#include <QCoro/QCoroTask>
#include <QColor>
#include <QHash>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace korvane {

class CircularProgress;

// The card every hazelnut form sits in: an icon and a title, texts, labelled fields each with
// its error line below, and "Vazgeç" beside the confirming button. Fields are checked only when
// the user confirms; while saving both buttons are disabled and the confirming one shows a
// small progress ring in place of its icon.
class HazelnutFormDialog : public QWidget
{
    Q_OBJECT
public:
    HazelnutFormDialog(const QString &title,
                       const QString &icon,
                       const QColor &iconColor,
                       QWidget *parent = nullptr);

    QLabel *addText(const QString &text, const QColor &color = {});
    // A box for extra content (summaries, live figures), added where the form stands now.
    QVBoxLayout *addSection();
    QLineEdit *addLineField(const QString &key,
                            const QString &label,
                            const QString &hint = {},
                            const QString &suffix = {},
                            const QString &help = {});
    QComboBox *addChoice(const QString &key, const QString &label);
    // One way of settling a price cut: the value stored, its title, and the line under it.
    struct SettlementOption
    {
        QString value;
        QString title;
        QString subtitle;
        QColor subtitleColor;
    };
    // A headed group of radio buttons, one per option with its subtitle below it (named after
    // the value, and the value + ":subtitle"). Returns the subtitles in the options' order.
    QList<QLabel *> addSettlementChoice(const QString &heading, const QList<SettlementOption> &options);
    // The checked option's value; the one at `fallback` when none is checked.
    QString settlement(int fallback) const;
    // Checks the option of `value`, or the one at `fallback` for a value not offered.
    void setSettlement(const QString &value, int fallback);
    QPlainTextEdit *addNote(const QString &key, const QString &label, const QString &hint = {});
    void addButtons(const QString &confirmLabel, const QString &icon, const QColor &color);
    // Fields added between these two stand side by side, in equal columns.
    void beginRow();
    void endRow();
    // Puts a square button with `tooltip` at the right of `field` (a line edit or a choice).
    QToolButton *attachButton(QWidget *field, const QString &icon, const QString &tooltip);
    // The layout a field box goes into now (the form's column, or the open row's column).
    QVBoxLayout *fieldTarget();

    QLineEdit *lineField(const QString &key) const;
    QComboBox *choice(const QString &key) const;
    QPlainTextEdit *note(const QString &key) const;
    // The error shown under a field; empty when none.
    QString errorText(const QString &key) const;
    // Shows (or, with an empty text, clears) the error under a field.
    void setError(const QString &key, const QString &text);
    void clearErrors();
    // Shows or hides a field with its label, error line and attached button.
    void setFieldVisible(const QString &key, bool visible);
    // The trimmed text of a note, or of a line field.
    QString trimmedText(const QString &key) const;

    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    bool isSaving() const { return m_saving; }
    void setSaving(bool saving);

    void setOnConfirm(std::function<void()> onConfirm) { m_onConfirm = std::move(onConfirm); }
    // Closes the overlay the form sits in.
    void finish(bool accepted);

    // Opens `form` as a card over `host`; finishes when it is closed. The overlay owns the form.
    static QCoro::Task<int> open(QWidget *host, HazelnutFormDialog *form, int width = 460);
    // The same for a long form: its fields scroll within the card while its buttons stay in
    // view below them.
    static QCoro::Task<int> openScrolling(QWidget *host, HazelnutFormDialog *form, int width);

private:
    struct Field
    {
        QWidget *input = nullptr;
        QLabel *error = nullptr;
        QLabel *label = nullptr;
        QWidget *button = nullptr;
    };
    QLabel *addLabel(const QString &label);
    void startCell();
    QLabel *addErrorLine();

    QVBoxLayout *m_column = nullptr;
    QBoxLayout *m_row = nullptr;
    QVBoxLayout *m_cell = nullptr;
    QHash<QString, Field> m_fields;
    QWidget *m_buttonBar = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_cancel = nullptr;
    CircularProgress *m_progress = nullptr;
    QIcon m_confirmIcon;
    bool m_saving = false;
    QButtonGroup *m_settlementGroup = nullptr;
    QStringList m_settlementValues;
    std::function<void()> m_onConfirm;
};

} // namespace korvane
