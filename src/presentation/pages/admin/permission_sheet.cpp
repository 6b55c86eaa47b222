/*
 * Builds the permission editor for one user and keeps its widgets in step with m_keys, the list
 * being edited. The constructor lays out a header and one card per entry of groups(), recording
 * the widgets in m_rows and m_headers as it goes. Taps on a card header reach toggleGroup, while
 * taps on a row or its switch end in setKey. Both paths change m_keys under the rule in mayTurnOn
 * and then call refresh, which redraws from m_keys alone. The edited list leaves only through
 * saveRequested.
 */
#include "presentation/pages/admin/permission_sheet.h"

#include "config/theme/app_colors.h"
#include "domain/models/permission.h"
#include "domain/services/user_rank_policy.h"
#include "presentation/widgets/ios_divider.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_scroll_area.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/korvane_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvane {

namespace {

// A row that runs `onTap` on a click anywhere outside its switch.
class TapRow : public QWidget
{
public:
    // The callback is run without a test for emptiness, and calling an empty std::function throws,
    // so a row needs a real one.
    TapRow(std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        // A plain QWidget subclass paints a style sheet background only with this attribute set.
        setAttribute(Qt::WA_StyledBackground);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The position is relative to the row, so a press that is dragged off the row and released
        // elsewhere does nothing.
        if (isEnabled() && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

const QList<PermissionSheet::Group> &PermissionSheet::groups()
{
    // A group is known by its position here: toggleGroup, the header object names and m_headers
    // all use the same index. An entry's key also names its row and switch objects, so each key
    // should appear once.
    static const QList<Group> all {
        { QStringLiteral("Satış"),
          QStringLiteral("point_of_sale"),
          { { QStringLiteral("Satışları görüntüle"), QStringLiteral("sales:view") },
            { QStringLiteral("Satış oluştur"), QStringLiteral("sales:create") },
            { QStringLiteral("Satış düzenle"), QStringLiteral("sales:edit") },
            { QStringLiteral("Fiş yazdır"), QStringLiteral("sales:print") } } },
        { QStringLiteral("Sipariş"),
          QStringLiteral("shopping_bag"),
          { { QStringLiteral("Siparişleri görüntüle"), QStringLiteral("orders:view") },
            { QStringLiteral("Sipariş oluştur"), QStringLiteral("orders:create") },
            { QStringLiteral("Sipariş düzenle"), QStringLiteral("orders:edit") },
            { QStringLiteral("Sipariş teslim et"), QStringLiteral("orders:deliver") } } },
        { QStringLiteral("Müşteri"),
          QStringLiteral("people"),
          { { QStringLiteral("Müşterileri görüntüle"), QStringLiteral("customers:view") },
            { QStringLiteral("Müşteri ekle"), QStringLiteral("customers:create") },
            { QStringLiteral("Müşteri düzenle"), QStringLiteral("customers:edit") },
            { QStringLiteral("Müşteri sil"), QStringLiteral("customers:delete") } } },
        { QStringLiteral("Finans / Ödeme"),
          QStringLiteral("wallet"),
          { { QStringLiteral("Cari görüntüle"), QStringLiteral("payments:view") },
            { QStringLiteral("Tahsilat al"), QStringLiteral("payments:record") },
            { QStringLiteral("Borç sil"), QStringLiteral("payments:reverse") } } },
        { QStringLiteral("Stok"),
          QStringLiteral("inventory"),
          { { QStringLiteral("Stok görüntüle"), QStringLiteral("inventory:view") },
            { QStringLiteral("Stok düzenle"), QStringLiteral("inventory:adjust") },
            { QStringLiteral("Stok transfer"), QStringLiteral("inventory:transfer") } } },
        { QStringLiteral("Raporlar"),
          QStringLiteral("bar_chart"),
          { { QStringLiteral("Raporları görüntüle"), QStringLiteral("reports:view") },
            { QStringLiteral("Finansal raporlar"), QStringLiteral("reports:financial") },
            { QStringLiteral("Stok raporları"), QStringLiteral("reports:inventory") } } },
        { QStringLiteral("Yönetim / Sistem"),
          QStringLiteral("admin_panel"),
          { { QStringLiteral("Ayarları yönet"), QStringLiteral("admin:settings") },
            { QStringLiteral("Kullanıcıları yönet"), QStringLiteral("admin:users") } } },
    };
    return all;
}

PermissionSheet::PermissionSheet(const AuthUser &user,
                                 const std::optional<AuthUser> &actor,
                                 QWidget *parent)
    : QWidget(parent)
    , m_user(user)
    , m_actor(actor)
    , m_keys(user.permissions())
{
    // From here on m_keys is the copy being edited, while m_user keeps the permissions the sheet
    // was opened with. mayTurnOn depends on that difference.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout();
    header->setContentsMargins(20, 0, 16, 12);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto *title = KitText::label(
            user.name() + QStringLiteral(" — Yetkiler"), AppTextStyle::titleLarge, this);
    title->setObjectName(QStringLiteral("permissionSheetTitle"));
    texts->addWidget(title);
    m_counter = KitText::label(QString(), AppTextStyle::bodySmall, this);
    m_counter->setObjectName(QStringLiteral("permissionCounter"));
    KitText::setColor(m_counter, AppColors::muted);
    texts->addWidget(m_counter);
    header->addLayout(texts, 1);
    m_save = new QPushButton(QStringLiteral("Kaydet"), this);
    m_save->setObjectName(QStringLiteral("permissionSave"));
    // The list is read at the moment of the click, so the signal carries the edits made up to
    // then.
    connect(m_save, &QPushButton::clicked, this, [this] { Q_EMIT saveRequested(m_keys); });
    header->addWidget(m_save, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addWidget(new IOSDivider(this));

    auto *cards = new QWidget();
    auto *cardColumn = new QVBoxLayout(cards);
    cardColumn->setContentsMargins(16, 12, 16, 16);
    cardColumn->setSpacing(12);
    for (int i = 0; i < groups().size(); ++i)
        cardColumn->addWidget(buildGroup(i, cards));
    // The stretch takes up spare height, which keeps the cards at their own size at the top.
    cardColumn->addStretch(1);
    column->addWidget(KitScrollArea::vertical(cards, AppColors::surface, this), 1);
    // The first refresh fills in the counter, switches and header marks, so it must come after all
    // of them exist.
    refresh();
}

QWidget *PermissionSheet::buildGroup(int index, QWidget *parent)
{
    const Group &group = groups().at(index);
    auto *card = new QFrame(parent);
    card->setProperty("kind", "card");
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *head = new TapRow([this, index] { toggleGroup(index); }, card);
    head->setObjectName(QStringLiteral("permissionGroup_") + QString::number(index));
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(14, 10, 14, 10);
    headRow->setSpacing(10);
    auto *icon = new QLabel(head);
    icon->setPixmap(KitIcon::pixmap(group.icon, AppColors::primary, 20, 2.0));
    icon->setFixedSize(20, 20);
    icon->setScaledContents(true);
    headRow->addWidget(icon);
    headRow->addWidget(KitText::label(group.title,
                                      KitText::font(AppTextStyle::titleSmall, QFont::Bold),
                                      AppColors::ink,
                                      head),
                       1);
    HeaderWidgets widgets;
    widgets.state = KitText::label(QString(), AppTextStyle::labelMedium, head);
    widgets.mark = new QLabel(head);
    widgets.mark->setFixedSize(20, 20);
    widgets.mark->setScaledContents(true);
    headRow->addWidget(widgets.state);
    headRow->addWidget(widgets.mark);
    // Cards are built in the order of groups(), so the header at position i belongs to group i.
    // refresh pairs them by that index, and building cards in another order would show the wrong
    // state on them.
    m_headers.append(widgets);
    column->addWidget(head);

    for (const Entry &entry : group.entries) {
        auto *line = new QFrame(card);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::border.name()));
        column->addWidget(line);
        RowWidgets row;
        row.key = entry.key;
        row.row = new TapRow([this, key = entry.key] { toggleKey(key); }, card);
        row.row->setObjectName(QStringLiteral("permissionRow_") + entry.key);
        auto *rowLayout = new QHBoxLayout(row.row);
        // The left margin of 44 is the header's margin 14 plus its icon 20 plus its spacing 10, so
        // the entries line up under the group title.
        rowLayout->setContentsMargins(44, 6, 14, 6);
        row.label = KitText::label(entry.label, AppTextStyle::bodyMedium, row.row);
        rowLayout->addWidget(row.label, 1);
        row.toggle = new KorvaneSwitch(row.row);
        row.toggle->setObjectName(QStringLiteral("permissionSwitch_") + entry.key);
        // The switch passes the state it wants, not a plain toggle. setKey ends in refresh, which
        // sets the switch from m_keys again, so a key that was refused shows as off.
        connect(row.toggle, &KorvaneSwitch::clicked, this, [this, key = entry.key](bool on) {
            setKey(key, on);
        });
        rowLayout->addWidget(row.toggle);
        m_rows.append(row);
        column->addWidget(row.row);
    }
    return card;
}

QString PermissionSheet::counterText() const
{
    // The first number is the size of the whole working list, not of the switches shown as on.
    // With 5 keys of which one is in no group, the cards show 4 on and the counter still says 5.
    return QString::number(m_keys.size()) + QStringLiteral(" / ")
            + QString::number(allPermissions().size()) + QStringLiteral(" yetki aktif");
}

bool PermissionSheet::mayTurnOn(const QString &key) const
{
    // The user's permissions at opening are tested first, so a key switched off by mistake can be
    // put back even by an actor who could not grant it. Any other key needs an actor whom the rank
    // policy lets grant it; with no actor only the user's own keys can return.
    return m_user.hasPermission(key) || (m_actor && UserRankPolicy::mayGrantKey(*m_actor, key));
}

void PermissionSheet::toggleGroup(int group)
{
    const QList<Entry> &entries = groups().at(group).entries;
    // The direction is settled once, before the list changes, so the whole group goes the same
    // way. With only inventory:view held in the group of three, a tap adds inventory:adjust and
    // inventory:transfer where mayTurnOn agrees; with all three held, a tap removes all three. A
    // key that may not be turned on is skipped, and the group then stays partly selected.
    const bool all = std::all_of(entries.begin(), entries.end(), [this](const Entry &e) {
        return m_keys.contains(e.key);
    });
    for (const Entry &entry : entries) {
        if (all)
            m_keys.removeAll(entry.key);
        else if (!m_keys.contains(entry.key) && mayTurnOn(entry.key))
            m_keys.append(entry.key);
    }
    refresh();
}

void PermissionSheet::toggleKey(const QString &key)
{
    // Goes through setKey so that a tap on the row obeys the same rule as the switch.
    setKey(key, !m_keys.contains(key));
}

void PermissionSheet::setKey(const QString &key, bool on)
{
    // The contains test keeps a key from being appended twice, which would raise the counter. A
    // refused key falls through both branches, since the second one runs only for a request to
    // switch off.
    if (on && !m_keys.contains(key) && mayTurnOn(key))
        m_keys.append(key);
    else if (!on)
        m_keys.removeAll(key);
    // Runs even when the list did not change, because the switch may already have moved under the
    // click and has to be set back.
    refresh();
}

void PermissionSheet::refresh()
{
    // Only reads m_keys, so it can be called after any edit, and repeated calls give the same
    // picture.
    m_counter->setText(counterText());
    for (const RowWidgets &row : m_rows) {
        const bool on = m_keys.contains(row.key);
        row.toggle->setChecked(on);
        // A key that is on stays operable so it can be taken away; one that is off and may not be
        // given disables the row. Qt disables the children with it, so the switch is blocked too.
        row.row->setEnabled(on || mayTurnOn(row.key));
        QFont font = KitText::font(AppTextStyle::bodyMedium, on ? QFont::DemiBold : QFont::Normal);
        row.label->setFont(font);
        KitText::setColor(row.label, on ? AppColors::ink : AppColors::muted);
    }
    for (int i = 0; i < m_headers.size(); ++i) {
        const QList<Entry> &entries = groups().at(i).entries;
        // The same test as in toggleGroup, so the header offers to select all exactly when a tap
        // would add keys rather than clear them.
        const bool all = std::all_of(entries.begin(), entries.end(), [this](const Entry &e) {
            return m_keys.contains(e.key);
        });
        m_headers[i].state->setText(all ? QStringLiteral("Hepsi Seçili")
                                        : QStringLiteral("Hepsini Seç"));
        KitText::setColor(m_headers[i].state, all ? AppColors::primary : AppColors::muted);
        m_headers[i].mark->setPixmap(
                KitIcon::pixmap(all ? QStringLiteral("check_circle") : QStringLiteral("circle"),
                                all ? AppColors::primary : AppColors::hint,
                                20,
                                2.0));
    }
}

} // namespace korvane
