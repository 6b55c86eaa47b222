#pragma once

#include "domain/models/auth_user.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace korvane {

class KorvaneSwitch;

// The permission keys of one user, grouped, on a working copy: a group's header selects the
// group's missing keys or, when all are selected, clears the group; a row or its switch turns
// one key on (appended) or off. Keys outside the groups stay and count. Keys the acting user
// could not give are offered only to switch off. "Kaydet" reports the working copy; nothing is
// written here.
class PermissionSheet : public QWidget
{
    Q_OBJECT
public:
    struct Entry
    {
        QString label;
        QString key;
    };
    struct Group
    {
        QString title;
        QString icon;
        QList<Entry> entries;
    };

    PermissionSheet(const AuthUser &user,
                    const std::optional<AuthUser> &actor,
                    QWidget *parent = nullptr);

    static const QList<Group> &groups();

    const QStringList &keys() const { return m_keys; }
    // "5 / 31 yetki aktif".
    QString counterText() const;
    void toggleGroup(int group);
    void toggleKey(const QString &key);
    void setKey(const QString &key, bool on);
    bool mayTurnOn(const QString &key) const;
    QPushButton *saveButton() const { return m_save; }
    // Taller than any screen: the sheet always takes its full share of the height.
    QSize sizeHint() const override { return { 640, 4000 }; }

Q_SIGNALS:
    void saveRequested(const QStringList &keys);

private:
    struct RowWidgets
    {
        QString key;
        QLabel *label = nullptr;
        KorvaneSwitch *toggle = nullptr;
        QWidget *row = nullptr;
    };
    struct HeaderWidgets
    {
        QLabel *state = nullptr;
        QLabel *mark = nullptr;
    };

    QWidget *buildGroup(int index, QWidget *parent);
    void refresh();

    AuthUser m_user;
    std::optional<AuthUser> m_actor;
    QStringList m_keys;
    QLabel *m_counter = nullptr;
    QPushButton *m_save = nullptr;
    QList<RowWidgets> m_rows;
    QList<HeaderWidgets> m_headers;
};

} // namespace korvane
