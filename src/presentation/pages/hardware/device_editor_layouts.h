#pragma once

// The editor's pieces that change their arrangement with the width they get: rows of fields,
// the selection cards, the step progress and the action bar.

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QWidget>

class QLayout;
class QPushButton;

namespace korvane {

// Children that stand side by side from a width on and one under the other below it. The
// arrangement is made anew only when the side of the breakpoint changes.
class ReflowBox : public QWidget
{
    Q_OBJECT
public:
    enum class Kind {
        // From the breakpoint on: one row, 10 apart, shares by the factors; below: a column, 12 apart.
        fieldRow,
        // From the breakpoint on: two columns 12 apart; below: one column, 10 apart.
        cardGrid,
    };
    ReflowBox(Kind kind, int breakpoint, QList<QWidget *> children, QList<int> factors = {},
              QWidget *parent = nullptr);
    bool isWide() const { return m_wide; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(bool wide);

    Kind m_kind;
    int m_breakpoint;
    QList<QWidget *> m_children;
    QList<int> m_factors;
    bool m_wide = false;
    bool m_arranged = false;
};

// The three steps of adding a device: from 560 wide three boxes in a row, narrower three markers
// joined by lines with the current step's number and label under them.
class EditorProgress : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBoxesFromWidth = 560;
    explicit EditorProgress(int step, QWidget *parent = nullptr);
    int step() const { return m_step; }
    bool showsBoxes() const { return width() >= kBoxesFromWidth; }
    // The narrow form's text: the step number, "/3 · " and the step's label.
    QString stepText() const;
    static QStringList labels();
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_step;
};

// A tappable card: the icon in a tinted square, the title (in the accent when selected), the
// description and a check circle.
class SelectionCard : public QAbstractButton
{
    Q_OBJECT
public:
    SelectionCard(bool selected, const QString &icon, const QColor &accent, const QString &title,
                  const QString &description, QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected;
    QString m_icon;
    QColor m_accent;
    QString m_description;
};

// The editor's back, test and main buttons, arranged by the width and the text scale: below
// 350 or above a scale of 1.1 in a column; below 520 back alone with the others under it; else
// one row at the end.
class EditorActionBar : public QWidget
{
    Q_OBJECT
public:
    enum class Arrangement { column, twoRows, row };
    EditorActionBar(QPushButton *back, QPushButton *test, QPushButton *main, qreal textScale,
                    QWidget *parent = nullptr);
    Arrangement arrangement() const { return m_arrangement; }
    static Arrangement arrangementFor(int width, qreal textScale);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(Arrangement arrangement);

    QPushButton *m_back;
    QPushButton *m_test;
    QPushButton *m_main;
    qreal m_textScale;
    Arrangement m_arrangement = Arrangement::row;
    bool m_arranged = false;
};

} // namespace korvane
