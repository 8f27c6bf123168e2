#include "app/TMainForm.h"

#include "app/CommandGuard.h"
#include "ui_TMainForm.h"

#include "dataset/DBGrid.h"
#include "dataset/DBNavigator.h"
#include "dataset/DataSource.h"
#include "dataset/Table.h"
#include "dataset/TableModel.h"
#include "scanlet/CreateBarcodeTable.h"
#include "scanlet/ScanletAliases.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>

namespace
{

constexpr int kRowCountPanel = 0;
// The progress text is written about as often as the window paints.
constexpr qint64 kProgressIntervalMs = 30;

// Someone who starts the tool from the desktop menu on a new account has no terminal to run
// scanlet-db init in: the built-in default alias's table is created as that would create it.
// A table missing where a configured alias points is left to the message that says so.
QString createDefaultTableIfMissing()
{
    const dataset::AliasDefinition alias = dataset::findAlias(scanlet::aliasName);
    if (!alias.builtIn || alias.driver != dataset::AliasDefinition::Driver::SQLite ||
        QFileInfo::exists(QDir(alias.folder).filePath(scanlet::tableFile)))
        return {};
    scanlet::createBarcodeTable(alias);
    return "Created the barcode table " + dataset::tableLocation(alias, scanlet::tableFile);
}

} // namespace

void TMainForm::openStore()
{
    scanlet::useScanletAliases();
    m_startupNote = createDefaultTableIfMissing();
    targetOutput = new dataset::Table(this);
    targetOutput->setTableName(scanlet::tableFile);
    targetOutput->setDatabaseName(scanlet::aliasName);
    targetOutput->open();
    // A shared table's server that restarted is connected to again; the log says when.
    connect(targetOutput, &dataset::Table::reconnected, this, [this](const QString& note) { logReason(note); });
    sourceOutput = new dataset::DataSource(this);
    sourceOutput->setDataSet(targetOutput);
    m_ui->DBGrid1->setDataSource(sourceOutput);
    m_ui->DBNavigator1->setDataSource(sourceOutput);
    followRowCount();
}

// The number of rows stored, in a status panel, caught up once per turn of the event loop.
void TMainForm::followRowCount()
{
    auto* update = new QTimer(this);
    update->setSingleShot(true);
    update->setInterval(0);
    connect(update, &QTimer::timeout, this, &TMainForm::showRowCount);
    // Restarting a running timer costs more than the rest of a posted row's bookkeeping.
    const auto later = [update] {
        if (!update->isActive())
            update->start();
    };
    connect(targetOutput, &dataset::Table::reset, update, later);
    connect(targetOutput, &dataset::Table::counted, update, later);
    connect(targetOutput, &dataset::Table::rowChanged, update, later);
    connect(targetOutput, &dataset::Table::rowRemoved, update, later);
    update->start();
}

void TMainForm::showRowCount()
{
    // A big table is counted in the background; until then the panel says nothing rather than a guess.
    if (!targetOutput->active() || !targetOutput->countKnown()) {
        setStatusPanel(kRowCountPanel, QString());
        return;
    }
    const int rows = targetOutput->recordCount();
    setStatusPanel(kRowCountPanel, rows == 1 ? QString("1 row") : QString("%1 rows").arg(rows));
}

// Leaving the tool must not drop the row the user was editing: a cell still open goes to the
// row, and the row is posted. A refusal throws, and the tool stays.
void TMainForm::postPendingEdit()
{
    m_ui->DBGrid1->commitEdit();
    const dataset::Table::State state = targetOutput->state();
    if (state == dataset::Table::State::Edit || state == dataset::Table::State::Insert)
        targetOutput->Post();
}

void TMainForm::Button3Click()
{
    QMessageBox confirmation(QMessageBox::NoIcon, "Delete All", "Are you sure?", QMessageBox::Ok | QMessageBox::Cancel,
                             this);
    confirmation.setDefaultButton(QMessageBox::Ok);
    if (confirmation.exec() != QMessageBox::Ok)
        return;

    // The window paints while the rows go, as during a download: a person sees it work.
    m_command->waitStarts();
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QElapsedTimer sinceShown;
    const auto show = [&](const auto& text) {
        if (!sinceShown.isValid() || sinceShown.elapsed() >= kProgressIntervalMs) {
            setStatusPanel(kProgressPanel, text());
            sinceShown.start();
        }
        m_command->keepPainting();
    };

    int count = 0;
    targetOutput->First();
    while (!targetOutput->Eof()) {
        ++count;
        targetOutput->Next();
        show([&] { return "Counting " + english.toString(count); });
    }
    if (count == 0)
        return;

    targetOutput->Last();
    for (int i = 0; i < count; ++i) {
        targetOutput->Delete();
        targetOutput->Last();
        show([&] { return QString("Deleting %1 of %2").arg(english.toString(i + 1), english.toString(count)); });
    }
}
