/*
 * Counts pairs of byte strings by linear probing and returns them in byte order. add() raises the
 * count of a matching slot or claims the first empty one, and calls grow() when the table gets too
 * full. sorted() copies no key text: its views point into m_keys, so take a new result after any
 * later add().
 */
#include "ScanTally.h"

#include <QHashFunctions>

#include <algorithm>
#include <tuple>

namespace reportengine
{

void ScanTally::add(std::string_view number, std::string_view symbology)
{
    const std::uint64_t hash =
        qHashBits(number.data(), number.size(), qHashBits(symbology.data(), symbology.size(), number.size()));
    // The mask replaces a modulo only because the size is a power of two: 1024 at first, then
    // doubled.
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = m_slots[i];
        if (slot.scans == 0) {
            slot = {hash, m_keys.size(), std::uint32_t(number.size()), std::uint32_t(symbology.size()), 1};
            m_keys.append(number).append(symbology);
            // The 513th distinct pair makes 1026 > 1024 and doubles the table, so an empty slot
            // always remains to end the probe.
            if (++m_used * 2 > m_slots.size())
                grow();
            return;
        }
        // Both sizes must match, as "12" + "3" and "1" + "23" store the same bytes.
        if (slot.hash == hash && slot.numberSize == number.size() && slot.symbologySize == symbology.size() &&
            std::string_view(m_keys).substr(slot.at, number.size()) == number &&
            std::string_view(m_keys).substr(slot.at + number.size(), symbology.size()) == symbology) {
            ++slot.scans;
            return;
        }
    }
}

void ScanTally::grow()
{
    std::vector<Slot> old(m_slots.size() * 2);
    old.swap(m_slots);
    const std::size_t mask = m_slots.size() - 1;
    for (const Slot& slot : old) {
        if (slot.scans == 0)
            continue;
        std::size_t i = slot.hash & mask;
        while (m_slots[i].scans != 0)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }
}

std::vector<ScanTally::Tally> ScanTally::sorted() const
{
    std::vector<Tally> tallies;
    tallies.reserve(m_used);
    const std::string_view keys(m_keys);
    for (const Slot& slot : m_slots)
        if (slot.scans != 0)
            tallies.push_back({keys.substr(slot.at, slot.numberSize),
                               keys.substr(slot.at + slot.numberSize, slot.symbologySize), slot.scans});
    std::sort(tallies.begin(), tallies.end(), [](const Tally& a, const Tally& b) {
        return std::tie(a.number, a.symbology) < std::tie(b.number, b.symbology);
    });
    return tallies;
}

} // namespace reportengine
