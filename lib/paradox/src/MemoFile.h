#pragma once

#include "Pxlib.h"

#include <QString>

#include <cstdio>

namespace paradox
{

// A table's memo file (.mb), attached to pxlib's document by hand: Debian's pxlib 0.6.8 writes
// twelve bytes into a nine-byte buffer on the stack while it lists a memo file's blocks
// (PX_open_blob_fp, under PX_set_blob_file), which aborts the program at once. Reading a memo
// needs no list of blocks, only the file; pxlib's own code still reads it.
class MemoFile
{
  public:
    // Returns false, attaching nothing, when the file cannot be opened.
    bool attach(pxdoc_t* doc, const QString& path);
    ~MemoFile();

  private:
    static size_t read(pxblob_t*, pxstream_t* stream, size_t size, void* buffer);
    static int seek(pxblob_t*, pxstream_t* stream, long offset, int whence);
    static long tell(pxblob_t*, pxstream_t* stream);

    pxdoc_t* m_doc = nullptr;
    pxblob_t* m_blob = nullptr;
    pxstream_t m_stream = {};
    std::FILE* m_file = nullptr;
};

} // namespace paradox
