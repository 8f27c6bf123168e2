#include "about/Settings.h"
#include "about/Tabout.h"
#include "app/Desktop.h"
#include "app/TMainForm.h"

#include <QString>

namespace
{
// A bare name: the shell looks it up in the current working directory.
constexpr auto helpFile = "scanlet.chm";
} // namespace

void TMainForm::Contents1Click()
{
    m_desktop.openDocument(QString::fromLatin1(helpFile));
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
