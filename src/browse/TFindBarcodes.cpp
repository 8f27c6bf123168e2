/*
 * Lets the user search the barcode table and copy, delete, export or report the rows found. The
 * filter controls lead to applySearch, which gathers them into one search, keeps it in m_applied
 * and gives its query to the model behind the grid. Exports and reports build their formula from
 * m_applied, so they follow the search last applied, not text still being typed. While the window
 * is shown, a timer has the model and the list of downloads look for new writes. The button
 * actions run inside guarded, which turns an exception into an error box.
 */
#include "browse/TFindBarcodes.h"

#include "browse/CatalogueNames.h"
#include "browse/IndexConsent.h"
#include "browse/TimeRanges.h"

#include "app/NamedComboBox.h"
#include "dataset/QueryGrid.h"
#include "dataset/QueryModel.h"
#include "reportengine/ReportControl.h"
#include "reportengine/SelectionFormula.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

namespace
{

const QString title = QStringLiteral("Find Barcodes");
// A pause in typing this long applies the search; each keystroke before it waits again. Short:
// a search that is superseded is called off at once, so typing leaves no queue behind it, and
// the rows must show within a tenth of a second of the last key.
constexpr int debounceMs = 40;
// How often the window looks whether another program wrote the table.
constexpr int liveMs = 1000;
// The clipboard takes at most this many rows at a time: an export takes any number.
constexpr int copyLimit = 100000;

// A field as a spreadsheet pastes it from tab-separated text: quoted when it holds a tab, a
// line break or a quote.
QString pastedField(const QString& text)
{
    if (!text.contains('\t') && !text.contains('\n') && !text.contains('\r') && !text.contains('"'))
        return text;
    // Quotes inside are doubled, so 5" pipe becomes "5"" pipe".
    return '"' + QString(text).replace('"', "\"\"") + '"';
}

std::u16string wide(const QString& text)
{
    return text.toStdU16String();
}

// Runs of consecutive positions, as (first, count).
QList<std::pair<int, int>> runs(const QList<int>& positions)
{
    // The positions must ascend for runs to form: 3, 4, 5, 9 gives (3, 3) and (9, 1), but 5, 4
    // would give two runs. The callers read each run with a single rowsAt call.
    QList<std::pair<int, int>> result;
    for (int position : positions) {
        if (!result.isEmpty() && result.back().first + result.back().second == position)
            ++result.back().second;
        else
            result.append({position, 1});
    }
    return result;
}

} // namespace

// The controls are filled before they are bound, so the first items put into the lists start no
// search; the applySearch at the end is the first. The downloads are listed before it because
// search() reads that list too.
TFindBarcodes::TFindBarcodes(const QString& alias, const QString& tableFile, QWidget* parent)
    : QWidget(parent, Qt::Window), m_model(new dataset::QueryModel(alias, tableFile, this)),
      m_report(new reportengine::ReportControl(this, this)), m_debounce(new QTimer(this)), m_live(new QTimer(this)),
      m_alias(alias), m_tableFile(tableFile)
{
    setObjectName("FindBarcodes");
    setWindowTitle(title);
    m_model->setPrefixField(scanlet::barcodeNumberField);
    buildControls();
    bindControls();
    fillDownloads();
    resize(720, 480);
    applySearch();
}

TFindBarcodes::~TFindBarcodes() = default;

void TFindBarcodes::buildControls()
{
    // The accessible name is the label without its mnemonic and colon: "T&o:" is announced as
    // "To". The buddy makes the label's Alt key move the focus to the control.
    const auto labelled = [this](const QString& text, QWidget* control) {
        auto* label = new QLabel(text, this);
        label->setBuddy(control);
        control->setAccessibleName(QString(text).remove('&').remove(':'));
        return label;
    };
    m_search = new QLineEdit(this);
    m_search->setObjectName("edSearch");
    m_search->setPlaceholderText("Barcode number or part of it");
    m_search->setClearButtonEnabled(true);
    m_type = new NamedComboBox(this);
    m_type->setObjectName("cbType");
    // This item must stay at index 0: search() reads that index as no filter on the type, and
    // fillTypes replaces only what follows it.
    m_type->addItem("All types");
    m_type->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_when = new NamedComboBox(this);
    m_when->setObjectName("cbWhen");
    // Only the names are kept. pickTimeRange computes the ranges again and finds the picked one by
    // its index, so the items must stay in the order quickTimeRanges gives.
    for (const TimeRange& range : quickTimeRanges(QDate::currentDate()))
        m_when->addItem(range.name);
    m_from = new QLineEdit(this);
    m_from->setObjectName("edFrom");
    m_to = new QLineEdit(this);
    m_to->setObjectName("edTo");
    for (QLineEdit* edit : {m_from, m_to}) {
        edit->setPlaceholderText("YYYY-MM-DD HH:MM");
        edit->setClearButtonEnabled(true);
        // Measured with seconds, which the placeholder leaves out, so that a full timestamp fits.
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance("YYYY-MM-DD HH:MM:SS") + 30);
    }
    m_duplicates = new QCheckBox("&Duplicates only", this);
    m_duplicates->setObjectName("cbDuplicates");
    m_duplicates->setAccessibleName("Duplicates only");
    // No index holds a check digit: this one reads the rows in order and skips the good ones.
    m_badCheck = new QCheckBox("&Bad check digit", this);
    m_badCheck->setObjectName("cbBadCheck");
    m_badCheck->setAccessibleName("Bad check digit");
    m_badCheck->setToolTip("Rows whose check digit is wrong or whose length does not fit their type. The scanner "
                           "checks the digits it reads, so these were typed or imported.");

    m_grid = new dataset::QueryGrid(this);
    m_grid->setObjectName("gridBarcodes");
    m_grid->setAccessibleName("Barcodes");
    m_grid->setQueryModel(m_model);

    // A read-only text, not a label: a screen reader reads its text as well as its name.
    m_matches = new QLineEdit(this);
    m_matches->setObjectName("edMatches");
    m_matches->setAccessibleName("Matches");
    m_matches->setReadOnly(true);
    m_matches->setFrame(false);
    m_matches->setFocusPolicy(Qt::TabFocus);
    m_matches->setMinimumWidth(m_matches->fontMetrics().horizontalAdvance("about 10000000 rows") + 8);
    m_matches->setStyleSheet("background: transparent");
    m_note = new QLabel(this);
    m_note->setObjectName("lbNote");
    m_note->setAccessibleName("Note");
    m_note->setWordWrap(true);
    m_delete = new QPushButton("De&lete", this);
    m_export = new QPushButton("&Export...", this);
    m_barcodeReport = new QPushButton("Barcode &Report", this);
    m_indexes = new QPushButton("Create &Indexes...", this);
    m_close = new QPushButton("&Close", this);
    m_delete->setObjectName("btnDelete");
    m_export->setObjectName("btnExport");
    m_barcodeReport->setObjectName("btnReport");
    m_indexes->setObjectName("btnIndexes");
    m_close->setObjectName("btnClose");
    // Hidden until noteIndexes learns that indexes are missing.
    m_indexes->hide();

    auto* filters = new QHBoxLayout;
    filters->addWidget(labelled("&Type:", m_type));
    filters->addWidget(m_type, 1);
    filters->addWidget(labelled("&When:", m_when));
    filters->addWidget(m_when);
    filters->addWidget(labelled("&From:", m_from));
    filters->addWidget(m_from, 1);
    filters->addWidget(labelled("T&o:", m_to));
    filters->addWidget(m_to, 1);
    filters->addWidget(m_duplicates);
    filters->addWidget(m_badCheck);
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(labelled("&Search:", m_search));
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(buildDownloads());
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_matches);
    buttons->addWidget(m_note, 1);
    for (QPushButton* button : {m_indexes, m_delete, m_export, m_barcodeReport, m_close})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(searchRow);
    layout->addLayout(filters);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);

    // The keyboard goes through the window in reading order, into the grid and out again.
    QWidget* order[] = {m_search, m_type,    m_when,    m_from,   m_to,     m_duplicates,    m_badCheck,
                        m_grid,   m_matches, m_indexes, m_delete, m_export, m_barcodeReport, m_close};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // The download list is made by buildDownloads and is not in the array. These two calls slip it
    // in between the search box and the type, so they must follow the loop that linked those two
    // directly.
    setTabOrder(m_search, m_download);
    setTabOrder(m_download, m_type);
}

void TFindBarcodes::bindControls()
{
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(debounceMs);
    connect(m_debounce, &QTimer::timeout, this, &TFindBarcodes::applySearch);
    const auto later = [this] { m_debounce->start(); };
    connect(m_search, &QLineEdit::textChanged, this, later);
    connect(m_from, &QLineEdit::textChanged, this, later);
    connect(m_to, &QLineEdit::textChanged, this, later);
    // Return does not wait for the pause; applySearch stops the timer, so the same text is not
    // searched a second time.
    connect(m_search, &QLineEdit::returnPressed, this, &TFindBarcodes::applySearch);
    connect(m_type, &QComboBox::currentIndexChanged, this, &TFindBarcodes::applySearch);
    connect(m_duplicates, &QCheckBox::toggled, this, &TFindBarcodes::applySearch);
    connect(m_badCheck, &QCheckBox::toggled, this, &TFindBarcodes::applySearch);
    // Unlike currentIndexChanged, activated also comes when the item already shown is picked
    // again, so a range can be put back after its dates were edited by hand.
    connect(m_when, &QComboBox::activated, this, &TFindBarcodes::pickTimeRange);
    connect(m_grid, &dataset::QueryGrid::sortRequested, this, [this](int column, bool descending) {
        // The names are looked up a page at a time: no order of the table holds them. The header
        // shows the order that stays.
        if (column >= m_model->fields().size()) {
            // Without a sort field, or with one the table lacks, this is -1 and the indicator is
            // hidden.
            const int sorted = int(m_model->fields().indexOf(m_sortField));
            QHeaderView* header = m_grid->horizontalHeader();
            header->setSortIndicatorShown(sorted >= 0);
            header->setSortIndicator(sorted, m_descending ? Qt::DescendingOrder : Qt::AscendingOrder);
            return;
        }
        m_sortField = m_model->fields().value(column);
        m_descending = descending;
        applySearch();
    });
    connect(m_grid, &dataset::QueryGrid::copyRequested, this, [this] { guarded([this] { copyClick(); }); });
    connect(m_grid, &dataset::QueryGrid::deleteRequested, this, [this] { guarded([this] { deleteClick(); }); });
    connect(m_delete, &QPushButton::clicked, this, [this] { guarded([this] { deleteClick(); }); });
    connect(m_export, &QPushButton::clicked, this, [this] { guarded([this] { exportClick(); }); });
    connect(m_barcodeReport, &QPushButton::clicked, this, [this] { guarded([this] { reportClick(); }); });
    connect(m_indexes, &QPushButton::clicked, this, [this] { guarded([this] { indexesClick(); }); });
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_model, &dataset::QueryModel::matchesChanged, this, &TFindBarcodes::showMatches);
    connect(m_model, &dataset::QueryModel::readFailed, this, &TFindBarcodes::setNote);
    connect(m_model, &dataset::QueryModel::editFailed, this, &TFindBarcodes::showError);
    connect(m_model, &dataset::QueryModel::reconnected, this, &TFindBarcodes::setNote);
    m_live->setInterval(liveMs);
    // Connected here but not started: showEvent and hideEvent run the timer only while the window
    // is visible.
    connect(m_live, &QTimer::timeout, m_model, &dataset::QueryModel::refreshIfChanged);
}

// These handlers are called from Qt signals, and an exception must not travel out through Qt's
// event loop. A handler that throws stops at that point, so its later steps, such as the note that
// reports success, do not happen.
template <typename Handler> void TFindBarcodes::guarded(Handler handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        showError(QString::fromUtf8(error.what()));
    }
}

void TFindBarcodes::showError(const QString& message)
{
    QMessageBox::critical(this, title, message);
}

void TFindBarcodes::setNote(const QString& text)
{
    m_note->setText(text);
}

scanlet::BarcodeSearch TFindBarcodes::search() const
{
    // Reads the controls as they stand, without checking them: the dates are still plain text, and
    // applySearch drops those that cannot be read.
    scanlet::BarcodeSearch search;
    search.text = m_search->text();
    search.type = m_type->currentIndex() > 0 ? m_type->currentText() : QString();
    search.from = m_from->text().trimmed();
    search.to = m_to->text().trimmed();
    search.duplicatesOnly = m_duplicates->isChecked();
    search.badCheckOnly = m_badCheck->isChecked();
    // Item 0 is "All rows", so item 3 stands for m_downloads[2]. The upper bound keeps the index
    // inside the list should the box and the list differ in length.
    if (const int download = m_download->currentIndex(); download > 0 && download <= m_downloads.size())
        search.keys = m_downloads[download - 1].keys;
    search.sortField = m_sortField;
    search.descending = m_descending;
    return search;
}

// Describes the search in force, not the controls. It throws while the check digit filter is
// applied, so callers need to be ready for an exception.
QString TFindBarcodes::selectionFormula() const
{
    // A report reads its rows by its formula, which cannot judge a check digit: it would show more.
    if (m_applied.badCheckOnly)
        throw std::runtime_error("The Bad check digit filter cannot be passed to a report or an export. Clear it to "
                                 "report or export the other filters' rows; the count and variance reports show "
                                 "each barcode's check in their \"Check\" column.");
    return reportengine::selectionFormula(scanlet::barcodeQuery(m_applied));
}

void TFindBarcodes::applySearch()
{
    // A search that a keystroke left waiting is covered by this one, which reads the same
    // controls.
    m_debounce->stop();
    scanlet::BarcodeSearch wanted = search();
    QStringList wrong;
    // The pairs point into wanted, so clearing a bound changes the search but not what the user
    // typed. A From that cannot be read stays in its box for correction, while a valid To still
    // applies.
    for (const auto& [name, bound] : {std::pair{"From", &wanted.from}, std::pair{"To", &wanted.to}}) {
        if (!bound->isEmpty() && !scanlet::timestampBound(*bound)) {
            wrong << name;
            bound->clear();
        }
    }
    const QString dates =
        wrong.isEmpty() ? QString() : wrong.join(" and ") + " left out: a date is YYYY-MM-DD, a time YYYY-MM-DD HH:MM.";
    // The space goes in only when both parts are there. The note about indexes is added again each
    // time because setNote replaces the whole text.
    setNote(dates.isEmpty() || m_indexNote.isEmpty() ? dates + m_indexNote : dates + ' ' + m_indexNote);
    // Kept after the unreadable dates were cleared, so that an export or a report selects by the
    // same bounds as the grid.
    m_applied = wanted;
    showCatalogueNames();
    m_model->setQuery(scanlet::barcodeQuery(wanted));
    showMatches();
}

// A catalogue made while the window is open shows from the next search on.
void TFindBarcodes::showCatalogueNames()
{
    bool exists = false;
    try {
        exists = catalogueExists(m_model->reader().database());
    } catch (const std::exception& error) {
        // The search goes on after a failure here: exists stays false, and the rows are shown
        // without the name column.
        setNote(QString::fromUtf8(error.what()));
    }
    // A heading means the name column is in place. The model is touched only when that differs
    // from whether a catalogue exists, so ordinary searches leave the column alone.
    if (exists == !m_model->pageColumnHeading().isEmpty())
        return;
    m_model->setPageColumn(exists ? QString(catalogueNameHeading) : QString(),
                           exists ? catalogueNames(m_model->fields()) : dataset::QueryModel::PageColumn());
}

void TFindBarcodes::showMatches()
{
    const qint64 matches = m_model->matches();
    const QString rows = matches == 1 ? QString("1 row") : QString("%1 rows").arg(matches);
    // Until the count is known the figure is marked as an estimate, "about 12000 rows", and
    // matchesChanged calls this again when it changes.
    const QString text = m_model->countKnown() ? rows : "about " + rows;
    m_matches->setText(text);
    m_matches->setAccessibleDescription(text);
}

void TFindBarcodes::fillTypes(const QStringList& types)
{
    const QString current = m_type->currentText();
    // Emptying and refilling the list moves its current index, and each move would otherwise start
    // a search.
    const QSignalBlocker quiet(m_type);
    while (m_type->count() > 1)
        m_type->removeItem(1);
    m_type->addItems(types);
    // The type is found again by its text, since its position may have moved. For a text no longer
    // listed findText gives -1, which becomes 0, "All types".
    m_type->setCurrentIndex(std::max(0, int(m_type->findText(current))));
}

void TFindBarcodes::pickTimeRange(int index)
{
    // Computed afresh at each pick, so a window left open past midnight uses the new day's dates.
    const QList<TimeRange> ranges = quickTimeRanges(QDate::currentDate());
    if (index < 0 || index >= ranges.size())
        return;
    m_from->setText(ranges[index].from);
    m_to->setText(ranges[index].to);
    // Setting the two texts has started the typing pause; applying now stops it, so one pick makes
    // one search.
    applySearch();
}

// The rows of one download, by the keys its record gives them; shown only with a history.
QWidget* TFindBarcodes::buildDownloads()
{
    // The box holds both the label and the list, so fillDownloads shows or hides the two with one
    // call.
    m_downloadBox = new QWidget(this);
    m_download = new NamedComboBox(m_downloadBox);
    m_download->setObjectName("cbDownload");
    m_download->setAccessibleName("Download");
    m_download->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_download->addItem("All rows");
    auto* label = new QLabel("Dow&nload:", m_downloadBox);
    label->setBuddy(m_download);
    auto* row = new QHBoxLayout(m_downloadBox);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label);
    row->addWidget(m_download);
    // Connected after "All rows" is added, because that first item moves the index from -1 to 0
    // and would start a search before the window is finished.
    connect(m_download, &QComboBox::currentIndexChanged, this, &TFindBarcodes::applySearch);
    connect(m_live, &QTimer::timeout, this, &TFindBarcodes::fillDownloadsIfWritten);
    return m_downloadBox;
}

void TFindBarcodes::fillDownloads()
{
    constexpr int mostDownloads = 200;
    // The choice is remembered by id, not position: when a newer download arrives, the one at item
    // 1 moves to item 2.
    const QString current = m_download->currentIndex() > 0 ? m_downloads.value(m_download->currentIndex() - 1).id : "";
    try {
        // The version is read before the list. A write that falls between the two then leaves an
        // older version stored, and the next tick reads the list again; in the other order that
        // write would go unnoticed.
        m_downloadsVersion = m_model->reader().dataVersion();
        m_downloads = recentDownloads(m_alias, m_tableFile, mostDownloads);
    } catch (const std::exception&) {
        m_downloads.clear(); // a history that cannot be read offers nothing to choose
    }
    int chosen = 0;
    {
        // Signals are held back while the list is rebuilt, so a choice that merely moves to
        // another item does not search again.
        const QSignalBlocker quiet(m_download);
        while (m_download->count() > 1)
            m_download->removeItem(1);
        for (qsizetype i = 0; i < m_downloads.size(); ++i) {
            m_download->addItem(m_downloads[i].name);
            if (!current.isEmpty() && m_downloads[i].id == current)
                chosen = int(i) + 1;
        }
        m_download->setCurrentIndex(chosen);
    }
    const bool offered = !m_downloads.isEmpty();
    m_downloadBox->setVisible(offered);
    // The list now stands at "All rows", yet the grid still shows the old download's keys. As the
    // signals were blocked, the search has to be applied here.
    if (!current.isEmpty() && chosen == 0)
        applySearch(); // the download shown is no longer on record
}

void TFindBarcodes::fillDownloadsIfWritten()
{
    try {
        // Called at each tick of the live timer; an unchanged version leaves the list as it is, so
        // it is not rebuilt under a user who is choosing from it.
        if (m_model->reader().dataVersion() == m_downloadsVersion)
            return;
    } catch (const std::exception&) {
        return; // the model's own read says why
    }
    fillDownloads();
}

void TFindBarcodes::present()
{
    // Also serves a window that is already open, perhaps behind others: it is brought to the
    // front, and the old search text is selected so that typing replaces it.
    show();
    raise();
    activateWindow();
    m_search->setFocus();
    m_search->selectAll();
}

void TFindBarcodes::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_live->start();
    // Asked for at each showing, so types added since the last one appear. The callback fills the
    // list when the values are there.
    m_model->readDistinctValues(scanlet::barcodeTypeField, 1000,
                                [this](const QStringList& types) { fillTypes(types); });
    if (!m_indexesOffered) {
        // Set before the offer runs, so hiding and showing the window again cannot queue a second
        // one. The zero timer lets this event finish before a modal box can open.
        m_indexesOffered = true;
        QTimer::singleShot(0, this, [this] { guarded([this] { offerIndexesOnce(); }); });
    }
}

void TFindBarcodes::hideEvent(QHideEvent* event)
{
    m_live->stop();
    QWidget::hideEvent(event);
}

void TFindBarcodes::offerIndexesOnce()
{
    // An empty answer means there was nothing to offer, and the search already made stands; only a
    // note leads to another one.
    if (const QString note = offerIndexes(this, m_model->reader(), false); !note.isEmpty())
        noteIndexes(note);
}

void TFindBarcodes::indexesClick()
{
    // The user asked, so the table's size does not matter. An empty answer is passed on as well:
    // it clears the old note and hides the button once nothing is missing.
    noteIndexes(offerIndexes(this, m_model->reader(), true));
}

// Said for as long as the window is open: a slower search is not a fault of the one typed.
void TFindBarcodes::noteIndexes(const QString& note)
{
    m_indexes->setVisible(note.startsWith("Without"));
    m_indexNote = note;
    // Puts the note on show together with any remark about the dates, and runs the query again.
    applySearch();
}

// A row being edited is posted before the window goes, or the window stays with it.
void TFindBarcodes::closeEvent(QCloseEvent* event)
{
    // A negative row means that none is being edited, and then post is not called at all. When
    // post fails, the window stays open so that the typed values are not lost.
    if (m_model->editedRow() >= 0 && !m_model->post()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TFindBarcodes::copyClick()
{
    // With everything selected the size comes from the model, not from a list of positions.
    const qint64 count = m_grid->allSelected() ? m_model->matches() : m_grid->selectedPositions().size();
    if (count == 0)
        return;
    if (count > copyLimit) {
        showError(QString("The clipboard takes up to %1 rows at a time, and %2 are selected. Export them instead "
                          "(Export...), or select fewer.")
                      .arg(copyLimit)
                      .arg(count));
        return;
    }
    // A full selection is one run from position 0. The limit checked above keeps the count well
    // within an int.
    const QList<std::pair<int, int>> ranges =
        m_grid->allSelected() ? QList<std::pair<int, int>>{{0, int(count)}} : runs(m_grid->selectedPositions());
    // The field names form the first line, and the values below follow the same order, with a tab
    // between fields.
    QString text = m_model->fields().join('\t') + '\n';
    for (const auto& [first, rows] : ranges) {
        for (const dataset::QueryRow& row : m_model->rowsAt(first, rows)) {
            QStringList fields;
            for (const QVariant& value : row.values)
                fields << pastedField(value.toString());
            text += fields.join('\t') + '\n';
        }
    }
    QApplication::clipboard()->setText(text);
}

void TFindBarcodes::deleteClick()
{
    if (m_grid->allSelected()) {
        const QString count = m_model->countKnown() ? QString::number(m_model->matches())
                                                    : "about " + QString::number(m_model->matches());
        // Cancel is the default button, so pressing Enter by habit deletes nothing.
        if (QMessageBox::question(this, "Delete Rows",
                                  QString("Delete all %1 rows that match, in one step?").arg(count),
                                  QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Ok)
            return;
        // The model removes what matches its query, so no positions or keys have to be gathered
        // first, however many rows there are.
        const qint64 removed = m_model->removeMatches();
        setNote(QString("Deleted %1 rows.").arg(removed));
        return;
    }
    const QList<int> positions = m_grid->selectedPositions();
    if (positions.isEmpty())
        return;
    const QString what = positions.size() == 1 ? QString("1 row") : QString("%1 rows").arg(positions.size());
    if (QMessageBox::question(this, "Delete Rows", QString("Delete %1?").arg(what),
                              QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    // Positions are only places in the current order, and they shift as rows go. Every key is
    // therefore collected before the first row is removed.
    QVector<QVariant> keys;
    for (const auto& [first, rows] : runs(positions))
        for (const dataset::QueryRow& row : m_model->rowsAt(first, rows))
            keys << row.mark.key;
    const int removed = m_model->removeKeys(keys);
    // States the number the model returns, which need not equal the number selected.
    setNote(removed == 1 ? QString("Deleted 1 row.") : QString("Deleted %1 rows.").arg(removed));
}

void TFindBarcodes::exportTo(const QString& file)
{
    exportTo(file, selectionFormula());
}

// Takes the formula ready made, so exportClick can work it out, and be refused, before it asks for
// a file.
void TFindBarcodes::exportTo(const QString& file, const QString& formula)
{
    m_report->setOutputFile(file);
    m_report->setPropertyByDispId(reportengine::ReportControl::ReportFileName, wide("barcode export.rpt"));
    m_report->setPropertyByDispId(reportengine::ReportControl::ReportTitle, wide("Barcode Export Report"));
    m_report->setPropertyByDispId(reportengine::ReportControl::Destination, std::uint32_t{2});
    m_report->setPropertyByDispId(reportengine::ReportControl::SelectionFormula, wide(formula));
    // Action comes last: it makes the control carry out the report with the properties set above,
    // and no other call follows to start it.
    m_report->setPropertyByDispId(reportengine::ReportControl::Action, std::int16_t{1});
}

void TFindBarcodes::exportClick()
{
    const QString formula = selectionFormula(); // before a file is asked for: it may refuse
    QString filter;
    QString file = QFileDialog::getSaveFileName(this, "Export Barcodes", "barcodes.csv",
                                                "CSV (*.csv);;Excel workbook (*.xlsx)", &filter);
    // An empty name means the dialog was cancelled.
    if (file.isEmpty())
        return;
    // The ending is completed from the chosen filter: "stock" becomes stock.xlsx under the Excel
    // filter and stock.csv under the other. "stock.CSV" is kept, and "stock.txt" becomes
    // stock.txt.csv under the CSV filter.
    if (!file.endsWith(".csv", Qt::CaseInsensitive) && !file.endsWith(".xlsx", Qt::CaseInsensitive))
        file += filter.startsWith("Excel") ? ".xlsx" : ".csv";
    exportTo(file, formula);
    setNote("Exported the rows shown to " + file + ".");
}

void TFindBarcodes::reportClick()
{
    // The export uses the same control, so the report's name, title, destination and formula are
    // all set again here; any left out would keep the value of the last export.
    m_report->setPropertyByDispId(reportengine::ReportControl::ReportFileName, wide("barcode report.rpt"));
    m_report->setPropertyByDispId(reportengine::ReportControl::ReportTitle, wide("Barcode Report"));
    m_report->setPropertyByDispId(reportengine::ReportControl::Destination, std::uint32_t{0});
    // If the formula is refused, the exception leaves before Action is set, and no report is made.
    m_report->setPropertyByDispId(reportengine::ReportControl::SelectionFormula, wide(selectionFormula()));
    m_report->setPropertyByDispId(reportengine::ReportControl::Action, std::int16_t{1});
}
