#include "AliasHints.h"
#include "SqlErrors.h"

#include "dataset/Alias.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace dataset
{

namespace
{

constexpr auto sqliteName = "sqlite";
constexpr auto postgresName = "postgresql";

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

void checkAliasName(const QString& alias)
{
    static const QRegularExpression valid("^[A-Za-z0-9_.-]+$");
    if (!valid.match(alias).hasMatch())
        fail(QString("The alias name \"%1\" is not valid: use letters, digits, '_', '-' and '.'.").arg(alias));
}

AliasDefinition builtInDefault()
{
    AliasDefinition def;
    def.name = registry().defaultAlias;
    def.folder = folderUnder(QStandardPaths::GenericDataLocation);
    def.builtIn = true;
    return def;
}

// " <lead> <command>", or nothing when the program names no command.
QString hint(const QString& lead, const QString& command)
{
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

QString aliasRegistryPath()
{
    return folderUnder(QStandardPaths::GenericConfigLocation) + "/aliases.ini";
}

AliasDefinition findAlias(const QString& alias)
{
    checkAliasName(alias);
    QSettings ini(aliasRegistryPath(), QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        fail(QString("Cannot read the alias registry %1: it is malformed.").arg(ini.fileName()));
    if (!ini.childGroups().contains(alias)) {
        if (alias == registry().defaultAlias)
            return builtInDefault();
        QString define = aliasCommandHint("Define it with:", alias);
        if (!define.isEmpty())
            define += " ...";
        fail(QString("The database alias \"%1\" is not defined in %2.%3").arg(alias, ini.fileName(), define));
    }
    ini.beginGroup(alias);
    const auto refuse = [&](const QString& why) {
        fail(QString("The alias \"%1\" in %2 %3").arg(alias, ini.fileName(), why));
    };
    if (ini.contains("password"))
        refuse("holds a password, which is never read from there: remove the line and keep the password in "
               "libpq's password file (~/.pgpass) instead.");
    AliasDefinition def;
    def.name = alias;
    const QString driver = ini.value("driver", sqliteName).toString();
    if (driver == sqliteName) {
        def.folder = ini.value("folder").toString();
        if (def.folder.isEmpty())
            def.folder = builtInDefault().folder;
    } else if (driver == postgresName) {
        def.driver = AliasDefinition::Driver::PostgreSQL;
        def.service = ini.value("service").toString();
        def.host = ini.value("host").toString();
        def.port = ini.value("port", 0).toInt();
        def.database = ini.value("database").toString();
        def.user = ini.value("user").toString();
    } else {
        refuse(QString("names the driver \"%1\"; use \"%2\" or \"%3\".").arg(driver, sqliteName, postgresName));
    }
    bool ok = true;
    def.busyTimeoutMs = ini.value("busyTimeoutMs", def.busyTimeoutMs).toInt(&ok);
    if (!ok || def.busyTimeoutMs < 0)
        refuse("has a busyTimeoutMs that is not a number of milliseconds.");
    return def;
}

void defineAlias(const AliasDefinition& def)
{
    checkAliasName(def.name);
    QDir().mkpath(QFileInfo(aliasRegistryPath()).path());
    QSettings ini(aliasRegistryPath(), QSettings::IniFormat);
    ini.remove(def.name);
    ini.beginGroup(def.name);
    if (def.driver == AliasDefinition::Driver::SQLite) {
        ini.setValue("driver", sqliteName);
        ini.setValue("folder", def.folder);
    } else {
        ini.setValue("driver", postgresName);
        const auto put = [&](const char* key, const QString& value) {
            if (!value.isEmpty())
                ini.setValue(key, value);
        };
        put("service", def.service);
        put("host", def.host);
        if (def.port)
            ini.setValue("port", def.port);
        put("database", def.database);
        put("user", def.user);
    }
    ini.setValue("busyTimeoutMs", def.busyTimeoutMs);
    ini.endGroup();
    ini.sync();
    if (ini.status() != QSettings::NoError)
        fail(QString("Cannot write the alias registry %1.").arg(ini.fileName()));
}

} // namespace dataset
