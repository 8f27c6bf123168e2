#include "Fail.h"
#include "reportengine/Exporters.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <unzip.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <memory>
#include <vector>

namespace reportengine
{
namespace
{

static_assert(XlsxSheetRows == LXW_ROW_MAX);

// A cell's text as the workbook must hold it. A character that XML cannot carry (a control
// character but tab and line feed, a carriage return, which XML would turn into a line feed,
// U+FFFE and U+FFFF) is written _xHHHH_, as spreadsheets decode it, and so is the zero that
// the library's C strings cannot carry; a text that would read as such an escape where none
// was written has its underscore written _x005F_. The library is then left nothing to escape
// itself, which could make an escape of what stood before it.
QString spreadsheetText(const QString& text)
{
    const auto unwritable = [](char16_t c) {
        return (c < 0x20 && c != u'\t' && c != u'\n') || c == 0xFFFE || c == 0xFFFF;
    };
    const auto escape = [](char16_t c) {
        return "_x" + QString::number(c, 16).toUpper().rightJustified(4, QLatin1Char('0')) + '_';
    };
    if (!text.contains(QLatin1String("_x")) &&
        std::none_of(text.begin(), text.end(), [&](QChar c) { return unwritable(c.unicode()); }))
        return text;
    QString written;
    std::vector<bool> ours; // the characters of the escapes written here
    for (QChar c : text) {
        const bool escaped = unwritable(c.unicode());
        written += escaped ? escape(c.unicode()) : QString(c);
        ours.resize(static_cast<std::size_t>(written.size()), escaped);
    }
    const auto readsAsAnEscape = [&](qsizetype i) {
        if (i + 6 >= written.size() || written[i] != u'_' || written[i + 1] != u'x' || written[i + 6] != u'_')
            return false;
        for (qsizetype h = i + 2; h < i + 6; ++h)
            if (written[h].unicode() > 0x7F || !std::isxdigit(written[h].unicode()))
                return false;
        return true;
    };
    QString result;
    for (qsizetype i = 0; i < written.size(); ++i) {
        if (!ours[static_cast<std::size_t>(i)] && readsAsAnEscape(i))
            result += escape(u'_');
        else
            result += written[i];
    }
    return result;
}

// A number cell's value. The reports write plain decimals, which the standard parser reads as
// QString::toDouble does but several times faster; anything else is left to Qt.
double cellNumber(const QString& text)
{
    std::array<char, 32> ascii;
    if (text.size() > qsizetype(ascii.size()))
        return text.toDouble();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c > 0x7F)
            return text.toDouble();
        ascii[size_t(i)] = char(c);
    }
    const char* end = ascii.data() + text.size();
    double value = 0;
    const auto [stop, error] = std::from_chars(ascii.data(), end, value, std::chars_format::fixed);
    return error == std::errc() && stop == end ? value : text.toDouble();
}

struct WorkbookCloser {
    void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};

class Sheets
{
  public:
    Sheets(lxw_workbook* workbook, const ReportContext& context, lxw_row_t sheetRows)
        : m_workbook(workbook), m_context(context), m_sheetRows(sheetRows)
    {
        m_text = workbook_add_format(workbook);
        format_set_num_format(m_text, "@");
        m_heading = workbook_add_format(workbook);
        format_set_num_format(m_heading, "@");
        format_set_bold(m_heading);
        // Whole numbers; a format of its own, for the library looks a format like the default up
        // again at every cell.
        m_number = workbook_add_format(workbook);
        format_set_num_format(m_number, "0");
        // Quantities may have decimals; money has two.
        m_quantity = workbook_add_format(workbook);
        format_set_num_format(m_quantity, "General");
        m_money = workbook_add_format(workbook);
        format_set_num_format(m_money, "0.00");
        for (const Column& column : context.definition.columns)
            m_formats.append(!isNumberColumn(column)                ? nullptr
                             : column.aggregate == Aggregate::Count ? m_number
                             : column.value == StockValue::Value    ? m_money
                                                                    : m_quantity);
    }

    void add(const QStringList& cells)
    {
        if (!m_sheet || m_row >= m_sheetRows)
            newSheet();
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (lxw_format* format = m_formats.value(i)) {
                // A number a row does not have stays a blank cell.
                if (!cells[i].isEmpty())
                    number(lxw_col_t(i), cellNumber(cells[i]), format);
            } else if (!cells[i].isEmpty()) {
                // An empty text is a blank cell, which the column's format makes text when typed in.
                cell(lxw_col_t(i), cells[i], m_text);
            }
        }
        ++m_row;
    }

  private:
    void newSheet()
    {
        m_sheet = workbook_add_worksheet(m_workbook, nullptr);
        if (!m_sheet)
            fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
        m_row = 0;
        const auto& columns = m_context.definition.columns;
        for (qsizetype i = 0; i < columns.size(); ++i)
            worksheet_set_column(m_sheet, lxw_col_t(i), lxw_col_t(i), std::max(8.0, columns[i].widthMm / 1.9),
                                 m_formats[i] ? m_formats[i] : m_text);
        if (m_context.definition.exportHeadings) {
            for (qsizetype i = 0; i < columns.size(); ++i)
                cell(lxw_col_t(i), columns[i].heading, m_heading);
            ++m_row;
        }
    }

    // Encoded into one buffer that every cell reuses.
    void cell(lxw_col_t column, const QString& text, lxw_format* format)
    {
        const QString shown = spreadsheetText(text);
        m_utf8.resize(size_t(m_encoder.requiredSpace(shown.size())) + 1);
        *m_encoder.appendToBuffer(m_utf8.data(), shown) = '\0';
        const lxw_error error = worksheet_write_string(m_sheet, m_row, column, m_utf8.data(), format);
        if (error != LXW_NO_ERROR)
            fail(error);
    }

    // A count or a quantity is a number, so a spreadsheet sums and sorts it.
    void number(lxw_col_t column, double value, lxw_format* format)
    {
        const lxw_error error = worksheet_write_number(m_sheet, m_row, column, value, format);
        if (error != LXW_NO_ERROR)
            fail(error);
    }

    [[noreturn]] void fail(lxw_error error) const
    {
        reportengine::fail(QStringLiteral("The report \"%1\" could not be written as XLSX at row %2: %3.")
                               .arg(m_context.definition.name)
                               .arg(m_row + 1)
                               .arg(QString::fromUtf8(lxw_strerror(error))));
    }

    lxw_workbook* m_workbook;
    const ReportContext& m_context;
    lxw_row_t m_sheetRows;
    lxw_format* m_text = nullptr;
    lxw_format* m_heading = nullptr;
    lxw_format* m_number = nullptr;
    lxw_format* m_quantity = nullptr;
    lxw_format* m_money = nullptr;
    QList<lxw_format*> m_formats; // by column: its number format, null for text
    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    std::vector<char> m_utf8;
    lxw_worksheet* m_sheet = nullptr;
    lxw_row_t m_row = 0;
};

// The root element's name from the start of an XML document: what follows its first '<' that
// opens no declaration or comment.
QByteArray rootName(const QByteArray& head)
{
    for (qsizetype open = head.indexOf('<'); open >= 0; open = head.indexOf('<', open + 1)) {
        const char next = open + 1 < head.size() ? head[open + 1] : '\0';
        if (next == '?' || next == '!')
            continue;
        qsizetype end = open + 1;
        while (end < head.size() && head[end] != '>' && head[end] != '/' && !std::isspace(uchar(head[end])))
            ++end;
        return head.mid(open + 1, end - open - 1);
    }
    return {};
}

// libxlsxwriter does not check its writes to the temporary files it builds a workbook's parts in,
// so a full disk there yields a workbook cut short that it calls complete. Every part is XML and
// must end with its root element's closing tag.
bool partsComplete(const QByteArray& path)
{
    unzFile zip = unzOpen64(path.constData());
    if (!zip)
        return false;
    bool complete = true;
    for (int at = unzGoToFirstFile(zip); complete && at == UNZ_OK; at = unzGoToNextFile(zip)) {
        if (unzOpenCurrentFile(zip) != UNZ_OK) {
            complete = false;
            break;
        }
        QByteArray head;
        QByteArray tail;
        std::array<char, 1 << 16> chunk;
        int got = 0;
        while ((got = unzReadCurrentFile(zip, chunk.data(), unsigned(chunk.size()))) > 0) {
            if (head.size() < 512)
                head.append(chunk.data(), std::min<qsizetype>(got, 512 - head.size()));
            tail = (tail + QByteArray::fromRawData(chunk.data(), got)).right(64);
        }
        const QByteArray root = rootName(head);
        complete = unzCloseCurrentFile(zip) == UNZ_OK && got == 0 && !root.isEmpty() &&
                   tail.trimmed().endsWith("</" + root + '>');
    }
    unzClose(zip);
    return complete;
}

void copy(const QString& path, QIODevice& out, const QString& report)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("The report \"%1\" could not be written as XLSX: %2.").arg(report, file.errorString()));
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(1 << 16);
        if (out.write(chunk) != chunk.size())
            fail(QStringLiteral("The report \"%1\" could not be written: %2.").arg(report, out.errorString()));
    }
}

} // namespace

void writeXlsx(RowSource& rows, const ReportContext& context, QIODevice& out, std::uint32_t sheetRows)
{
    // The library writes to a named file only, so the workbook is built in a private folder.
    QTemporaryDir folder;
    if (!folder.isValid())
        fail(QStringLiteral("The report \"%1\" could not be written as XLSX: no temporary folder: %2.")
                 .arg(context.definition.name, folder.errorString()));
    const QByteArray path = folder.filePath(QStringLiteral("report.xlsx")).toUtf8();
    QByteArray tmp = folder.path().toUtf8();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmp.data();
    options.use_zip64 = LXW_TRUE;
    {
        std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new_opt(path.constData(), &options));
        if (!workbook)
            fail(QStringLiteral("The report \"%1\" could not be written as XLSX: the workbook could not be "
                                "created.")
                     .arg(context.definition.name));
        Sheets sheets(workbook.get(), context, std::clamp<lxw_row_t>(sheetRows, 2, LXW_ROW_MAX));
        Row row;
        bool any = false;
        while (rows.next(row)) {
            sheets.add(row.cells);
            any = true;
        }
        if (!any)
            sheets.add({});
        const lxw_error error = workbook_close(workbook.release());
        if (error != LXW_NO_ERROR)
            fail(QStringLiteral("The report \"%1\" could not be written as XLSX: %2.")
                     .arg(context.definition.name, QString::fromUtf8(lxw_strerror(error))));
    }
    if (!partsComplete(path))
        fail(QStringLiteral("The report \"%1\" could not be written as XLSX: the workbook came out incomplete; "
                            "the temporary folder %2 may be full.")
                 .arg(context.definition.name, QDir::tempPath()));
    copy(QString::fromUtf8(path), out, context.definition.name);
}

} // namespace reportengine
