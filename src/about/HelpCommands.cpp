#include "about/HelpLocation.h"
#include "about/Settings.h"
#include "about/Tabout.h"
#include "app/Desktop.h"
#include "app/TMainForm.h"

#include <QFileInfo>
#include <QMessageBox>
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

// Started where it was configured; on a system without it (a Windows path on Linux, the
// default), nothing happened at all: the box says where updates come from instead.
void TMainForm::Checkforupdates1Click()
{
    const QString agent = QString::fromUtf8(settings::updateAgentPath);
    if (!m_desktop.programExists(agent)) {
        QMessageBox box(QMessageBox::Information, "Check for updates",
                        QString("This system has no update agent (%1 does not exist). Scanlet's updates come from "
                                "the system's package manager: install them with your software updater, or with "
                                "sudo apt update && sudo apt upgrade.")
                            .arg(agent),
                        QMessageBox::Ok, this);
        box.setObjectName("noUpdateAgent");
        box.exec();
        return;
    }
    m_desktop.startProgram(agent, QStringLiteral("/au") + QString::fromUtf8(settings::updateProductCode) +
                                      QStringLiteral(" /AppMenu"));
}

void TMainForm::About1Click()
{
    if (m_about)
        m_about->exec();
}
