#include "about/HelpLocation.h"
#include "about/Settings.h"
#include "about/Tabout.h"
#include "app/Desktop.h"
#include "app/TMainForm.h"

#include <QFileInfo>
#include <QString>

namespace
{
// A bare name: the shell looks it up in the current working directory.
constexpr auto helpFile = "scanlet.chm";
} // namespace

// Debian has no viewer for compiled help by default, and opening the file there did nothing:
// without one (or without the file in the working folder), the same pages as HTML.
void TMainForm::Contents1Click()
{
    const QString compiled = QString::fromLatin1(helpFile);
    if (QFileInfo::exists(compiled) && m_desktop.hasViewerFor(compiled))
        m_desktop.openDocument(compiled);
    else
        m_desktop.openDocument(htmlHelpIndex());
}

void TMainForm::Checkforupdates1Click()
{
    m_desktop.startProgram(QString::fromUtf8(settings::updateAgentPath),
                           QStringLiteral("/au") + QString::fromUtf8(settings::updateProductCode) +
                               QStringLiteral(" /AppMenu"));
}

void TMainForm::About1Click()
{
    if (m_about)
        m_about->exec();
}
