#pragma once

#include <QWidget>

#include <functional>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace korvane {

class KorvaneSectionHeader;

// The header of the list screens and of the counter catalogue. Under 600 pixels it is compact:
// the title on one line with the buttons beside it, and the filter row only while the search is
// open. From 600 it is wide: the section header with the "KORVANE OS" caption, the same buttons
// as its trailing part, and the filter row always. The buttons come in a fixed order: the
// screen's own actions, the search toggle (when a search is offered), refresh (when asked for and
// handled), the sync badge, the realtime dot (when asked for) and settings (when shown). The
// search field shows exactly while the search is open. The header keeps no state of its own
// beyond what the screen sets: the screen decides what the toggle, typing and refresh do.
class PosHeader : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideFrom = 600;
    static constexpr int kSearchMaxWidth = 720;

    explicit PosHeader(const QString &title, QWidget *parent = nullptr);

    // Header buttons placed before the header's own ones, in the order added.
    void addAction(QWidget *action);

    // Whether the search toggle is offered (true unless told otherwise).
    void setSearchOffered(bool offered);
    void setSearchHint(const QString &hint);
    void setSearchOpen(bool open);
    bool isSearchOpen() const { return m_searchOpen; }

    // The refresh button shows only when it is asked for and has a handler.
    void setShowRefresh(bool show);
    void setOnRefresh(std::function<void()> onRefresh);
    void setShowRealtimeStatus(bool show);
    void setShowSettings(bool show);
    // Who may open the settings; without an answer of true the settings button shows the
    // refusal naming "Ayarlar Yetkisi" instead.
    void setSettingsAccess(std::function<bool()> allowed) { m_settingsAllowed = std::move(allowed); }

    // The filter row under the search field; the header takes ownership, a previous one is
    // deleted, none removes it.
    void setFilters(QWidget *filters);
    QWidget *filters() const { return m_filters; }

    bool isCompact() const { return m_compact; }
    QLineEdit *searchField() const { return m_search; }
    QToolButton *searchToggle() const { return m_searchToggle; }
    QToolButton *refreshButton() const { return m_refresh; }
    QToolButton *settingsButton() const { return m_settings; }
    QLabel *titleLabel() const { return m_title; }
    // Where the sync badge and the realtime dot go once they exist.
    QWidget *syncBadgeSlot() const { return m_syncSlot; }
    QWidget *realtimeDotSlot() const { return m_realtimeSlot; }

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
    void arrange(bool compact);
    void updateButtons();

    QString m_titleText;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_compactRow = nullptr;
    QHBoxLayout *m_compactLayout = nullptr;
    KorvaneSectionHeader *m_wideRow = nullptr;
    QHBoxLayout *m_wideTrailing = nullptr;
    QWidget *m_actionsRow = nullptr;
    QHBoxLayout *m_actions = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_searchToggle = nullptr;
    QToolButton *m_refresh = nullptr;
    QWidget *m_syncSlot = nullptr;
    QWidget *m_syncGap = nullptr;
    QWidget *m_realtimeSlot = nullptr;
    QWidget *m_realtimeGap = nullptr;
    QToolButton *m_settings = nullptr;
    QWidget *m_searchRow = nullptr;
    QLineEdit *m_search = nullptr;
    QWidget *m_filterGap = nullptr;
    QWidget *m_filters = nullptr;
    std::function<void()> m_onRefresh;
    std::function<bool()> m_settingsAllowed;
    bool m_compact = false;
    bool m_searchOffered = true;
    bool m_searchOpen = false;
    bool m_showRefresh = false;
    bool m_showRealtime = false;
};

} // namespace korvane
