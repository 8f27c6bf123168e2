#pragma once

#include "app/TMainForm.h"
#include "browse/TFindBarcodes.h"
#include "dataset/QueryGrid.h"

#include <QAbstractItemModel>
#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace findwindow
{

// The Find Barcodes window as a person opens it: Ctrl+F on the shown main window.
inline TFindBarcodes* open(TMainForm& form)
{
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        qWarning("the main window did not show");
    form.activateWindow();
    QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
    auto* window = form.findChild<TFindBarcodes*>();
    if (!window || !QTest::qWaitForWindowExposed(window))
        qFatal("Ctrl+F opened no Find Barcodes window");
    return window;
}

// The barcode numbers its grid shows, top to bottom.
inline QStringList shownNumbers(TFindBarcodes* window)
{
    QStringList numbers;
    QAbstractItemModel* view = window->grid()->model();
    for (int row = 0; row < view->rowCount(); ++row)
        numbers << view->index(row, 0).data().toString();
    return numbers;
}

// What its Export writes of the rows shown, as CSV.
inline QByteArray exportedCsv(TFindBarcodes* window)
{
    QTemporaryDir folder;
    const QString file = folder.filePath("shown.csv");
    window->exportTo(file);
    QFile written(file);
    if (!written.open(QIODevice::ReadOnly))
        qFatal("the export wrote no %s", qPrintable(file));
    return written.readAll();
}

} // namespace findwindow
