#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace korvane {

struct PrintAssetEncoderOptions
{
    // Shared so a download may outlive the encoder; null: one of the encoder's own.
    std::shared_ptr<QNetworkAccessManager> network;
    // Where the two cache files live; empty: the application-support folder.
    QString cacheFolder;
    // The only folders a logo file is read from; empty: the program's picture folders.
    QStringList pictureFolders;
    // Each stage of a download (connecting and the answer's head; the body) gets this long.
    std::chrono::milliseconds stageTimeout { 3000 };
};

// Loads the shop's logo for queued receipts and turns it into one ESC/POS raster command.
//
// The logo source comes from the synced company profile, so none of it is trusted: a download is
// counted as it arrives and cut at the cap, an image's dimensions are read from its header and
// refused when too large before anything is decoded, and a local path is read only inside the
// program's own picture folders. A downloaded logo is kept in two files of the application-support
// folder (the bytes and the address they came from) and, for this encoder's life, in memory.
class PrintAssetEncoder
{
public:
    static constexpr qint64 kMaxLogoBytes = 3 * 1024 * 1024;
    // The largest side of a logo that is decoded at all; a logo is printed at most 448 dots wide.
    static constexpr int kMaxLogoSide = 4096;

    using Options = PrintAssetEncoderOptions;

    explicit PrintAssetEncoder(Options options = {});

    // The logo bytes for `source` ("data:image/…", an http(s) address, a file path, or nothing
    // for the built-in logo); nullopt when there is none to print. Never throws.
    QCoro::Task<std::optional<QByteArray>> loadLogo(std::optional<QString> source) const;

    // GS v 0 of the image scaled to at most `maxWidthDots` (a multiple of 8, at least 8) and 96
    // rows (128 when wider than 320 dots), 1 = black; nullopt when the bytes are no image or one
    // too large to decode.
    static std::optional<QByteArray> toEscPosRaster(const QByteArray &imageBytes, int maxWidthDots);

    // The program's own logo as PNG bytes, drawn from its vector form on first use.
    static QByteArray builtInLogo();

    // The image in `bytes` with its orientation applied, or a null image when the bytes are no
    // raster image or its header names a side over kMaxLogoSide.
    static QImage decodeBounded(const QByteArray &bytes);

    static QString cacheImageName() { return QStringLiteral("cached_business_logo.png"); }
    static QString cacheUrlName() { return QStringLiteral("cached_business_logo.url"); }

private:
    struct State;
    static QCoro::Task<std::optional<QByteArray>> download(std::shared_ptr<State> state,
                                                           QString source);
    std::shared_ptr<State> m_state;
};

} // namespace korvane
