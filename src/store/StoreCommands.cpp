#include "app/TMainForm.h"

#include "ui_TMainForm.h"

#include "dataset/DBGrid.h"
#include "dataset/DBNavigator.h"
#include "dataset/DataSource.h"
#include "dataset/Table.h"
#include "scanlet/ScanletAliases.h"

#include <QMessageBox>

void TMainForm::openStore()
{
    scanlet::useScanletAliases();
    targetOutput = new dataset::Table(this);
    targetOutput->setTableName(scanlet::tableFile);
    targetOutput->setDatabaseName(scanlet::aliasName);
    targetOutput->open();
    sourceOutput = new dataset::DataSource(this);
    sourceOutput->setDataSet(targetOutput);
    m_ui->DBGrid1->setDataSource(sourceOutput);
    m_ui->DBNavigator1->setDataSource(sourceOutput);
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

    int count = 0;
    targetOutput->First();
    while (!targetOutput->Eof()) {
        ++count;
        targetOutput->Next();
    }
    if (count == 0)
        return;

    targetOutput->Last();
    for (int i = 0; i < count; ++i) {
        targetOutput->Delete();
        targetOutput->Last();
    }
}
