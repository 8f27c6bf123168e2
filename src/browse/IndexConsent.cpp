/*
 * Finds the field indexes that the browsed table lacks and creates them if the user agrees. It
 * returns early when there is nothing to ask; otherwise one description of the missing indexes
 * opens both boxes, the one that hands over the statements and the one that offers to run them.
 */
#include "browse/IndexConsent.h"

#include "dataset/FieldIndexes.h"
#include "dataset/QueryReader.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

namespace
{

// Below this a table is searched quickly enough without its indexes, and nobody is asked.
constexpr qint64 bigTable = 100000;

const QString caption = QStringLiteral("Find Barcodes");
// The browse window looks for the leading word "Without" to decide whether its Create Indexes
// button shows, so a new wording must keep that start.
const QString slower = QStringLiteral("Without its indexes, this table is searched and sorted more slowly.");

} // namespace

QString offerIndexes(QWidget* parent, dataset::QueryReader& reader, bool evenIfSmall)
{
    // An estimate decides, not an exact count: at 100000 rows nobody is asked, at 100001 the
    // missing indexes are looked up.
    const qint64 rows = reader.estimate({});
    if (!evenIfSmall && rows <= bigTable)
        return {};
    dataset::FieldIndexes indexes(reader);
    const QList<dataset::FieldIndexes::Index> missing = indexes.missing(reader.target().fields);
    if (missing.isEmpty())
        return {};
    const QLocale locale = QLocale::c();
    QStringList names, statements;
    qint64 bytes = 0;
    for (const dataset::FieldIndexes::Index& index : missing) {
        names << QString("%1 on \"%2\", about %3")
                     .arg(index.name, index.field, locale.formattedDataSize(index.estimatedBytes, 0));
        statements << index.createSql + ';';
        bytes += index.estimatedBytes;
    }
    const QString what = QString("The table %1 holds about %2 rows. Searching, filtering and sorting them is fast "
                                 "with an index on each field:\n\n%3\n\n")
                             .arg(reader.tableName())
                             .arg(rows)
                             .arg(names.join('\n'));
    if (const QString why = indexes.whyNotCreatable(); !why.isEmpty()) {
        QMessageBox box(QMessageBox::Information, caption,
                        what + QString("They cannot be made here: %1. Ask the table's owner to run:\n\n%2\n\n"
                                       "Until then the window works, more slowly.")
                                   .arg(why, statements.join('\n')),
                        QMessageBox::Ok, parent);
        // The statements are meant to be passed on, so the text can be selected and copied.
        box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        box.exec();
        return slower;
    }
    QMessageBox box(QMessageBox::Question, caption,
                    what + QString("Create them now? They take about %1 of disk space in all, and the table "
                                   "is held for writing while they are made (a few seconds for every million rows).")
                               .arg(locale.formattedDataSize(bytes, 0)),
                    QMessageBox::NoButton, parent);
    QPushButton* create = box.addButton("Create Indexes", QMessageBox::AcceptRole);
    box.addButton("Not Now", QMessageBox::RejectRole);
    box.setDefaultButton(create);
    box.exec();
    // Whatever ends the box other than the Create button counts as a refusal, Escape included.
    if (box.clickedButton() != create)
        return slower;
    QStringList made;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        for (const dataset::FieldIndexes::Index& index : missing) {
            const dataset::FieldIndexes::Built built = indexes.create(index);
            // A negative size means it is not known and is left out: "name (3.2 s)" rather than
            // "name (3.2 s, 12 MB)".
            made << QString("%1 (%2 s%3)")
                        .arg(index.name)
                        .arg(built.seconds, 0, 'f', 1)
                        .arg(built.bytes >= 0 ? ", " + locale.formattedDataSize(built.bytes, 0) : QString());
        }
    } catch (...) {
        // Override cursors stack, so the one set above must be taken off on this path too, or the
        // wait cursor would stay for the whole application.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    return "Created the indexes " + made.join(", ") + ".";
}
