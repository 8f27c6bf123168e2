/*
 * Stands in for the desktop in tests: the three actions append to one shared list, so their order
 * across services can be compared, while the two yes-or-no questions go to lists of their own and
 * are answered from flags a test can set beforehand. The class clears none of these lists, so
 * counts run over the object's whole life.
 */
#pragma once

#include "app/Desktop.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

// A Desktop that launches nothing and remembers each call in order.
class RecordingDesktop : public Desktop
{
  public:
    struct Call {
        QString service; // "beep", "openDocument" or "startProgram"
        QString target;
        QString parameterText;
        // Compares all three fields, so an expected beep has an empty target and parameterText.
        bool operator==(const Call&) const = default;
    };

    void beep() override { calls.push_back({QStringLiteral("beep"), {}, {}}); }
    void openDocument(const QString& fileOrAddress) override
    {
        calls.push_back({QStringLiteral("openDocument"), fileOrAddress, {}});
    }
    bool hasViewerFor(const QString& file) override
    {
        viewerQueries << file;
        return viewerExists;
    }
    void startProgram(const QString& program, const QString& parameterText) override
    {
        calls.push_back({QStringLiteral("startProgram"), program, parameterText});
    }

    bool programExists(const QString& program) override
    {
        programQueries << program;
        return agentExists;
    }

    int beepCount() const
    {
        return static_cast<int>(
            std::count_if(calls.begin(), calls.end(), [](const Call& c) { return c.service == "beep"; }));
    }

    std::vector<Call> calls;
    bool viewerExists = false;
    QStringList viewerQueries;
    bool agentExists = true; // the update agent, as a build that configures one has it
    QStringList programQueries;
};
