#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace korvane {

// One labelled field of the product form: the label over a filled one-line editor with its icon
// in front, and the field's message under it while it shows one (the editor's border then turns
// red). The box takes ownership of the editor.
class ProductFormFieldBox : public QWidget
{
    Q_OBJECT
public:
    ProductFormFieldBox(const QString &label,
                        const QString &icon,
                        QLineEdit *editor,
                        QWidget *parent = nullptr);

    QLineEdit *editor() const { return m_editor; }
    QLabel *label() const { return m_label; }
    void setLabelText(const QString &text);
    // Shows `message` under the editor; an empty message clears it.
    void setError(const QString &message);
    QString error() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The card around the form sizes itself by size hints, which know nothing of wrapping: a
    // message that wraps at this width asks for its height itself.
    void fitError();

    QLabel *m_label;
    QLineEdit *m_editor;
    QLabel *m_error;
};

} // namespace korvane
