/*
 * Gives a pxlib document a memo blob whose reads go through C stdio on a file that this object
 * owns. The document must outlive it, since the destructor still writes to it.
 */
#include "MemoFile.h"

#include <QFile>

namespace paradox
{

bool MemoFile::attach(pxdoc_t* doc, const QString& path)
{
    m_file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!m_file)
        return false;
    m_doc = doc;
    m_blob = PX_new_blob(doc);
    if (!m_blob)
        return false;
    m_stream.type = pxfIOFile;
    m_stream.mode = pxfFileRead;
    // The file is closed by the destructor here.
    m_stream.close = px_false;
    m_stream.s.fp = m_file;
    m_blob->mb_stream = &m_stream;
    m_blob->read = &MemoFile::read;
    m_blob->seek = &MemoFile::seek;
    m_blob->tell = &MemoFile::tell;
    return true;
}

MemoFile::~MemoFile()
{
    if (m_blob) {
        // The stream is a member of this object, so it is taken off the blob before pxlib deletes
        // that.
        m_blob->mb_stream = nullptr;
        PX_delete_blob(m_blob);
        // The document must not keep a pointer to the deleted blob.
        m_doc->px_blob = nullptr;
    }
    if (m_file)
        std::fclose(m_file);
}

// A memo file cut short reads as a failure, not as whatever the buffer held before.
size_t MemoFile::read(pxblob_t*, pxstream_t* stream, size_t size, void* buffer)
{
    return std::fread(buffer, 1, size, stream->s.fp) == size ? size : static_cast<size_t>(-1);
}

int MemoFile::seek(pxblob_t*, pxstream_t* stream, long offset, int whence)
{
    return std::fseek(stream->s.fp, offset, whence);
}

long MemoFile::tell(pxblob_t*, pxstream_t* stream)
{
    return std::ftell(stream->s.fp);
}

} // namespace paradox
