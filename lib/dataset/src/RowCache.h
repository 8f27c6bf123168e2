#pragma once

#include "dataset/Table.h"

#include <vector>

namespace dataset
{

// The rows the grid has read so far, as runs of consecutive positions. It stays small: the
// runs furthest from where the user looks are dropped first.
class RowCache
{
  public:
    const Row* find(int position) const;
    void clear() { m_runs.clear(); }
    // Rows that stand at position, position + 1, ...; they replace what was cached there.
    void store(int position, const QVector<Row>& rows);
    void set(int position, const Row& row) { store(position, {row}); }
    // A row appeared at position (not yet readable) or was removed from it.
    void shiftForInsert(int position);
    void remove(int position);
    void trim(int keepPosition, int maxRows);
    int size() const; // rows cached

    struct Run {
        int start = 0;
        std::vector<Row> rows;
        int end() const { return start + static_cast<int>(rows.size()); }
    };
    const std::vector<Run>& runs() const { return m_runs; }

  private:
    void mergeAdjacent();
    std::vector<Run> m_runs; // sorted by start, never overlapping
};

} // namespace dataset
