#pragma once

#include "reportengine/ReportContext.h"
#include "reportengine/RowSource.h"

#include <QIODevice>
#include <QString>

#include <cstdint>

class QPagedPaintDevice;

namespace reportengine
{

// Each writes every row of the source to the device and throws ReportError when the device
// refuses a write, so a caller never reports a half-written file as done.

// RFC 4180 in UTF-8: comma separated, CRLF line ends, fields with a comma, quote or line break quoted.
void writeCsv(RowSource& rows, const ReportContext& context, QIODevice& out);
// Every cell a text cell, so codes keep their leading zeros; only a count is a number. Rows
// beyond a worksheet's limit (headings included) go on in the next worksheet.
inline constexpr std::uint32_t XlsxSheetRows = 1048576;
void writeXlsx(RowSource& rows, const ReportContext& context, QIODevice& out, std::uint32_t sheetRows = XlsxSheetRows);
void writePdf(RowSource& rows, const ReportContext& context, QIODevice& out);
void write(ExportFormat format, RowSource& rows, const ReportContext& context, QIODevice& out);
// Throws ReportError naming the table when a write to fileName would land on a file of the table
// that the definition reads, however it is named (a symbolic link, a hard link).
void refuseOntoTable(const ReportDefinition& definition, const QString& fileName);
// To a file, in the format its extension names (else the definition's): a regular file is
// replaced only once it is complete; a device, a FIFO or standard output ("-", /dev/stdout) is
// written directly and never replaced; a symbolic link is written through. refuseOntoTable()
// comes first.
void writeFile(RowSource& rows, const ReportContext& context, const QString& fileName);

// Paginates and draws onto a printer or PDF writer, pages firstPage..lastPage (1-based, 0 for
// no limit).
void paintReport(RowSource& rows, const ReportContext& context, QPagedPaintDevice& device, int firstPage = 0,
                 int lastPage = 0);

} // namespace reportengine
