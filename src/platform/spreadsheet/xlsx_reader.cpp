#include "platform/spreadsheet/xlsx_reader.h"

#include "platform/errors/app_error.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <optional>

namespace korvane {

namespace {

QString xlsxOpenError(const QString &reason)
{
    return QStringLiteral("Excel dosyası açılamadı: ") + reason;
}

QString xlsxZipError(zip_t *archive)
{
    return QString::fromUtf8(zip_strerror(archive));
}

} // namespace

// The workbook's zip, shared by the reader and the streams it hands out.
class XlsxArchive
{
public:
    XlsxArchive(zip_t *zip, QByteArray bytes)
        : m_zip(zip)
        , m_bytes(std::move(bytes))
    {}
    ~XlsxArchive() { zip_discard(m_zip); }

    zip_t *zip() const { return m_zip; }

    // The entry's index, -1 when absent. Names are compared as written, then without case.
    zip_int64_t locate(const QString &name) const
    {
        const QByteArray utf8 = name.toUtf8();
        zip_int64_t index = zip_name_locate(m_zip, utf8.constData(), ZIP_FL_ENC_GUESS);
        if (index < 0)
            index = zip_name_locate(m_zip, utf8.constData(), ZIP_FL_ENC_GUESS | ZIP_FL_NOCASE);
        return index;
    }

private:
    zip_t *m_zip;
    QByteArray m_bytes; // the buffer a workbook in memory is read from
};

namespace {

// One zip entry read as a sequential device, so an XML part is parsed as it inflates.
class XlsxEntryDevice : public QIODevice
{
public:
    XlsxEntryDevice(std::shared_ptr<XlsxArchive> archive, zip_int64_t index)
        : m_archive(std::move(archive))
        , m_file(zip_fopen_index(m_archive->zip(), static_cast<zip_uint64_t>(index), 0))
    {
        if (!m_file)
            throw AppError(xlsxOpenError(xlsxZipError(m_archive->zip())));
        open(QIODevice::ReadOnly);
    }
    ~XlsxEntryDevice() override
    {
        close();
        zip_fclose(m_file);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const zip_int64_t read = zip_fread(m_file, data, static_cast<zip_uint64_t>(maxSize));
        if (read < 0) {
            setErrorString(QString::fromUtf8(zip_file_strerror(m_file)));
            return -1;
        }
        return read;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::shared_ptr<XlsxArchive> m_archive;
    zip_file_t *m_file;
};

std::unique_ptr<QIODevice> openXlsxPart(const std::shared_ptr<XlsxArchive> &archive,
                                        const QString &name)
{
    const zip_int64_t index = archive->locate(name);
    if (index < 0)
        return nullptr;
    return std::make_unique<XlsxEntryDevice>(archive, index);
}

void throwOnXmlError(const QXmlStreamReader &xml, const QString &part)
{
    if (xml.hasError())
        throw AppError(xlsxOpenError(QStringLiteral("%1 okunamadı (%2)").arg(part, xml.errorString())));
}

// A relationship target resolved against the folder of the part that names it; absolute
// targets ("/xl/worksheets/sheet1.xml") are taken from the archive's root.
QString resolveXlsxTarget(const QString &baseFolder, const QString &target)
{
    QString path = target.startsWith(QLatin1Char('/')) ? target
                                                         : baseFolder + QLatin1Char('/') + target;
    path = QDir::cleanPath(path);
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return path;
}

QString xlsxFolderOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash);
}

QString xlsxRelsOf(const QString &part)
{
    const QString folder = xlsxFolderOf(part);
    const QString name = part.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    return (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QStringLiteral("_rels/")
            + name + QStringLiteral(".rels");
}

struct XlsxRelationship
{
    QString id;
    QString type;
    QString target;
};

QList<XlsxRelationship> readXlsxRelationships(const std::shared_ptr<XlsxArchive> &archive,
                                              const QString &part)
{
    QList<XlsxRelationship> out;
    const auto device = openXlsxPart(archive, xlsxRelsOf(part));
    if (!device)
        return out;
    QXmlStreamReader xml(device.get());
    const QString base = xlsxFolderOf(part);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Relationship")) {
            const auto attributes = xml.attributes();
            if (attributes.value(QLatin1String("TargetMode")) == QLatin1String("External"))
                continue;
            out.append({ attributes.value(QLatin1String("Id")).toString(),
                         attributes.value(QLatin1String("Type")).toString(),
                         resolveXlsxTarget(base,
                                           attributes.value(QLatin1String("Target")).toString()) });
        }
    }
    throwOnXmlError(xml, xlsxRelsOf(part));
    return out;
}

bool xlsxTypeIs(const QString &type, const char *suffix)
{
    return type.endsWith(QLatin1Char('/') + QLatin1String(suffix));
}

// The text of an <si> or <is>: its <t> and rich-text runs' <t>, phonetic hints left out.
QString readXlsxStringItem(QXmlStreamReader &xml)
{
    QString text;
    const QString end = xml.name().toString();
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("t"))
                text += xml.readElementText();
            else if (xml.name() == QLatin1String("rPh"))
                xml.skipCurrentElement();
        } else if (xml.isEndElement() && xml.name() == end) {
            break;
        }
    }
    return text;
}

// What a number format shows, from its code: the sections' literal parts (quoted, escaped,
// bracketed colours and conditions) are passed over, then a % makes a percentage and a day,
// month, year, hour or second field a date; the zeros before the first section's decimal point
// or exponent are the digits a whole number is padded to.
XlsxNumberFormat formatOfCode(const QString &code)
{
    bool percent = false;
    bool date = false;
    bool integerPart = true;
    int zeros = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar ch = code[i];
        if (ch == QLatin1Char('"')) {
            i = code.indexOf(QLatin1Char('"'), i + 1);
            if (i < 0)
                break;
        } else if (ch == QLatin1Char('\\') || ch == QLatin1Char('_') || ch == QLatin1Char('*')) {
            ++i;
        } else if (ch == QLatin1Char('[')) {
            const qsizetype end = code.indexOf(QLatin1Char(']'), i);
            // [h], [mm] and [ss] are elapsed times.
            const QString inner = code.mid(i + 1, end < 0 ? -1 : end - i - 1).toLower();
            if (!inner.isEmpty() && inner.count(inner[0]) == inner.size()
                && QStringLiteral("hms").contains(inner[0]))
                date = true;
            if (end < 0)
                break;
            i = end;
        } else if (ch == QLatin1Char('%')) {
            percent = true;
        } else if (ch == QLatin1Char('0')) {
            zeros += integerPart ? 1 : 0;
        } else if (ch == QLatin1Char('.') || ch == QLatin1Char(';') || ch == QLatin1Char('E')
                   || ch == QLatin1Char('e')) {
            integerPart = false;
        } else if (QStringLiteral("dDmMyYhHsS").contains(ch)) {
            date = true;
        }
    }
    const XlsxCell::Format format = percent ? XlsxCell::Format::percent
                                            : date ? XlsxCell::Format::date : XlsxCell::Format::plain;
    return { format, format == XlsxCell::Format::plain && zeros > 1 ? zeros : 0 };
}

// The formats the file format defines without writing them out; none pads beyond one digit.
XlsxNumberFormat builtInFormat(int id)
{
    if (id == 9 || id == 10)
        return { XlsxCell::Format::percent, 0 };
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47)
        || (id >= 50 && id <= 58))
        return { XlsxCell::Format::date, 0 };
    return {};
}

// The number format of each cell style (<cellXfs>), in order, as cells refer to them by index.
QList<XlsxNumberFormat> readXlsxCellFormats(QIODevice *device, const QString &part)
{
    QHash<int, XlsxNumberFormat> custom;
    QList<XlsxNumberFormat> formats;
    QXmlStreamReader xml(device);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto attributes = xml.attributes();
            if (xml.name() == QLatin1String("numFmt")) {
                custom.insert(attributes.value(QLatin1String("numFmtId")).toInt(),
                              formatOfCode(attributes.value(QLatin1String("formatCode")).toString()));
            } else if (xml.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                const int id = attributes.value(QLatin1String("numFmtId")).toInt();
                formats.append(custom.contains(id) ? custom.value(id) : builtInFormat(id));
                xml.skipCurrentElement();
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    throwOnXmlError(xml, part);
    return formats;
}

} // namespace

int xlsxColumnOf(QStringView reference)
{
    int column = 0;
    int letters = 0;
    for (const QChar ch : reference) {
        const char c = ch.toLatin1();
        if (c >= 'A' && c <= 'Z')
            column = column * 26 + (c - 'A' + 1);
        else if (c >= 'a' && c <= 'z')
            column = column * 26 + (c - 'a' + 1);
        else if (c == '$')
            continue;
        else
            break;
        if (++letters > 3)
            return -1;
    }
    return letters == 0 ? -1 : column - 1;
}

int xlsxRowOf(QStringView reference)
{
    qsizetype i = 0;
    while (i < reference.size() && !reference[i].isDigit())
        ++i;
    bool ok = false;
    const int row = reference.mid(i).toInt(&ok);
    return ok && row > 0 ? row - 1 : -1;
}

// --- sheet stream ---------------------------------------------------------------------------

struct XlsxSheetStream::State
{
    std::unique_ptr<QIODevice> device;
    std::shared_ptr<const QStringList> shared;
    std::shared_ptr<const QList<XlsxNumberFormat>> formats;
    QXmlStreamReader xml;
    QString part;
    int declaredWidth = 0;
    int declaredRows = 0;
    int widest = 0;
    int nextRow = 0; // the row the next call returns
    std::optional<std::pair<int, XlsxRow>> pending; // a row read ahead of a gap
    bool inData = false;
    bool done = false;

    int width() const { return std::max(declaredWidth, widest); }

    XlsxCell readCell(const QXmlStreamAttributes &attributes)
    {
        XlsxCell cell;
        const QString type = attributes.value(QLatin1String("t")).toString();
        cell.type = type.isEmpty() ? QStringLiteral("n") : type;
        QString value;
        bool hasValue = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                if (xml.name() == QLatin1String("v")) {
                    value = xml.readElementText();
                    hasValue = true;
                } else if (xml.name() == QLatin1String("is")) {
                    value = readXlsxStringItem(xml);
                    hasValue = true;
                } else if (xml.name() == QLatin1String("f")) {
                    cell.formula = true;
                    xml.skipCurrentElement();
                } else {
                    xml.skipCurrentElement();
                }
            } else if (xml.isEndElement() && xml.name() == QLatin1String("c")) {
                break;
            }
        }
        if (!hasValue)
            return cell; // a styled blank
        if (cell.type == QLatin1String("s")) {
            bool ok = false;
            const int index = value.trimmed().toInt(&ok);
            if (!ok || index < 0 || index >= shared->size())
                throw AppError(xlsxOpenError(
                        QStringLiteral("%1: paylaşılan metin %2 yok").arg(part, value)));
            cell.kind = XlsxCell::Kind::text;
            cell.text = shared->at(index);
        } else if (cell.type == QLatin1String("n")) {
            bool ok = false;
            cell.text = value.trimmed();
            cell.number = cell.text.toDouble(&ok);
            cell.kind = ok ? XlsxCell::Kind::number : XlsxCell::Kind::text;
            bool styled = false;
            const int style = attributes.value(QLatin1String("s")).toInt(&styled);
            if (ok && styled && style >= 0 && style < formats->size()) {
                cell.format = formats->at(style).format;
                cell.minimumDigits = formats->at(style).minimumDigits;
            }
        } else if (cell.type == QLatin1String("b")) {
            cell.kind = XlsxCell::Kind::boolean;
            cell.number = value.trimmed() == QLatin1String("1") ? 1.0 : 0.0;
            cell.text = cell.number != 0.0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        } else if (cell.type == QLatin1String("e")) {
            cell.kind = XlsxCell::Kind::error;
            cell.text = value;
        } else {
            // "str", "inlineStr", "d" (an ISO date as text) and anything unknown.
            cell.kind = XlsxCell::Kind::text;
            cell.text = value;
        }
        return cell;
    }

    // The next <row> of the file with its 0-based index, or nothing at the end of the data.
    std::optional<std::pair<int, XlsxRow>> readRow()
    {
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement() && xml.name() == QLatin1String("sheetData"))
                return std::nullopt;
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("dimension")) {
                const QString ref = xml.attributes().value(QLatin1String("ref")).toString();
                const QString last = ref.section(QLatin1Char(':'), -1);
                declaredWidth = std::max(0, xlsxColumnOf(last) + 1);
                declaredRows = std::max(0, xlsxRowOf(last) + 1);
                continue;
            }
            if (xml.name() == QLatin1String("sheetData")) {
                inData = true;
                continue;
            }
            if (!inData || xml.name() != QLatin1String("row"))
                continue;
            const int rowAttribute = xlsxRowOf(xml.attributes().value(QLatin1String("r")));
            XlsxRow row;
            int column = -1;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isEndElement() && xml.name() == QLatin1String("row"))
                    break;
                if (!xml.isStartElement())
                    continue;
                if (xml.name() != QLatin1String("c")) {
                    xml.skipCurrentElement();
                    continue;
                }
                const auto attributes = xml.attributes();
                const int referenced = xlsxColumnOf(attributes.value(QLatin1String("r")));
                column = referenced >= 0 ? referenced : column + 1;
                XlsxCell cell = readCell(attributes);
                if (row.size() <= column)
                    row.resize(column + 1);
                row[column] = std::move(cell);
            }
            throwOnXmlError(xml, part);
            // Trailing styled blanks do not widen the sheet.
            int used = static_cast<int>(row.size());
            while (used > 0 && row[used - 1].isEmpty())
                --used;
            widest = std::max(widest, used);
            return std::make_pair(rowAttribute >= 0 ? rowAttribute : nextRow, std::move(row));
        }
        throwOnXmlError(xml, part);
        return std::nullopt;
    }
};

XlsxSheetStream::XlsxSheetStream(std::unique_ptr<State> state)
    : m_state(std::move(state))
{ }

XlsxSheetStream::~XlsxSheetStream() = default;

int XlsxSheetStream::width() const { return m_state->width(); }

int XlsxSheetStream::declaredRows() const { return m_state->declaredRows; }

bool XlsxSheetStream::next(XlsxRow &row)
{
    State &s = *m_state;
    if (!s.pending && !s.done) {
        s.pending = s.readRow();
        if (!s.pending)
            s.done = true;
    }
    if (!s.pending)
        return false;
    if (s.pending->first > s.nextRow) {
        row = XlsxRow(s.width());
    } else {
        row = std::move(s.pending->second);
        s.pending.reset();
    }
    ++s.nextRow;
    if (row.size() < s.width())
        row.resize(s.width());
    else
        while (row.size() > s.width() && row.last().isEmpty())
            row.removeLast();
    return true;
}

// --- reader ---------------------------------------------------------------------------------

XlsxReader::XlsxReader(std::shared_ptr<XlsxArchive> archive)
    : m_archive(std::move(archive))
{ }

XlsxReader::~XlsxReader() = default;

std::unique_ptr<XlsxReader> XlsxReader::openFile(const QString &path)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!zip) {
        zip_error_t zipError;
        zip_error_init_with_code(&zipError, error);
        const QString reason = QString::fromUtf8(zip_error_strerror(&zipError));
        zip_error_fini(&zipError);
        throw AppError(xlsxOpenError(reason));
    }
    std::unique_ptr<XlsxReader> reader(new XlsxReader(std::make_shared<XlsxArchive>(zip, QByteArray())));
    reader->load();
    return reader;
}

std::unique_ptr<XlsxReader> XlsxReader::openBytes(QByteArray bytes)
{
    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t *source = zip_source_buffer_create(bytes.constData(),
                                                    static_cast<zip_uint64_t>(bytes.size()), 0,
                                                    &zipError);
    zip_t *zip = source ? zip_open_from_source(source, ZIP_RDONLY, &zipError) : nullptr;
    if (!zip) {
        if (source)
            zip_source_free(source);
        const QString reason = QString::fromUtf8(zip_error_strerror(&zipError));
        zip_error_fini(&zipError);
        throw AppError(xlsxOpenError(reason));
    }
    zip_error_fini(&zipError);
    std::unique_ptr<XlsxReader> reader(
            new XlsxReader(std::make_shared<XlsxArchive>(zip, std::move(bytes))));
    reader->load();
    return reader;
}

void XlsxReader::load()
{
    QString workbook;
    for (const XlsxRelationship &rel : readXlsxRelationships(m_archive, QString()))
        if (xlsxTypeIs(rel.type, "officeDocument"))
            workbook = rel.target;
    if (workbook.isEmpty())
        workbook = QStringLiteral("xl/workbook.xml");
    const auto device = openXlsxPart(m_archive, workbook);
    if (!device)
        throw AppError(xlsxOpenError(QStringLiteral("çalışma kitabı bölümü yok")));

    QList<XlsxRelationship> relationships = readXlsxRelationships(m_archive, workbook);
    const auto target = [&](const QString &id) {
        for (const XlsxRelationship &rel : relationships)
            if (rel.id == id)
                return rel.target;
        return QString();
    };
    for (const XlsxRelationship &rel : relationships)
        if (xlsxTypeIs(rel.type, "sharedStrings"))
            m_sharedStringsPart = rel.target;
    if (m_sharedStringsPart.isEmpty())
        m_sharedStringsPart = resolveXlsxTarget(xlsxFolderOf(workbook), QStringLiteral("sharedStrings.xml"));
    for (const XlsxRelationship &rel : relationships)
        if (xlsxTypeIs(rel.type, "styles"))
            m_stylesPart = rel.target;

    QXmlStreamReader xml(device.get());
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("sheet"))
            continue;
        const auto attributes = xml.attributes();
        QString id;
        for (const QXmlStreamAttribute &attribute : attributes)
            if (attribute.name() == QLatin1String("id"))
                id = attribute.value().toString();
        QString part = target(id);
        if (part.isEmpty())
            throw AppError(xlsxOpenError(QStringLiteral("sayfa \"%1\" bulunamadı")
                                                 .arg(attributes.value(QLatin1String("name")))));
        m_names.append(attributes.value(QLatin1String("name")).toString());
        m_parts.append(part);
    }
    throwOnXmlError(xml, workbook);
    if (m_names.isEmpty())
        throw AppError(QStringLiteral("Excel dosyasında sayfa bulunamadı."));
}

QStringList XlsxReader::sheetNames() const { return m_names; }

std::unique_ptr<XlsxSheetStream> XlsxReader::sheet(int index) const
{
    if (index < 0 || index >= m_parts.size())
        throw ArgumentError(QStringLiteral("Excel sayfası %1 yok.").arg(index + 1));
    if (!m_shared) {
        auto shared = std::make_shared<QStringList>();
        if (const auto device = openXlsxPart(m_archive, m_sharedStringsPart)) {
            QXmlStreamReader xml(device.get());
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == QLatin1String("si"))
                    shared->append(readXlsxStringItem(xml));
            }
            throwOnXmlError(xml, m_sharedStringsPart);
        }
        m_shared = std::move(shared);
    }
    if (!m_formats) {
        auto formats = std::make_shared<QList<XlsxNumberFormat>>();
        if (!m_stylesPart.isEmpty())
            if (const auto device = openXlsxPart(m_archive, m_stylesPart))
                *formats = readXlsxCellFormats(device.get(), m_stylesPart);
        m_formats = std::move(formats);
    }
    auto state = std::make_unique<XlsxSheetStream::State>();
    state->part = m_parts[index];
    state->device = openXlsxPart(m_archive, state->part);
    if (!state->device)
        throw AppError(xlsxOpenError(QStringLiteral("%1 yok").arg(state->part)));
    state->shared = m_shared;
    state->formats = m_formats;
    state->xml.setDevice(state->device.get());
    return std::unique_ptr<XlsxSheetStream>(new XlsxSheetStream(std::move(state)));
}

QList<XlsxRow> XlsxReader::readAll(int index) const
{
    const auto stream = sheet(index);
    QList<XlsxRow> rows;
    XlsxRow row;
    while (stream->next(row))
        rows.append(std::move(row));
    // Rows read before a wider one are padded to the final width.
    for (XlsxRow &r : rows)
        if (r.size() < stream->width())
            r.resize(stream->width());
    return rows;
}

} // namespace korvane
