#pragma once

#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace korvane {

// The frame of the list screens: a header with the title, the search toggle and the screen's
// own action buttons; under it, while search is open, the search field; then the screen's body
// filling the rest, and optionally a round floating button at the lower right corner. The frame
// only reports the toggle and the typing; the screen decides what they do.
class PosPageLayout : public QWidget
{
    Q_OBJECT
public:
    explicit PosPageLayout(const QString &title, QWidget *parent = nullptr);

    // Takes ownership of `body`; a previous body is deleted.
    void setBody(QWidget *body);
    // Header buttons placed after the title and the search toggle, in the order added.
    void addHeaderAction(QWidget *action);

    void setSearchHint(const QString &hint);
    void setSearchOpen(bool open);
    bool isSearchOpen() const;
    QLineEdit *searchField() const { return m_search; }
    QToolButton *searchToggle() const { return m_searchToggle; }
    QLabel *titleLabel() const { return m_title; }
    QToolButton *settingsButton() const { return m_settings; }

    // Who may open the settings from the header's settings button; without an answer of true
    // the button shows the refusal naming "Ayarlar Yetkisi" instead.
    void setSettingsAccess(std::function<bool()> allowed)
    {
        m_settingsAllowed = std::move(allowed);
    }

    // The floating button, kept at the lower right corner above the body; none removes it.
    // The frame takes ownership; a previous one is deleted.
    void setFloatingButton(QWidget *button);
    QWidget *floatingButton() const { return m_floating; }

Q_SIGNALS:
    // The user asked to open (true) or close (false) the search field.
    void searchToggleRequested(bool open);
    // Every change of the search field, the clear button's included.
    void searchTextEdited(const QString &text);
    // The settings button was pressed by someone who may open the settings.
    void settingsRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeFloatingButton();

    QLabel *m_title = nullptr;
    QToolButton *m_searchToggle = nullptr;
    QHBoxLayout *m_actions = nullptr;
    QToolButton *m_settings = nullptr;
    std::function<bool()> m_settingsAllowed;
    QWidget *m_searchRow = nullptr;
    QLineEdit *m_search = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_floating = nullptr;
};

} // namespace korvane
