/*
 * Builds a workbook in a private temporary folder, then hands it over as bytes or as a file at a
 * chosen path. State holds the folder, the open workbook, the sheet that writes go to and the
 * number formats made so far. The order of calls is addSheet, then the cell writes, then one
 * finish or finishTo; both go through close(), which gives up the workbook. Library error codes
 * become exceptions, so a refused cell stops the export at the call that wrote it.
 */
#include "platform/spreadsheet/xlsx_writer.h"

#include "platform/errors/app_error.h"
#include "platform/paths/app_paths.h"

#include <QDir>
#include <QHash>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <filesystem>
#include <utility>

namespace korvane {

namespace {

// Both values are filled in by one arg() call, which replaces in a single pass: a sheet name that
// holds "%2" stays as typed instead of swallowing the library's text.
[[noreturn]] void throwXlsxWriterError(const QString &step, lxw_error error)
{
    throw AppError(QStringLiteral("%1: %2").arg(step, QString::fromUtf8(lxw_strerror(error))));
}

} // namespace

struct XlsxWriter::State
{
    // Declared first and so destroyed last; the folder and whatever is left in it go with the
    // writer.
    QTemporaryDir scratch { QDir(AppPaths::temporary()).filePath(QStringLiteral("korvane_xlsx_XXXXXX")) };
    QByteArray path;
    QByteArray tmpdir;
    lxw_workbook *book = nullptr;
    lxw_worksheet *sheet = nullptr;
    QHash<QString, lxw_format *> numberFormats; // owned by the workbook
};

XlsxWriter::XlsxWriter(XlsxWriterOptions options)
    : m_state(std::make_unique<State>())
{
    if (!m_state->scratch.isValid())
        throw AppError(QStringLiteral("Geçici klasör oluşturulamadı: ")
                       + m_state->scratch.errorString());
    m_state->path = QFile::encodeName(m_state->scratch.filePath(QStringLiteral("book.xlsx")));
    // The library's own scratch files go to the same private folder.
    m_state->tmpdir = QFile::encodeName(m_state->scratch.path());
    lxw_workbook_options lxwOptions {};
    lxwOptions.constant_memory = options.constantMemory ? LXW_TRUE : LXW_FALSE;
    // The bytes live in State, so this pointer stays good for as long as the workbook does; a
    // local byte array would end with the constructor.
    lxwOptions.tmpdir = const_cast<char *>(m_state->tmpdir.constData());
    m_state->book = workbook_new_opt(m_state->path.constData(), &lxwOptions);
    if (!m_state->book)
        throw AppError(QStringLiteral("Çalışma kitabı oluşturulamadı."));
}

XlsxWriter::~XlsxWriter()
{
    // Still set when the writer is dropped before close() has taken the workbook. Closing frees
    // it, and must come before State takes the folder away.
    if (m_state && m_state->book)
        workbook_close(m_state->book);
}

void XlsxWriter::addSheet(const QString &name)
{
    if (!m_state->book)
        throw StateError(QStringLiteral("Çalışma kitabı kapatıldı."));
    const QByteArray utf8 = name.toUtf8();
    if (const lxw_error valid = workbook_validate_sheet_name(m_state->book, utf8.constData());
        valid != LXW_NO_ERROR)
        throwXlsxWriterError(QStringLiteral("Geçersiz sayfa adı \"%1\"").arg(name), valid);
    m_state->sheet = workbook_add_worksheet(m_state->book, utf8.constData());
    if (!m_state->sheet)
        throw AppError(QStringLiteral("Çalışma sayfası oluşturulamadı."));
}

namespace {

void checkXlsxCell(lxw_worksheet *sheet, int row, int column)
{
    if (!sheet)
        throw StateError(QStringLiteral("Önce bir çalışma sayfası eklenmeli."));
    // Checked before the callers narrow the numbers: lxw_col_t has 16 bits, so column 65536 would
    // turn into 0 and -1 into 65535. Rows run from 0 to 1048575, columns from 0 to 16383.
    if (row < 0 || column < 0 || row >= LXW_ROW_MAX || column >= LXW_COL_MAX)
        throw ArgumentError(QStringLiteral("Hücre konumu sayfanın dışında."));
}

void checkXlsxWritten(lxw_error written)
{
    // In constant-memory mode a cell of a row already flushed is refused; that is a misuse
    // by the caller, not a failure of the disk, but it must not pass silently.
    if (written != LXW_NO_ERROR)
        throwXlsxWriterError(QStringLiteral("Hücre yazılamadı"), written);
}

} // namespace

void XlsxWriter::writeText(int row, int column, const QString &text)
{
    checkXlsxCell(m_state->sheet, row, column);
    checkXlsxWritten(worksheet_write_string(m_state->sheet, static_cast<lxw_row_t>(row),
                                            static_cast<lxw_col_t>(column),
                                            text.toUtf8().constData(), nullptr));
}

void XlsxWriter::writeNumber(int row, int column, double value)
{
    checkXlsxCell(m_state->sheet, row, column);
    checkXlsxWritten(worksheet_write_number(m_state->sheet, static_cast<lxw_row_t>(row),
                                            static_cast<lxw_col_t>(column), value, nullptr));
}

void XlsxWriter::writeNumber(int row, int column, double value, const QString &numberFormat)
{
    checkXlsxCell(m_state->sheet, row, column);
    // The reference points into the hash: an unseen format inserts a null entry, which is then
    // filled in place. A thousand cells in "0%" thus share one lxw_format, and an entry left null
    // by a failed creation is tried again next time.
    lxw_format *&format = m_state->numberFormats[numberFormat];
    if (!format) {
        format = workbook_add_format(m_state->book);
        if (!format)
            throw AppError(QStringLiteral("Sayı biçimi oluşturulamadı."));
        format_set_num_format(format, numberFormat.toUtf8().constData());
    }
    checkXlsxWritten(worksheet_write_number(m_state->sheet, static_cast<lxw_row_t>(row),
                                            static_cast<lxw_col_t>(column), value, format));
}

void XlsxWriter::writeBoolean(int row, int column, bool value)
{
    checkXlsxCell(m_state->sheet, row, column);
    checkXlsxWritten(worksheet_write_boolean(m_state->sheet, static_cast<lxw_row_t>(row),
                                             static_cast<lxw_col_t>(column), value ? 1 : 0,
                                             nullptr));
}

void XlsxWriter::setColumnWidth(int first, int last, double width)
{
    checkXlsxCell(m_state->sheet, 0, last);
    checkXlsxWritten(worksheet_set_column(m_state->sheet, static_cast<lxw_col_t>(first),
                                          static_cast<lxw_col_t>(last), width, nullptr));
}

QString XlsxWriter::close()
{
    if (!m_state->book)
        throw StateError(QStringLiteral("Çalışma kitabı kapatıldı."));
    // A workbook needs at least one sheet, so an export that added none still gives a file that
    // opens.
    if (!m_state->sheet)
        addSheet(QStringLiteral("Sheet1"));
    // Let go of before the call, because workbook_close frees the workbook even when it fails; the
    // destructor then finds null and does not close it twice.
    lxw_workbook *book = std::exchange(m_state->book, nullptr);
    if (const lxw_error closed = workbook_close(book); closed != LXW_NO_ERROR)
        throwXlsxWriterError(QStringLiteral("Çalışma kitabı yazılamadı"), closed);
    return QFile::decodeName(m_state->path);
}

QByteArray XlsxWriter::finish()
{
    QFile file(close());
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Çalışma kitabı okunamadı: ") + file.errorString());
    return file.readAll();
}

void XlsxWriter::finishTo(const QString &path)
{
    const std::filesystem::path written(close().toStdString());
    const std::filesystem::path target(path.toStdString());
    // A rename replaces the target whole or not at all; across file systems the copy is made
    // beside the target first and renamed over it.
    std::error_code error;
    std::filesystem::rename(written, target, error);
    if (!error)
        return;
    // "report.xlsx" is copied to "report.xlsx.part" in the same folder, so the last rename stays
    // within one file system. A part file left from before is overwritten.
    std::filesystem::path part = target;
    part += ".part";
    std::filesystem::copy_file(written, part, std::filesystem::copy_options::overwrite_existing,
                               error);
    if (!error)
        std::filesystem::rename(part, target, error);
    if (error) {
        std::filesystem::remove(part, error);
        throw AppError(QStringLiteral("Dosya yazılamadı: ") + path);
    }
}

} // namespace korvane
