#pragma once

#include <QString>

// The desktop services the tool calls and never examines: the default beep and the shell's
// "open" of a file, an address or a program. Tests substitute a recorder.
class Desktop {
public:
    virtual ~Desktop() = default;
    virtual void beep();
    // A document or web address, opened with the program the desktop associates with it.
    virtual void openDocument(const QString& fileOrAddress);
    // A program started on its own; parameterText is its command-line tail.
    virtual void startProgram(const QString& program, const QString& parameterText);
};
