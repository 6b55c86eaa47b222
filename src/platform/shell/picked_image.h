#pragma once

#include "platform/shell/file_picker.h"

#include <QString>

namespace korvane {

// The file to use for a picked picture: the picture itself when it already fits the options (or
// is not a picture Qt can read), otherwise a scaled copy in `outputFolder` with the same kind
// and extension. A copy that cannot be written falls back to the original.
QString preparePickedImage(const QString &path,
                           const ImagePickOptions &options,
                           const QString &outputFolder);

} // namespace korvane
