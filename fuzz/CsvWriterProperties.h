// What must hold for any fields the CSV encoder writes: an RFC 4180 reader gets every field
// back as it was, or with the apostrophe that makes a spreadsheet take it for text. The input:
// byte 0 picks the quoting (bit 0) and the formulas (bit 1); the rest is UTF-8, with 0xFF
// ending a field and 0xFE a record. Returns an empty string, or the property that failed.
#pragma once

#include "csv/CsvEncoder.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <optional>
#include <span>

namespace fuzzing
{

// RFC 4180, strictly: nullopt for anything it does not allow.
inline std::optional<QList<QStringList>> readCsv(const QByteArray& bytes)
{
    QList<QStringList> records;
    QStringList record;
    QByteArray field;
    qsizetype i = 0;
    while (i < bytes.size()) {
        if (bytes[i] == '"') {
            ++i;
            while (true) {
                if (i >= bytes.size())
                    return std::nullopt;
                if (bytes[i] == '"') {
                    if (i + 1 < bytes.size() && bytes[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += bytes[i++];
            }
        } else {
            while (i < bytes.size() && bytes[i] != ',' && bytes[i] != '\r') {
                if (bytes[i] == '"' || bytes[i] == '\n')
                    return std::nullopt;
                field += bytes[i++];
            }
        }
        record << QString::fromUtf8(field);
        field.clear();
        if (i < bytes.size() && bytes[i] == ',') {
            ++i;
            continue;
        }
        if (i + 1 >= bytes.size() || bytes[i] != '\r' || bytes[i + 1] != '\n')
            return std::nullopt;
        i += 2;
        records << record;
        record.clear();
    }
    return records;
}

inline const char* checkCsvWriterProperties(std::span<const uint8_t> input)
{
    if (input.empty())
        return "";
    const csv::Quoting quoting = input[0] & 1 ? csv::Quoting::Always : csv::Quoting::WhenNeeded;
    const csv::Formulas formulas = input[0] & 2 ? csv::Formulas::Neutralise : csv::Formulas::Keep;
    QList<QStringList> records{{}};
    QByteArray field;
    for (const uint8_t byte : input.subspan(1)) {
        if (byte == 0xFF || byte == 0xFE) {
            records.back() << QString::fromUtf8(field);
            field.clear();
            if (byte == 0xFE)
                records << QStringList{};
        } else {
            field += char(byte);
        }
    }
    records.back() << QString::fromUtf8(field);

    QByteArray out;
    csv::Encoder encoder(quoting, formulas);
    for (const QStringList& record : records) {
        for (const QString& text : record)
            encoder.field(out, text);
        encoder.endRecord(out);
    }
    const std::optional<QList<QStringList>> back = readCsv(out);
    if (!back)
        return "the encoder wrote what RFC 4180 does not allow";
    if (back->size() != records.size())
        return "a record was lost or split";
    for (qsizetype r = 0; r < records.size(); ++r) {
        if ((*back)[r].size() != records[r].size())
            return "a field was lost or split";
        for (qsizetype f = 0; f < records[r].size(); ++f) {
            const QString& text = records[r][f];
            const bool marked = formulas == csv::Formulas::Neutralise && csv::Encoder::startsLikeAFormula(text);
            if ((*back)[r][f] != (marked ? u'\'' + text : text))
                return "a field came back changed";
        }
    }
    return "";
}

} // namespace fuzzing
