#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace korvane {

// The shop's logo as the program keeps it: a picked picture is copied into the program's own
// logo folder, so the logo survives the original file moving and names no other user's folder.
// A logo path is read only inside that folder, and only when its bytes decode as a picture;
// any other path (older settings, another workstation's folders) counts as no logo file.
struct BusinessLogoFiles
{
    // The largest logo accepted: exactly 3 MB is allowed.
    static constexpr qint64 kMaxLogoBytes = 3 * 1024 * 1024;

    enum class Outcome { stored, tooLarge, failed };
    struct Stored
    {
        Outcome outcome = Outcome::failed;
        // The copy's absolute path when stored.
        QString path;
        // Why it failed, in Turkish, for Outcome::failed.
        QString error;
    };

    // "business_logo" in application support.
    static QString folder();
    // Copies the picture at `source` into folder(), named after its content (picking the same
    // picture again reuses the copy). Refuses a file over kMaxLogoBytes, one that cannot be read
    // and one that is no raster picture; the copy appears only once complete.
    static Stored store(const QString &source);
    // The bytes of a stored logo under the rules above; none for any other path.
    static std::optional<QByteArray> read(const QString &path);
};

} // namespace korvane
