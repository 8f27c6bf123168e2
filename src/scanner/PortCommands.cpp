#include "app/TMainForm.h"

#include "app/CommandGuard.h"
#include "ui_TMainForm.h"

// The item whose text the box shows, or -1 while typed text names none of them.
int32_t TMainForm::portBoxItemIndex() const
{
    return m_ui->cbPortID->findText(m_ui->cbPortID->currentText(), Qt::MatchFixedString);
}

// Outside the list (index -1 after typing) the port has no item, so its name is what was typed.
QString TMainForm::portName(int32_t index) const
{
    const QComboBox* box = m_ui->cbPortID;
    return index >= 0 && index < box->count() ? box->itemText(index) : box->currentText();
}

void TMainForm::cbPortIDChange()
{
    portIndex = portBoxItemIndex();
    logLine(portName(portIndex));
}

void TMainForm::btnOpenClick()
{
    lastResponse = m_scanner.openPort(portIndex);
    if (lastResponse == 0) {
        portOpen = true;
        logLine(portName(portIndex) + " Opened");
        setStatusPanel(2, portName(portIndex) + " Open");
    } else {
        portOpen = false;
        logLine("Attempt to open " + portName(portIndex) + " Failed");
        logReason(scannerReason(true));
        setStatusPanel(2, "No Open Port");
    }
}

void TMainForm::Timer1Timer()
{
    // A tick that comes while a command waits on the scanner must not call the library.
    if (m_command->painting())
        return;
    if (!portOpen) {
        setStatusPanel(1, "CTS: -");
        return;
    }
    const int32_t cts = m_scanner.cts();
    setStatusPanel(1, cts < 0 ? "CTS: -" : cts == 0 ? "CTS: Clear" : "CTS: Set");
}
