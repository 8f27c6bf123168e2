/*
 * Keeps rows by position in runs that stay sorted and apart, so a lookup is a binary search over
 * the runs. Storing overwrites or cuts the runs it meets, while an insertion or removal in the
 * table renumbers those behind it. Runs that come to touch after a store or removal are merged,
 * and trimming then drops whole runs before it cuts into the last one.
 */
#include "RowCache.h"

#include <algorithm>

namespace dataset
{

const Row* RowCache::find(int position) const
{
    // This finds the first run that starts after position, so only the one before it can hold the
    // row. With runs 0-9 and 20-29, position 12 leads to the first, which ends at 10: not cached.
    auto it =
        std::upper_bound(m_runs.begin(), m_runs.end(), position, [](int p, const Run& run) { return p < run.start; });
    if (it == m_runs.begin())
        return nullptr;
    --it;
    return position < it->end() ? &it->rows[static_cast<size_t>(position - it->start)] : nullptr;
}

int RowCache::size() const
{
    int rows = 0;
    for (const Run& run : m_runs)
        rows += static_cast<int>(run.rows.size());
    return rows;
}

void RowCache::store(int position, const QVector<Row>& rows)
{
    if (rows.isEmpty())
        return;
    const int end = position + static_cast<int>(rows.size());
    // A row posted lands within a run or right after the last: the runs need no rebuilding.
    if (!m_runs.empty() && position == m_runs.back().end()) {
        m_runs.back().rows.insert(m_runs.back().rows.end(), rows.begin(), rows.end());
        return;
    }
    auto it =
        std::upper_bound(m_runs.begin(), m_runs.end(), position, [](int p, const Run& run) { return p < run.start; });
    // The rows lie wholly inside one run: they are overwritten in place and no boundary moves.
    if (it != m_runs.begin() && end <= std::prev(it)->end()) {
        Run& run = *std::prev(it);
        std::copy(rows.begin(), rows.end(), run.rows.begin() + (position - run.start));
        return;
    }
    std::vector<Run> kept;
    for (Run& run : m_runs) {
        if (run.end() <= position || run.start >= end) {
            kept.push_back(std::move(run));
            continue;
        }
        // What sticks out on either side of the new rows is kept. Storing 8-11 over a run 0-9
        // leaves 0-7, which mergeAdjacent() then joins with the new rows to 0-11.
        if (run.start < position)
            kept.push_back({run.start, {run.rows.begin(), run.rows.begin() + (position - run.start)}});
        if (run.end() > end)
            kept.push_back({end, {run.rows.begin() + (end - run.start), run.rows.end()}});
    }
    kept.push_back({position, {rows.begin(), rows.end()}});
    std::sort(kept.begin(), kept.end(), [](const Run& a, const Run& b) { return a.start < b.start; });
    m_runs = std::move(kept);
    mergeAdjacent();
}

// Leaves a gap at position, so find() returns null there until the row is stored. Inserting at 2
// into a run 0-4 gives 0-1 and 3-5.
void RowCache::shiftForInsert(int position)
{
    std::vector<Run> shifted;
    shifted.reserve(m_runs.size() + 1);
    for (Run& run : m_runs) {
        if (run.start >= position) {
            ++run.start;
            shifted.push_back(std::move(run));
        } else if (run.end() > position) {
            // The new row splits the run: the part after it moves down one.
            const auto cut = run.rows.begin() + (position - run.start);
            Run tail{position + 1, {std::make_move_iterator(cut), std::make_move_iterator(run.rows.end())}};
            run.rows.erase(cut, run.rows.end());
            shifted.push_back(std::move(run));
            shifted.push_back(std::move(tail));
        } else {
            shifted.push_back(std::move(run));
        }
    }
    m_runs = std::move(shifted);
}

void RowCache::remove(int position)
{
    for (auto it = m_runs.begin(); it != m_runs.end();) {
        if (it->start > position) {
            --it->start;
        } else if (position < it->end()) {
            it->rows.erase(it->rows.begin() + (position - it->start));
            if (it->rows.empty()) {
                it = m_runs.erase(it);
                continue;
            }
        }
        ++it;
    }
    // A removal can close a gap: with runs 0-4 and 6-9, removing 5 moves the second to 5-8, and
    // both become 0-8.
    mergeAdjacent();
}

void RowCache::mergeAdjacent()
{
    for (size_t i = 1; i < m_runs.size();) {
        Run& previous = m_runs[i - 1];
        if (previous.end() == m_runs[i].start) {
            previous.rows.insert(previous.rows.end(), std::make_move_iterator(m_runs[i].rows.begin()),
                                 std::make_move_iterator(m_runs[i].rows.end()));
            // The index stays put, for the next run has moved into this place and may touch the
            // grown one too.
            m_runs.erase(m_runs.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
}

void RowCache::trim(int keepPosition, int maxRows)
{
    const auto total = [this] { return static_cast<size_t>(size()); };
    // Steps from the position to the nearest row of the run, 0 inside it: for a run 10-19, both 7
    // and 22 are 3 away.
    const auto distance = [keepPosition](const Run& run) {
        if (keepPosition < run.start)
            return run.start - keepPosition;
        return keepPosition >= run.end() ? keepPosition - run.end() + 1 : 0;
    };
    while (total() > static_cast<size_t>(maxRows) && m_runs.size() > 1) {
        auto furthest = std::max_element(m_runs.begin(), m_runs.end(),
                                         [&](const Run& a, const Run& b) { return distance(a) < distance(b); });
        m_runs.erase(furthest);
    }
    if (m_runs.size() == 1 && total() > static_cast<size_t>(maxRows)) {
        // One long run: keep the window of maxRows around the position.
        Run& run = m_runs.front();
        // The window is centred but stays within the run: of rows 0-999 with maxRows 300, position
        // 500 keeps 350-649 and position 50 keeps 0-299. The tail is erased first, while offsets
        // from the old start still hold.
        const int keepFrom = std::clamp(keepPosition - maxRows / 2, run.start, run.end() - maxRows);
        run.rows.erase(run.rows.begin() + (keepFrom - run.start + maxRows), run.rows.end());
        run.rows.erase(run.rows.begin(), run.rows.begin() + (keepFrom - run.start));
        run.start = keepFrom;
    }
}

} // namespace dataset
