#pragma once

#include <QString>

class QWidget;
namespace dataset
{
class QueryReader;
}

// Asks before the indexes a big table's browsing needs are made: a box that names each and
// about how big it is, or, when this user may not make them, gives the statements to ask the
// table's owner for. Returns what the window says meanwhile: why it is slower, what was made,
// or empty when nothing is missing. Throws DatabaseError when an index cannot be made.
QString offerIndexes(QWidget* parent, dataset::QueryReader& reader, bool evenIfSmall);
