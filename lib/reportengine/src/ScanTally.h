#pragma once

#include <QtGlobal>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reportengine
{

// How often each barcode and symbology was scanned, counted in one open-addressed table whose
// keys lie side by side in one buffer: a million scans are counted with one probe each and no
// allocation per scan.
class ScanTally
{
  public:
    struct Tally {
        std::string_view number;
        std::string_view symbology;
        qint64 scans = 0;
    };

    void add(std::string_view number, std::string_view symbology);
    // By number, then symbology, as bytes; valid while the tally is.
    std::vector<Tally> sorted() const;

  private:
    struct Slot {
        std::uint64_t hash = 0;
        std::size_t at = 0; // into m_keys: the number, then the symbology
        std::uint32_t numberSize = 0;
        std::uint32_t symbologySize = 0;
        qint64 scans = 0; // 0: an empty slot
    };
    void grow();

    std::vector<Slot> m_slots = std::vector<Slot>(1024);
    std::size_t m_used = 0;
    std::string m_keys;
};

} // namespace reportengine
