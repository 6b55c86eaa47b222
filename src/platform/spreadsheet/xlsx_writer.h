#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace korvane {

// Writes a workbook of plain typed cells (text, numbers, booleans) on libxlsxwriter. The library
// can only write to a file, so the workbook is made in a private temporary folder and its bytes
// are read back (or the file is moved to the caller's path).
//
// In constant-memory mode each row is flushed as soon as a later row is begun, so memory stays
// flat however long the sheet is; cells must then be written row by row, top to bottom, and a
// cell of an earlier row is dropped. Texts are then stored inline instead of in a shared table.
// Text cells are always stored as text, never read as formulas, whatever they begin with.
//
// All failures throw AppError with a Turkish message.
struct XlsxWriterOptions
{
    bool constantMemory = false;
};

class XlsxWriter
{
public:
    explicit XlsxWriter(XlsxWriterOptions options = {});
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter &) = delete;
    XlsxWriter &operator=(const XlsxWriter &) = delete;

    // Adds a sheet after the existing ones; later writes go to it. A name is at most 31
    // characters and free of []:*?/\ (the format's rule); otherwise this throws.
    void addSheet(const QString &name);

    void writeText(int row, int column, const QString &text);
    void writeNumber(int row, int column, double value);
    // A number shown through a number format ("0%", "dd.mm.yyyy").
    void writeNumber(int row, int column, double value, const QString &numberFormat);
    void writeBoolean(int row, int column, bool value);
    // Column width in characters for columns first..last (0-based).
    void setColumnWidth(int first, int last, double width);

    // Closes the workbook and returns its bytes. The writer cannot be used afterwards.
    QByteArray finish();
    // Closes the workbook and moves it to `path` (replacing a file there). The file appears
    // under that name only once it is whole.
    void finishTo(const QString &path);

private:
    struct State;
    std::unique_ptr<State> m_state;
    QString close();
};

} // namespace korvane
