#pragma once

#include <QString>
#include <QWidget>

namespace korvane {

class Container;
class FullScreenSettingsPage;
class HostOverlay;

enum class DataManagementMode { transfer, backup };

// The hub for moving the shop's data: in the transfer mode the catalogue import (ready catalogue
// or a local file), the contact import and the catalogue export; in the backup mode the way to
// the backup screen for administrators. It offers no reset of any data.
class DataTransferPage : public QWidget
{
    Q_OBJECT
public:
    DataTransferPage(Container &container, DataManagementMode mode, QWidget *parent = nullptr);

    static QString titleFor(DataManagementMode mode);

    DataManagementMode mode() const { return m_mode; }
    FullScreenSettingsPage *frame() const { return m_frame; }
    // The row with this title, none when the mode has no such row.
    QWidget *row(const QString &title) const;

Q_SIGNALS:
    void closeRequested();

private:
    void openRow(const QString &title);
    HostOverlay *openFullScreen(QWidget *page);

    Container &m_container;
    DataManagementMode m_mode;
    FullScreenSettingsPage *m_frame = nullptr;
};

} // namespace korvane
