/*
 * Keeps one fixed table of commands and finds an entry in it by exact name; download and watch
 * each put options of their own before the store options they share.
 */
#include "CommandTable.h"

#include "DownloadCommands.h"
#include "ScannerCommands.h"

namespace
{

const QStringList kStoreOptions{QStringLiteral("into"), QStringLiteral("duplicates"), QStringLiteral("erase"),
                                QStringLiteral("spreadsheet-safe")};

} // namespace

const std::vector<Command>& commands()
{
    // Built on the first call and kept from then on, so the pointers that findCommand() gives out
    // stay valid. The fourth value, the default port, is filled in for doctor only; the other
    // commands need --port.
    static const std::vector<Command> table{
        {QStringLiteral("doctor"), {}, 0, QStringLiteral("COM1"), checkDoctor, runDoctor},
        {QStringLiteral("info"), {}, 0, {}, nullptr, runInfo},
        {QStringLiteral("download"),
         QStringList{QStringLiteral("csv")} + kStoreOptions,
         0,
         {},
         checkDownload,
         runDownload},
        {QStringLiteral("watch"),
         QStringList{QStringLiteral("csv-dir"), QStringLiteral("exec-time-limit")} + kStoreOptions,
         0,
         {},
         checkWatch,
         runWatch},
        {QStringLiteral("erase"), {}, 0, {}, nullptr, runErase},
        {QStringLiteral("get-time"), {}, 0, {}, nullptr, runGetTime},
        {QStringLiteral("set-time"), {}, 1, {}, checkSetTime, runSetTime},
    };
    return table;
}

const Command* findCommand(const QString& name)
{
    for (const Command& command : commands())
        if (command.name == name)
            return &command;
    return nullptr;
}
