#pragma once

#include "app/Desktop.h"

#include <QString>

#include <vector>

// Records what the tool asks of the desktop instead of doing it: beeps counted, launches kept in
// order with their exact arguments.
class RecordingDesktop : public Desktop {
public:
    struct Call {
        QString service;  // "openDocument" or "startProgram"
        QString target;
        QString parameterText;
    };

    void beep() override { ++beeps; }
    void openDocument(const QString& fileOrAddress) override
    {
        calls.push_back({QStringLiteral("openDocument"), fileOrAddress, {}});
    }
    void startProgram(const QString& program, const QString& parameterText) override
    {
        calls.push_back({QStringLiteral("startProgram"), program, parameterText});
    }

    int beeps = 0;
    std::vector<Call> calls;
};
