#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvane {

struct FileFilter
{
    QString name; // "Excel dosyası"
    QStringList extensions; // without the dot: "xlsx", "xls"
};

// The dialog form: "Excel dosyası (*.xlsx *.xls)", one entry per filter.
QStringList nameFilters(const QList<FileFilter> &filters);

struct ImagePickOptions
{
    // A picked picture wider than this is handed back scaled down to it; 0 keeps every size.
    int maxWidth = 0;
    // Encoding quality (0-100) of a scaled JPEG or WebP copy; -1 for the encoder's default.
    int quality = -1;
};

// Asks the user for a file to read. Nothing when the user picks nothing.
class FilePicker
{
public:
    virtual ~FilePicker() = default;

    virtual QCoro::Task<std::optional<QString>> pickFile(QString title, QList<FileFilter> filters)
            = 0;
    // A picture file; scaled to the options into the temporary folder when it is larger.
    virtual QCoro::Task<std::optional<QString>> pickImage(ImagePickOptions options) = 0;
};

} // namespace korvane
