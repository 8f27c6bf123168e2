#pragma once

#include <QVariant>

#include <algorithm>
#include <vector>

namespace dataset
{

// Where every so many rows of a table stand: the key of the row at position 0, step, 2 step ...
// as one pass over the keys found them, moved along by the cursor's own deletions since. A read
// at any position starts from the mark before it, so no read skips more than a few thousand rows.
class Landmarks
{
  public:
    struct Mark {
        int position;
        QVariant key;
    };

    void assign(const std::vector<QVariant>& keys, int step)
    {
        m_marks.clear();
        m_marks.reserve(keys.size());
        for (size_t i = 0; i < keys.size(); ++i)
            m_marks.push_back({static_cast<int>(i) * step, keys[i]});
    }
    void clear() { m_marks.clear(); }
    bool empty() const { return m_marks.empty(); }
    const std::vector<Mark>& marks() const { return m_marks; }

    // The last mark at or before position.
    const Mark* atOrBefore(int position) const
    {
        auto it = std::upper_bound(m_marks.begin(), m_marks.end(), position,
                                   [](int p, const Mark& mark) { return p < mark.position; });
        return it == m_marks.begin() ? nullptr : &*std::prev(it);
    }

    // The last mark whose key is at or below key; whole-number keys only.
    const Mark* atOrBeforeKey(qint64 key) const
    {
        auto it = std::upper_bound(m_marks.begin(), m_marks.end(), key,
                                   [](qint64 k, const Mark& mark) { return k < mark.key.toLongLong(); });
        return it == m_marks.begin() ? nullptr : &*std::prev(it);
    }

    // The row at position was deleted: the rows after it move up one.
    void removed(int position)
    {
        auto it = std::lower_bound(m_marks.begin(), m_marks.end(), position,
                                   [](const Mark& mark, int p) { return mark.position < p; });
        if (it != m_marks.end() && it->position == position)
            it = m_marks.erase(it);
        for (; it != m_marks.end(); ++it)
            --it->position;
    }

  private:
    std::vector<Mark> m_marks; // by position, and so by key
};

} // namespace dataset
