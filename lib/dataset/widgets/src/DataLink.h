#pragma once

#include "dataset/DataSource.h"

#include <QPointer>

namespace dataset
{

// Points a data-aware control at a data source and rebinds it whenever the source's table
// changes.
template <typename Control>
void linkDataSource(Control* control, QPointer<DataSource>& link, DataSource* source, void (Control::*rebind)())
{
    if (link == source)
        return;
    if (link)
        QObject::disconnect(link, nullptr, control, nullptr);
    link = source;
    if (link)
        QObject::connect(link, &DataSource::dataSetChanged, control, rebind);
    (control->*rebind)();
}

} // namespace dataset
