#pragma once

#include "infrastructure/update/update_info.h"

#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace korvane {

// The whole screen while a mandatory release is not installed: one card on a dark ground with
// the version, the notes and "Şimdi Güncelle", which opens the update dialog in its forced form.
// There is no way back into the program from here.
class ForceUpdatePage : public QWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        QString latestVersion;
        QString releaseNotes;
        QString downloadUrl;
        std::optional<QString> sha256Hash;
        std::optional<QString> signature;
        qint64 fileSizeBytes = 0;
    };

    // `present` is the shell's way of showing the dialog (the about controller's).
    ForceUpdatePage(Inputs inputs,
                    std::function<void(const UpdateInfo &)> present,
                    QWidget *parent = nullptr);

    QPushButton *updateButton() const { return m_button; }
    // What the button hands over.
    UpdateInfo updateInfo() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Inputs m_inputs;
    std::function<void(const UpdateInfo &)> m_present;
    QPushButton *m_button = nullptr;
};

} // namespace korvane
