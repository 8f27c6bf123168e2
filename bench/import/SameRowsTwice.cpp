// Writes N barcode rows twice, as a Paradox table of the old tool's fields (40, 20 and 19
// characters: 25 records in each 2 KiB block) and as the CSV file that scanlet-cli download
// --csv writes, so that the two imports read the same rows.
//   bench_same_rows_twice N TABLE.db FILE.csv
// pxlib writes the header; the blocks are written here, in order, as a Paradox engine leaves a
// table that it filled from the start (pxlib's own writing takes minutes for a million records).
extern "C" {
#include <paradox.h>
}

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr int blockSize = 2048, recordSize = 79;
constexpr int perBlock = (blockSize - 6) / recordSize;
constexpr long mostBlocks = 65535; // a block number has two bytes

void put16(unsigned char* at, unsigned value)
{
    at[0] = value & 0xFF;
    at[1] = (value >> 8) & 0xFF;
}

void put32(unsigned char* at, unsigned long value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = (value >> (8 * i)) & 0xFF;
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "bench_same_rows_twice: %s\n", what);
    std::exit(1);
}

// The row's three fields, as the import benchmark's CSV has always made them.
std::array<std::string, 3> row(long i)
{
    static const char* const types[] = {"EAN-13", "UPC-A", "Code-39", "Code-128", "EAN-8"};
    char number[32], stamp[32];
    std::snprintf(number, sizeof number, "%013.0f", 4000000000000.0 + double(i) * 7919);
    std::snprintf(stamp, sizeof stamp, "2026-%02ld-%02ld %02ld:%02ld:%02ld", i % 12 + 1, i % 28 + 1, i % 24, i % 60,
                  (i / 60) % 60);
    return {number, types[i % 5], stamp};
}

void writeHeader(const char* path)
{
    pxdoc_t* doc = PX_new();
    pxfield_t* fields = static_cast<pxfield_t*>(doc->malloc(doc, 3 * sizeof(pxfield_t), "fields"));
    const char* names[] = {"Barcode number", "Barcode type", "Timestamp"};
    const int lengths[] = {40, 20, 19};
    for (int i = 0; i < 3; ++i) {
        fields[i].px_fname = PX_strdup(doc, names[i]);
        fields[i].px_ftype = pxfAlpha;
        fields[i].px_flen = lengths[i];
        fields[i].px_fdc = 0;
    }
    if (PX_create_file(doc, fields, 3, path, pxfFileTypNonIndexDB) != 0)
        fail("pxlib cannot write the header");
    if (doc->px_head->px_maxtablesize * 1024 != blockSize || doc->px_head->px_recordsize != recordSize)
        fail("pxlib chose other blocks or records than this program writes");
    PX_close(doc);
    PX_delete(doc);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        fail("usage: bench_same_rows_twice N TABLE.db FILE.csv");
    const long rows = std::atol(argv[1]);
    const long blocks = (rows + perBlock - 1) / perBlock;
    if (rows < 1 || blocks > mostBlocks)
        fail("N must be from 1 to 1,638,375, the most records that 65,535 blocks of 2 KiB hold");
    writeHeader(argv[2]);

    std::FILE* table = std::fopen(argv[2], "r+b");
    std::FILE* csv = std::fopen(argv[3], "wb");
    if (!table || !csv)
        fail("cannot open the output files");
    std::vector<unsigned char> head(0x78);
    if (std::fread(head.data(), 1, head.size(), table) != head.size())
        fail("cannot read the header back");
    const long headerSize = head[2] | head[3] << 8;
    put32(&head[6], (unsigned long)rows);
    put16(&head[0x0A], unsigned(blocks)); // blocks in use
    put16(&head[0x0C], unsigned(blocks)); // blocks in the file
    put16(&head[0x0E], 1);                // the first
    put16(&head[0x10], unsigned(blocks)); // the last
    std::fseek(table, 0, SEEK_SET);
    std::fwrite(head.data(), 1, head.size(), table);
    std::fseek(table, headerSize, SEEK_SET);

    std::fputs("\"Barcode number\",\"Barcode type\",\"Timestamp\"\r\n", csv);
    std::vector<unsigned char> block(blockSize);
    for (long b = 0; b < blocks; ++b) {
        std::fill(block.begin(), block.end(), 0);
        const long first = b * perBlock, count = std::min<long>(perBlock, rows - first);
        put16(&block[0], b + 1 < blocks ? unsigned(b + 2) : 0);
        put16(&block[2], unsigned(b));
        put16(&block[4], unsigned((count - 1) * recordSize));
        for (long r = 0; r < count; ++r) {
            const std::array<std::string, 3> values = row(first + r);
            unsigned char* record = &block[size_t(6 + r * recordSize)];
            std::memcpy(record, values[0].data(), values[0].size());
            std::memcpy(record + 40, values[1].data(), values[1].size());
            std::memcpy(record + 60, values[2].data(), values[2].size());
            std::fprintf(csv, "\"%s\",\"%s\",\"%s\"\r\n", values[0].c_str(), values[1].c_str(), values[2].c_str());
        }
        std::fwrite(block.data(), 1, block.size(), table);
    }
    if (std::fclose(table) != 0 || std::fclose(csv) != 0)
        fail("cannot write the output files");
    return 0;
}
