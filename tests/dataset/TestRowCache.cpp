// The grid's row cache: runs of consecutive rows that are stored, shifted, removed and trimmed.
#include "RowCache.h"

#include <QTest>

using dataset::Row;
using dataset::RowCache;

namespace
{

// Rows are written as letters, each row keyed by its letter; "0:abc 5:de" is a run of three rows
// from position 0 and one of two from position 5.
QVector<Row> rowsOf(const QString& letters)
{
    QVector<Row> rows;
    // The second member of each row is left empty, since the tests tell rows apart by key alone.
    for (QChar letter : letters)
        rows.push_back(Row{QString(letter), {}});
    return rows;
}

// The inverse of the notation above: a run starting at 3 with the keys a and b becomes "3:ab",
// runs are joined by a space, and an empty cache gives an empty string.
QString runsOf(const RowCache& cache)
{
    QStringList runs;
    for (const RowCache::Run& run : cache.runs()) {
        QString letters;
        for (const Row& row : run.rows)
            letters += row.key.toString();
        runs << QString("%1:%2").arg(run.start).arg(letters);
    }
    return runs.join(' ');
}

// Operations separated by ';': "store P LETTERS", "shift P", "remove P", "trim P MAX".
void apply(RowCache& cache, const QString& script)
{
    for (const QString& step : script.split(';', Qt::SkipEmptyParts)) {
        // words.value() gives an empty string for a word that is not there, so "store 4 " stores
        // no rows instead of reading past the list.
        const QStringList words = step.split(' ', Qt::SkipEmptyParts);
        const int position = words.value(1).toInt();
        if (words[0] == "store")
            cache.store(position, rowsOf(words.value(2)));
        else if (words[0] == "shift")
            cache.shiftForInsert(position);
        else if (words[0] == "remove")
            cache.remove(position);
        else if (words[0] == "trim")
            cache.trim(position, words.value(2).toInt());
        else
            QFAIL(qPrintable("unknown step " + step));
    }
}

} // namespace

// Each case is a script run on an empty cache and the runs expected after it. One test function
// checks them all, and also compares find() and size() with the runs.
class TestRowCache : public QObject
{
    Q_OBJECT
  private slots:
    void operations_data();
    void operations();
};

void TestRowCache::operations_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("runs");
    QTest::newRow("store into nothing") << "store 0 abc"
                                        << "0:abc";
    QTest::newRow("store nothing") << "store 4 "
                                   << "";
    QTest::newRow("neighbours merge") << "store 0 ab; store 2 cd"
                                      << "0:abcd";
    QTest::newRow("a gap keeps runs apart") << "store 0 ab; store 3 c"
                                            << "0:ab 3:c";
    QTest::newRow("runs stay in order") << "store 6 x; store 0 ab"
                                        << "0:ab 6:x";
    // The new rows cover positions 1 and 2, so b and c are replaced while a and d stay.
    QTest::newRow("a store replaces what it covers") << "store 0 abcd; store 1 xy"
                                                     << "0:axyd";
    // The store covers positions 1 to 4: it replaces b and c, fills the gap at 2 and 3, and leaves
    // a and d at the ends of one run.
    QTest::newRow("a store across two runs joins them") << "store 0 ab; store 4 cd; store 1 wxyz"
                                                        << "0:awxyzd";
    QTest::newRow("set one row") << "store 0 abc; store 1 x"
                                 << "0:axc";
    QTest::newRow("insert before a run moves it") << "store 2 ab; shift 0"
                                                  << "3:ab";
    // Rows b and c move from 1 and 2 to 2 and 3. Position 1 stays empty until the new row is
    // stored, so the run has to split.
    QTest::newRow("insert inside a run splits it") << "store 0 abc; shift 1"
                                                   << "0:a 2:bc";
    // Position 2 is one past the last row of the run, so no row has to move.
    QTest::newRow("insert at a run's end leaves it") << "store 0 ab; shift 2"
                                                     << "0:ab";
    QTest::newRow("insert then store the new row") << "store 0 abc; shift 1; store 1 n"
                                                   << "0:anbc";
    QTest::newRow("remove inside a run") << "store 0 abc; remove 1"
                                         << "0:ac";
    QTest::newRow("remove the first row") << "store 0 abc; remove 0"
                                          << "0:bc";
    QTest::newRow("remove before a run moves it") << "store 2 ab; remove 0"
                                                  << "1:ab";
    QTest::newRow("remove after every run") << "store 0 ab; remove 7"
                                            << "0:ab";
    QTest::newRow("remove a run's only row") << "store 5 a; remove 5"
                                             << "";
    // Rows c and d fall from 3 and 4 to 2 and 3, so they touch b, and runs that touch must become
    // one.
    QTest::newRow("remove in a gap closes it") << "store 0 ab; store 3 cd; remove 2"
                                               << "0:abcd";
    // Four rows are held and four allowed, so the bound itself is still within the limit.
    QTest::newRow("trim within the bound") << "store 0 ab; store 9 cd; trim 0 4"
                                           << "0:ab 9:cd";
    // Six rows are held and four allowed. From row 11 the nearest row of the first run is 10 away
    // and that of the last run is 9 away, so the first is dropped.
    QTest::newRow("trim drops the furthest run") << "store 0 ab; store 10 cd; store 20 ef; trim 11 4"
                                                 << "10:cd 20:ef";
    QTest::newRow("trim from before every run") << "store 5 ab; store 10 cd; trim 0 2"
                                                << "5:ab";
    // Four rows are kept from position 2 on: two before row 4, the row itself and one after.
    QTest::newRow("trim one run around the row") << "store 0 abcdefgh; trim 4 4"
                                                 << "2:cdef";
    // No rows lie before position 0, so the window moves right and still keeps four; the next case
    // is the same at the other end.
    QTest::newRow("trim one run at its start") << "store 0 abcdefgh; trim 0 4"
                                               << "0:abcd";
    QTest::newRow("trim one run at its end") << "store 0 abcdefgh; trim 7 4"
                                             << "4:efgh";
    // The row lies beyond the run, so the three rows nearest to it are kept, positions 5 to 7.
    QTest::newRow("trim far past the run") << "store 0 abcdefgh; trim 100 3"
                                           << "5:fgh";
    // Dropping the far run leaves six rows, still over four, so the near run is then cut to
    // positions 0 to 3 around row 2.
    QTest::newRow("trim, then the near run is what is left") << "store 0 abcdef; store 20 xyz; trim 2 4"
                                                             << "0:abcd";
}

void TestRowCache::operations()
{
    QFETCH(QString, script);
    QFETCH(QString, runs);
    RowCache cache;
    apply(cache, script);
    QCOMPARE(runsOf(cache), runs);

    // find() and size() agree with the runs, and nothing is found between or beside them.
    int rows = 0;
    int last = 0;
    for (const RowCache::Run& run : cache.runs()) {
        rows += int(run.rows.size());
        last = run.end();
        // end() is one past the last row, so the loop stops before it.
        for (int position = run.start; position < run.end(); ++position) {
            const Row* found = cache.find(position);
            QVERIFY(found);
            QCOMPARE(found->key, run.rows[size_t(position - run.start)].key);
        }
    }
    QCOMPARE(cache.size(), rows);
    int hits = 0;
    // The walk goes from one before the first possible position to one past the last run. A find()
    // that answered in a gap or outside would make more hits than there are rows.
    for (int position = -1; position <= last + 1; ++position)
        hits += cache.find(position) ? 1 : 0;
    QCOMPARE(hits, rows);

    // Clearing must work after every script, including those that leave the cache empty.
    cache.clear();
    QCOMPARE(cache.size(), 0);
    QVERIFY(!cache.find(0));
}

QTEST_GUILESS_MAIN(TestRowCache)
#include "TestRowCache.moc"
