#pragma once

#include "app/Desktop.h"

#include <QStringList>

// Records what the tool asks of the desktop instead of doing it.
class RecordingDesktop : public Desktop {
public:
    void beep() override { ++beeps; }
    void openDocument(const QString& fileOrAddress) override { openedDocuments << fileOrAddress; }
    void startProgram(const QString& program, const QString& parameterText) override
    {
        startedPrograms << program + ' ' + parameterText;
    }

    int beeps = 0;
    QStringList openedDocuments;
    QStringList startedPrograms;
};
