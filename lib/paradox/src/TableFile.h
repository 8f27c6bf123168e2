#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <ctime>

#include <sys/types.h>

namespace paradox
{

// A table's .db file as pxlib reads it. pxlib 0.6.8 follows the chain of data blocks while it
// opens a table, with no end where the chain loops, and prints its own check of the record
// count on standard error; so the stream it is given shows a header whose chain starts nowhere
// and counts no records, and pxlib reads the header alone. The chain is followed by the caller.
// Every read notes whether the file has become shorter than it was when it was opened.
class TableFile
{
  public:
    TableFile() = default;
    ~TableFile();
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;

    // False, with the system's reason in errorString(), when the file cannot be opened.
    bool open(const QString& path);
    QString errorString() const { return m_error; }
    qint64 size() const { return m_size; } // when it was opened
    // The file's own bytes; fewer at its end.
    QByteArray read(qint64 offset, qint64 length) const;
    qint64 readInto(char* buffer, qint64 offset, qint64 length) const;
    // The stream for PX_open_fp, with the header's first block and record count as zeros.
    std::FILE* streamForPxlib() const { return m_stream; }
    // Whether a read found the file shorter than it was, or its size or time of change is no
    // longer what it was when it was opened: another program writes it.
    bool changed() const;

  private:
    static ssize_t readStream(void* self, char* buffer, size_t size);
    static int seekStream(void* self, off64_t* offset, int whence);

    int m_fd = -1;
    qint64 m_size = 0;
    timespec m_modified{};
    qint64 m_at = 0; // the stream's position
    mutable bool m_cutShort = false;
    std::FILE* m_stream = nullptr;
    QString m_error;
};

} // namespace paradox
