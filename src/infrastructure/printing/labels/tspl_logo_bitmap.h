#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace korvane {

// The shop's logo as one TSPL BITMAP command, centred at the top of a text-command label in place
// of the shop's name. Ink means different from the background (the corners), not dark, so a
// light logo on a dark field prints its shapes.
class TsplLogoBitmap
{
public:
    struct Placed
    {
        QByteArray command; // BITMAP line, data and CR LF
        int height = 0;
    };

    // Nothing for no bytes, bytes that are no image, or a page too narrow for the bitmap: the
    // label then prints the shop's name, so none of these is an error.
    static std::optional<Placed>
    generate(const QByteArray &logoBytes, int pageWidth, int y, int maxHeight);
    // The image without its uniform border (judged against the top-left pixel); the image
    // unchanged when it holds no drawing.
    static QImage cropWhitespace(const QImage &image);
};

} // namespace korvane
