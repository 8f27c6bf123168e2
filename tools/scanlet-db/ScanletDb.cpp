#include "ScanletDb.h"

#include "dataset/Alias.h"
#include "dataset/DatabaseError.h"
#include "dataset/Sql.h"
#include "scanlet/CommandLine.h"
#include "scanlet/CreateBarcodeTable.h"
#include "scanlet/ScanletAliases.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>

#include <exception>
#include <optional>

namespace
{

constexpr auto connectionName = "scanlet-db";
const QString program = QStringLiteral("scanlet-db");
const QStringList commands{"init", "info", "alias"};

const char* const description = R"(Creates and inspects Scanlet's barcode table.

Commands:
  init                 create the alias's barcode table if it does not exist (an existing one is
                       never touched)
  info                 show where the alias points and how many rows its table holds
  alias NAME           show the alias NAME, or define it with --sqlite or --postgres

Aliases live in %1 (see README.md, "Where the data lives").
Passwords are never stored there: use libpq's password file (~/.pgpass) or peer authentication.

Exit status: 0 success, 1 failure, 2 usage error.)";

// Says what was wrong with the command line; returns the usage exit status.
int usage(QTextStream& err, const QString& message)
{
    err << scanlet::usageText(program, message);
    return scanlet::kExitUsage;
}

// Opens the alias's database for one command and closes it afterwards.
class Connection
{
  public:
    Connection(const dataset::AliasDefinition& alias, const QString& table, dataset::OpenMode mode)
        : m_db(dataset::openDatabase(alias, table, connectionName, mode))
    {
    }
    ~Connection() { dataset::closeConnection(m_db, connectionName); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    const QSqlDatabase& db() const { return m_db; }

  private:
    QSqlDatabase m_db;
};

int init(const dataset::AliasDefinition& alias, const QString& table, QTextStream& out)
{
    const QString where = dataset::tableLocation(alias, table);
    if (scanlet::createBarcodeTable(alias, table))
        out << "Created the table " << where << " for the alias \"" << alias.name << "\".\n";
    else
        out << "The table " << where << " already exists; it was left as it is.\n";
    return 0;
}

int info(const dataset::AliasDefinition& alias, const QString& table, QTextStream& out)
{
    out << "Alias:  " << alias.name
        << (alias.builtIn ? QString(" (built-in default)") : " (defined in " + dataset::aliasRegistryPath() + ")")
        << "\n";
    out << "Points: " << alias.describe() << "\n";
    out << "Table:  " << dataset::tableLocation(alias, table) << "\n";
    Connection connection(alias, table, dataset::OpenMode::ExistingTable);
    QSqlQuery count = dataset::execute(connection.db(),
                                       "SELECT COUNT(*) FROM " + dataset::quoteIdentifier(dataset::sqlTableName(table)),
                                       {}, "Cannot count the rows");
    if (!count.next())
        throw dataset::DatabaseError("Cannot count the rows: " + count.lastError().text());
    out << "Rows:   " << count.value(0).toLongLong() << "\n";
    return 0;
}

// The option's value as a whole number of at least 0 (absent: fallback); nullopt, after saying
// why, when it is not one.
std::optional<int> numberOption(const QCommandLineParser& parser, const QString& option, int fallback, QTextStream& err)
{
    if (!parser.isSet(option))
        return fallback;
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (ok && value >= 0)
        return value;
    usage(err, "--" + option + " needs a whole number of 0 or more, not \"" + parser.value(option) + "\"");
    return std::nullopt;
}

int alias(const QCommandLineParser& parser, const QString& name, QTextStream& out, QTextStream& err)
{
    const bool sqlite = parser.isSet("sqlite");
    const bool postgres = parser.isSet("postgres");
    if (sqlite && postgres)
        return usage(err, "choose one of --sqlite and --postgres");
    if (sqlite || postgres) {
        dataset::AliasDefinition def;
        def.name = name;
        const std::optional<int> port = numberOption(parser, "port", 0, err);
        const std::optional<int> busyTimeout = numberOption(parser, "busy-timeout", def.busyTimeoutMs, err);
        if (!port || !busyTimeout)
            return scanlet::kExitUsage;
        def.port = *port;
        def.busyTimeoutMs = *busyTimeout;
        if (sqlite) {
            def.folder = parser.value("sqlite");
        } else {
            def.driver = dataset::AliasDefinition::Driver::PostgreSQL;
            def.service = parser.value("service");
            def.host = parser.value("host");
            def.database = parser.value("database");
            def.user = parser.value("user");
        }
        dataset::defineAlias(def);
        out << "Defined the alias \"" << name << "\" in " << dataset::aliasRegistryPath() << ".\n";
    }
    const dataset::AliasDefinition def = dataset::findAlias(name);
    out << name << ": " << def.describe() << "; writes wait up to " << def.busyTimeoutMs << " ms for another writer\n";
    return 0;
}

} // namespace

int runScanletDb(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    scanlet::useScanletAliases();
    QCommandLineParser parser;
    parser.setApplicationDescription(QString(description).arg(dataset::aliasRegistryPath()));
    parser.addPositionalArgument("command", "init, info or alias", "COMMAND [ARGS]");
    parser.addOptions({
        {"alias", QString("The alias to use (default: %1).").arg(scanlet::aliasName), "name", scanlet::aliasName},
        {"table", QString("The table file name (default: %1).").arg(scanlet::tableFile), "file", scanlet::tableFile},
        {"sqlite", "alias: point NAME at an SQLite folder.", "folder"},
        {"postgres", "alias: point NAME at PostgreSQL (with the options below)."},
        {"service", "alias --postgres: libpq service name.", "service"},
        {"host", "alias --postgres: host name or socket folder.", "host"},
        {"port", "alias --postgres: port.", "port"},
        {"database", "alias --postgres: database name.", "database"},
        {"user", "alias --postgres: user name.", "user"},
        {"busy-timeout", "alias: how long a write waits for another writer.", "ms"},
    });
    const scanlet::StandardOptions standard = scanlet::addStandardOptions(parser);
    if (!parser.parse(QStringList{program} + arguments))
        return usage(err, parser.errorText());
    if (parser.isSet(standard.help)) {
        out << scanlet::helpText(parser, program);
        return scanlet::kExitOk;
    }
    if (parser.isSet(standard.version)) {
        out << program << " " << QCoreApplication::applicationVersion() << "\n";
        return scanlet::kExitOk;
    }
    const QStringList positional = parser.positionalArguments();
    const QString command = positional.value(0);
    if (command.isEmpty())
        return usage(err, "no command given");
    if (!commands.contains(command))
        return usage(err, "unknown command '" + command + "' (commands: " + commands.join(", ") + ")");
    const qsizetype wanted = command == "alias" ? 2 : 1;
    if (positional.size() < wanted)
        return usage(err, command + " needs an alias NAME");
    if (positional.size() > wanted)
        return usage(err, "too many arguments for " + command);
    try {
        if (command == "init")
            return init(dataset::findAlias(parser.value("alias")), parser.value("table"), out);
        if (command == "info")
            return info(dataset::findAlias(parser.value("alias")), parser.value("table"), out);
        return alias(parser, positional[1], out, err);
    } catch (const std::exception& error) {
        out.flush();
        err << program << ": " << error.what() << "\n";
        return scanlet::kExitFailure;
    }
}
