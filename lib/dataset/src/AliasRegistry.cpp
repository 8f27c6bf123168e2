/*
 * Turns alias names into definitions of where tables are stored, and writes such definitions back
 * to the registry file. The program first hands its settings to setAliasRegistry(); the paths, the
 * default alias and the command hints are all taken from them. findAlias() reads the file afresh
 * on each call, picks the group through AliasFile and has readDefinition() check and convert it,
 * falling back to the built-in default only for the default alias. defineAlias() goes the other
 * way, replacing one group and saving the whole text. Anything wrong ends in fail() with a message
 * meant for the user.
 */
#include "AliasFile.h"
#include "AliasHints.h"
#include "SqlErrors.h"

#include "dataset/Alias.h"
#include "files/ConfigFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <limits>
#include <optional>

namespace dataset
{

namespace
{

// These names are both accepted from the driver line and written by defineAlias(). They must stay
// lower case, since the value read is lowered before it is compared.
constexpr auto sqliteName = "sqlite";
constexpr auto postgresName = "postgresql";

// One object for the whole process, made at the first call. While its folderName is empty,
// folderUnder() fails, and with it every lookup or definition that needs the registry's path.
AliasRegistry& registry()
{
    static AliasRegistry settings;
    return settings;
}

// The program's own folder under a standard location.
QString folderUnder(QStandardPaths::StandardLocation location)
{
    if (registry().folderName.isEmpty())
        fail("No alias registry is set up: the program must name its folder before it looks up an alias.");
    return QStandardPaths::writableLocation(location) + '/' + registry().folderName;
}

// Runs before a name is used in the file, so that it cannot hold characters with a meaning there,
// such as ']', ';' or '='.
void checkAliasName(const QString& alias)
{
    static const QRegularExpression valid("^[A-Za-z0-9_.-]+$");
    if (!valid.match(alias).hasMatch())
        fail(QString("The alias name \"%1\" is not valid: use letters, digits, '_', '-' and '.'.").arg(alias));
}

// Where the default alias points when no group defines it. Its folder also serves any SQLite group
// that has no folder line.
AliasDefinition builtInDefault()
{
    AliasDefinition def;
    def.name = registry().defaultAlias;
    def.folder = folderUnder(QStandardPaths::GenericDataLocation);
    def.builtIn = true;
    return def;
}

// The registry as it stands; a missing file defines nothing.
AliasFile readRegistry()
{
    const QString path = aliasRegistryPath();
    const files::ConfigRead read = files::readConfigFile(path);
    if (read.status == files::ConfigRead::Status::Refused)
        fail("Cannot read the alias registry: " + read.problem);
    return AliasFile::parse(read.bytes, path);
}

// The keys of each driver, as they are written in messages; a key matches whatever its case.
const QStringList commonKeys{"driver", "busyTimeoutMs"};
// A key belongs in one of these lists or in commonKeys: readDefinition() refuses those of the
// other driver. A new key must also be read there and written in defineAlias(), and a new common
// one added to keyList() by hand.
const QStringList sqliteKeys{"folder"};
const QStringList postgresKeys{"service", "host", "port", "database", "user"};

// Puts the driver first and the timeout last: for SQLite this gives "driver, folder and
// busyTimeoutMs".
QString keyList(bool sqlite)
{
    const QStringList keys = (sqlite ? QStringList{"driver"} + sqliteKeys : QStringList{"driver"} + postgresKeys)
                             << "busyTimeoutMs";
    return keys.sliced(0, keys.size() - 1).join(", ") + " and " + keys.back();
}

// Why the PostgreSQL driver cannot take this service name, or empty: it splits its options at ';'.
QString serviceNameProblem(const QString& service)
{
    // The text starts in lower case because readDefinition() puts the file and line before it;
    // defineAlias(), which has no line to name, raises the first letter.
    if (!service.contains(';'))
        return {};
    return QString("the service name \"%1\" holds a ';', which the PostgreSQL driver cannot pass on; rename the "
                   "service in pg_service.conf.")
        .arg(service);
}

// A whole number within [low, high], or nullopt; "12x" and a value too large for the type are none.
std::optional<int> wholeNumber(const QString& text, int low, int high)
{
    bool ok = false;
    // Read as 64 bits and checked against the range before it is narrowed, so that a large number
    // is refused instead of wrapping round to one that looks valid.
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return int(value);
}

// The definition that a group gives. Every line is checked: an unknown key, a key of the other
// driver, an empty value or a key given twice is named with its line, never passed over for a
// default, since that would store rows somewhere the user did not mean.
AliasDefinition readDefinition(const AliasFile& file, const AliasGroup& group, const QString& alias)
{
    const auto refuse = [&](int line, const QString& why) { fail(file.where(line) + ": " + why); };
    // Holds pointers into group.entries, so it must not outlive the file passed in.
    QHash<QString, const AliasEntry*> given; // by the key as written in messages
    for (const AliasEntry& entry : group.entries) {
        // Tested before the known keys, so that the user is told where a password belongs rather
        // than that the key is unknown.
        if (entry.key.compare("password", Qt::CaseInsensitive) == 0)
            refuse(entry.line, QString("the alias \"%1\" holds a password, which is never read from there: remove the "
                                       "line and keep the password in libpq's password file (~/.pgpass) instead.")
                                   .arg(alias));
        QString key;
        // Takes the spelling of the lists whatever the case in the file, so "Host" and "host" end
        // up as the same key and the second is caught below as a repeat.
        for (const QString& known : commonKeys + sqliteKeys + postgresKeys)
            if (entry.key.compare(known, Qt::CaseInsensitive) == 0)
                key = known;
        if (key.isEmpty()) {
            QString guess;
            // The guess goes into the message alone and is never acted on: "prot" suggests "port"
            // but is still refused.
            for (const QString& known : commonKeys + sqliteKeys + postgresKeys)
                if (oneSlipApart(entry.key.toLower(), known.toLower()))
                    guess = QString(" Did you mean \"%1\"?").arg(known);
            refuse(entry.line, QString("the alias \"%1\" has no key \"%2\": an SQLite alias takes %3, a PostgreSQL "
                                       "alias %4.%5")
                                   .arg(alias, entry.key, keyList(true), keyList(false), guess));
        }
        if (const AliasEntry* first = given.value(key))
            refuse(entry.line, QString("\"%1\" is given a second time (first on line %2); remove one of them.")
                                   .arg(key)
                                   .arg(first->line));
        if (entry.value.isEmpty())
            refuse(entry.line, QString("\"%1\" has no value; give it one, or remove the line.").arg(key));
        given.insert(key, &entry);
    }
    const auto value = [&](const QString& key) { return given.contains(key) ? given[key]->value : QString(); };
    // A key that was not given is reported at the group's header line.
    const auto line = [&](const QString& key) { return given.contains(key) ? given[key]->line : group.line; };

    AliasDefinition def;
    def.name = alias;
    // No driver line means SQLite, so a group with nothing in it is a valid alias with the default
    // folder.
    const QString driver = given.contains("driver") ? value("driver").toLower() : QString(sqliteName);
    if (driver != sqliteName && driver != postgresName)
        refuse(line("driver"), QString("the alias \"%1\" names the driver \"%2\"; use \"%3\" or \"%4\".")
                                   .arg(alias, value("driver"), sqliteName, postgresName));
    const bool sqlite = driver == sqliteName;
    const QString kind = sqlite
                             ? QString(given.contains("driver") ? "is SQLite" : "has no driver line, so it is SQLite")
                             : QString("is PostgreSQL");
    // Catches a PostgreSQL alias whose driver line was forgotten: host=db1 alone is refused with
    // "has no driver line, so it is SQLite" and the advice driver=postgresql, instead of quietly
    // opening an SQLite file.
    for (const QString& key : sqlite ? postgresKeys : sqliteKeys)
        if (given.contains(key))
            refuse(line(key),
                   QString("\"%1\" is a key of a%2 alias, but the alias \"%3\" %4. Use driver=%5, or remove "
                           "the line.")
                       .arg(key, sqlite ? " PostgreSQL" : "n SQLite", alias, kind, sqlite ? postgresName : sqliteName));
    if (sqlite) {
        def.folder = given.contains("folder") ? value("folder") : builtInDefault().folder;
    } else {
        def.driver = AliasDefinition::Driver::PostgreSQL;
        // Keys that were not given leave empty strings here, which describe() and defineAlias()
        // pass over.
        def.service = value("service");
        if (const QString problem = serviceNameProblem(def.service); !problem.isEmpty())
            refuse(line("service"), problem);
        def.host = value("host");
        def.database = value("database");
        def.user = value("user");
        if (given.contains("port")) {
            // The range starts at 1 because a port of 0 stands for none given in describe() and
            // defineAlias().
            const std::optional<int> port = wholeNumber(value("port"), 1, 65535);
            if (!port)
                refuse(line("port"), QString("port \"%1\" is not a port number (1 to 65535).").arg(value("port")));
            def.port = *port;
        }
    }
    if (given.contains("busyTimeoutMs")) {
        const std::optional<int> timeout = wholeNumber(value("busyTimeoutMs"), 0, std::numeric_limits<int>::max());
        if (!timeout)
            refuse(line("busyTimeoutMs"), QString("busyTimeoutMs \"%1\" is not a number of milliseconds from 0 to %2.")
                                              .arg(value("busyTimeoutMs"))
                                              .arg(std::numeric_limits<int>::max()));
        def.busyTimeoutMs = *timeout;
    }
    return def;
}

// " <lead> <command>", or nothing when the program names no command.
QString hint(const QString& lead, const QString& command)
{
    // The space in front lets callers append the result directly to a finished sentence, whether
    // or not there is a command.
    return command.isEmpty() ? QString() : ' ' + lead + ' ' + command;
}

} // namespace

void setAliasRegistry(const AliasRegistry& settings)
{
    registry() = settings;
}

QString aliasCommandHint(const QString& lead, const QString& alias)
{
    return registry().aliasCommand ? hint(lead, registry().aliasCommand(alias)) : QString();
}

QString createTableHint(const QString& alias, const QString& tableFileName)
{
    return registry().createTableCommand ? hint("Create it with:", registry().createTableCommand(alias, tableFileName))
                                         : QString();
}

QString AliasDefinition::describe() const
{
    // The PostgreSQL parts use libpq's own parameter names, so the registry's "database" appears
    // as dbname: host db1 and database shop give "PostgreSQL host=db1 dbname=shop".
    if (driver == Driver::SQLite)
        return QString("SQLite in the folder %1").arg(folder);
    QStringList parts;
    if (!service.isEmpty())
        parts << "service=" + service;
    if (!host.isEmpty())
        parts << "host=" + host;
    if (port)
        parts << "port=" + QString::number(port);
    if (!database.isEmpty())
        parts << "dbname=" + database;
    if (!user.isEmpty())
        parts << "user=" + user;
    return "PostgreSQL " + (parts.isEmpty() ? QString("(libpq defaults)") : parts.join(' '));
}

QString defaultAliasName()
{
    return registry().defaultAlias;
}

QString aliasRegistryPath()
{
    return folderUnder(QStandardPaths::GenericConfigLocation) + "/aliases.ini";
}

AliasDefinition findAlias(const QString& alias)
{
    checkAliasName(alias);
    const AliasFile file = readRegistry();
    // An exact match, letter case aside, comes first, so two defined aliases with similar names do
    // not disturb each other.
    const AliasGroup* group = file.find(alias);
    if (group)
        return readDefinition(file, *group, alias);
    const bool isDefault = alias == registry().defaultAlias;
    // Looked for before the built-in default is used: a misspelt group for the default alias would
    // otherwise be ignored, and rows would go to the default folder instead of the place the user
    // wrote down.
    if (const AliasGroup* near = file.nearMiss(alias)) {
        QString instead =
            QString("; to keep the built-in default for \"%1\" beside it, add an empty group [%1].").arg(alias);
        // The hint brings its own leading space, so only the ';' is put before it; without a
        // command the sentence just ends.
        if (!isDefault) {
            instead = aliasCommandHint("otherwise define it with:", alias);
            instead = instead.isEmpty() ? QString(".") : ";" + instead + " ...";
        }
        fail(file.where(near->line) + QString(": the group [%1] looks like a slip for the alias \"%2\", which no "
                                              "group defines. Rename it to [%2] if it is meant%3")
                                          .arg(near->name, alias, instead));
    }
    if (isDefault)
        return builtInDefault();
    QString define = aliasCommandHint("Define it with:", alias);
    if (!define.isEmpty())
        define += " ...";
    fail(QString("The database alias \"%1\" is not defined in %2.%3").arg(alias, file.fileName(), define));
}

void defineAlias(const AliasDefinition& def)
{
    checkAliasName(def.name);
    const bool sqlite = def.driver == AliasDefinition::Driver::SQLite;
    if (QString problem = serviceNameProblem(def.service); !problem.isEmpty()) {
        problem[0] = problem[0].toUpper();
        fail(problem);
    }
    QList<QPair<QString, QString>> entries{{"driver", sqlite ? sqliteName : postgresName}};
    // Empty values are left out, because readDefinition() refuses a key that has no value and the
    // alias could not be read again.
    const auto put = [&](const char* key, const QString& value) {
        if (!value.isEmpty())
            entries.append({key, value});
    };
    if (sqlite) {
        put("folder", def.folder);
    } else {
        put("service", def.service);
        put("host", def.host);
        if (def.port)
            put("port", QString::number(def.port));
        put("database", def.database);
        put("user", def.user);
    }
    put("busyTimeoutMs", QString::number(def.busyTimeoutMs));
    // A registry that cannot be read is mended by hand first: writing it would lose what it holds.
    const AliasFile file = readRegistry();
    // The folder may not exist before the first alias is defined. The result is not checked here,
    // as opening the file then fails and is reported below.
    QDir().mkpath(QFileInfo(file.fileName()).path());
    QSaveFile out(file.fileName());
    // The old group is dropped without going through find() or readDefinition(), so defining an
    // alias anew also replaces a group given twice or one with wrong keys.
    const QByteArray text = file.replaced(def.name, entries);
    // QSaveFile writes to a temporary file and puts it in place only at commit(), so a failure at
    // any of the three steps leaves the previous registry as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        fail(QString("Cannot write the alias registry %1: %2.").arg(file.fileName(), out.errorString()));
}

} // namespace dataset
