/*
 * Reads the command line of scanlet-db, checks it and calls the function of the command it names.
 * runScanletDb parses the arguments, answers help and version, refuses options of other commands
 * and wrong argument counts, and then dispatches. The helpers before it turn option texts into
 * values or requests; when a text is wrong they explain it on err and the run ends with the usage
 * status. Exceptions end here too: failingWith adds a sentence on what was left unchanged, and the
 * handlers in runScanletDb report the others.
 */
#include "ScanletDb.h"

#include "BackupCommands.h"
#include "CatalogueCommands.h"
#include "CatalogueFile.h"
#include "CountRows.h"
#include "DownloadList.h"
#include "FindCommand.h"
#include "Import.h"
#include "IndexCommand.h"

#include "dataset/Alias.h"
#include "scanlet/CommandLine.h"
#include "scanlet/CreateBarcodeTable.h"
#include "scanlet/DownloadHistory.h"
#include "scanlet/ScanletAliases.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <exception>
#include <optional>
#include <tuple>
#include <utility>

namespace
{

const QString program = QStringLiteral("scanlet-db");
// runScanletDb accepts only these words. A new command also needs its argument count and its own
// branch there, because the dispatch ends by running restore for whatever is left; the help text
// and the positional argument's description list the commands separately.
const QStringList commands{"init",    "info",      "alias",     "import", "backup",
                           "restore", "downloads", "catalogue", "find",   "index"};

// This is a pattern for QString::arg: runScanletDb puts the path of the alias registry in place of
// %1, so that marker cannot be used for anything else in the text.
const char* const description = R"(Creates, inspects, fills, backs up and restores Scanlet's barcode table.

Commands:
  init                 create the alias's barcode table if it does not exist (an existing one is
                       never touched)
  info                 show where the alias points and how many rows its table holds
  alias NAME           show the alias NAME, or define it with --sqlite or --postgres
  import FILE          add the rows of a Paradox table (FILE.db, such as the Windows tool's
                       output.db) or of a CSV file to the alias's table, all in one transaction:
                       a failure anywhere leaves the table as it was. Paradox fields and CSV
                       headings are matched by name ("Barcode number", "Barcode type",
                       "Timestamp"; other columns are left out); a CSV file without headings
                       needs --columns. CSV: RFC 4180, separated by commas, semicolons or tabs
                       (as its first line shows), in UTF-8 or else Windows-1252; a regular file,
                       a FIFO, or - for standard input, a record at most 1 MiB. A Paradox
                       table's records are what its data blocks hold, whatever its header
                       counts (both counts are named where they differ).
  backup FILE          copy the alias's table into the SQLite file FILE, consistently while
                       Scanlet may be writing (SQLite's online backup; a PostgreSQL table's rows
                       are copied the same way), checked with SQLite's integrity check
  restore FILE         replace the rows of the alias's table with those of a backup, in one
                       transaction, after asking (or with --yes)
  downloads            list the download history: one line for each download and import,
                       oldest first (--since: only those started since then)
  catalogue import FILE
                       store the items of a CSV file in the catalogue beside the barcode table
                       (the table catalogue; the barcode table is never changed), in one
                       transaction: --replace swaps the catalogue for the file's items, --merge
                       adds them and updates those listed by barcode. Headings, in any case:
                       Barcode (or Barcode number), Name, Expected, Location, Price; a file
                       without them needs --columns barcode,name,expected[,location][,price].
                       Barcodes are text (leading zeros stay); a barcode listed twice, an empty
                       one, or a quantity or price that is no number of 0 or more is refused
                       with its line. A decimal comma is read where semicolons separate.
  catalogue show [BARCODE]
                       every item as CSV with headings, or the item that BARCODE matches: the
                       same text, or for EAN-8, EAN-13, UPC-A, UPC-E (expanded) and ITF-14 the
                       same GTIN-14 once padded with leading zeros
  catalogue clear      remove every item of the catalogue, after asking (or with --yes)
  find [TEXT]          print the rows whose barcode number contains TEXT (taken literally,
                       letter case too), narrowed by --type, --from, --to, --duplicates and
                       --bad-check, in the order of --sort; tab-separated (or CSV with
                       --csv), the count on standard error. Exit status as grep's: 0 rows match, 1 none do, 2 a
                       usage error or a failure.
  index                create the indexes that make find and the Find Barcodes window fast on
                       a big table (one per field), saying how long each took and its size

Aliases live in %1 (see README.md, "Where the data lives").
Passwords are never stored there: use libpq's password file (~/.pgpass) or peer authentication.

Exit status: 0 success, 1 failure (nothing is left half done), 2 usage error; find: as above.)";

// Says what was wrong with the command line; returns the usage exit status.
int usage(QTextStream& err, const QString& message)
{
    // The status is returned so that a caller can write "return usage(...)". The helpers that
    // return an optional use the message alone, and their callers return kExitUsage themselves.
    err << scanlet::usageText(program, message);
    return scanlet::kExitUsage;
}

int init(const dataset::AliasDefinition& alias, const QString& table, QTextStream& out)
{
    const QString where = dataset::tableLocation(alias, table);
    // The result tells a table just created from one that was there before, so the message fits
    // and a second init is no error.
    if (scanlet::createBarcodeTable(alias, table))
        out << "Created the table " << where << " for the alias \"" << alias.name << "\".\n";
    else
        out << "The table " << where << " already exists; it was left as it is.\n";
    // The history is made by its owner too, so that a user who may only add rows can record them.
    dataset::RowAppender appender(alias.name, table);
    // Reached in both cases, so running init for an existing barcode table calls
    // createHistoryTable as well.
    appender.writeBeside(scanlet::createHistoryTable);
    return 0;
}

int info(const dataset::AliasDefinition& alias, const QString& table, QTextStream& out)
{
    // The lines about the alias are written before the rows are counted, so they still appear when
    // countRows throws: the handler in runScanletDb flushes out before it reports the error.
    out << "Alias:  " << alias.name
        << (alias.builtIn ? QString(" (built-in default)") : " (defined in " + dataset::aliasRegistryPath() + ")")
        << "\n";
    out << "Points: " << alias.describe() << "\n";
    out << "Table:  " << dataset::tableLocation(alias, table) << "\n";
    out << "Rows:   " << countRows(alias, table) << "\n";
    return 0;
}

// The option's value as a whole number of at least 0 (absent: fallback); nullopt, after saying
// why, when it is not one.
std::optional<int> numberOption(const QCommandLineParser& parser, const QString& option, int fallback, QTextStream& err)
{
    if (!parser.isSet(option))
        return fallback;
    bool ok = false;
    // toInt clears ok for an empty text, for "5s" and for a number too large for an int such as
    // 3000000000, so these are refused in the same way as -1.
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
        // Both numbers are read before either is tested, so two wrong values give two messages in
        // one run. Without --busy-timeout the default of a fresh AliasDefinition stays.
        const std::optional<int> port = numberOption(parser, "port", 0, err);
        const std::optional<int> busyTimeout = numberOption(parser, "busy-timeout", def.busyTimeoutMs, err);
        if (!port || !busyTimeout)
            return scanlet::kExitUsage;
        def.port = *port;
        def.busyTimeoutMs = *busyTimeout;
        if (sqlite) {
            // The driver is not set here: this branch relies on the one a new AliasDefinition
            // starts with.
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
    // Reached with and without a definition. After defining, the alias is looked up again by name,
    // so the line shows what findAlias now returns and not the local values above.
    const dataset::AliasDefinition def = dataset::findAlias(name);
    out << name << ": " << def.describe() << "; writes wait up to " << def.busyTimeoutMs << " ms for another writer\n";
    return 0;
}

// The first argument that is neither an option nor an option's value.
QString commandWord(const QStringList& arguments)
{
    // Options whose value may follow as an argument of its own. In "--alias shop find" the scan
    // steps over shop and returns find; without the entry it would take shop for the command.
    // "--alias=shop" is a single argument and needs no step.
    static const QStringList valued{"--alias", "--table",    "--sqlite", "--service",      "--host",
                                    "--port",  "--database", "--user",   "--busy-timeout", "--columns",
                                    "--type",  "--from",     "--to",     "--sort"};
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!argument.startsWith('-'))
            return argument;
        // --duplicates has a value only when keep or skip comes next, so "--duplicates find" still
        // yields find. value(i + 1) gives an empty string past the end, so the option may also
        // stand last.
        if (valued.contains(argument) ||
            (argument == "--duplicates" && (arguments.value(i + 1) == "keep" || arguments.value(i + 1) == "skip")))
            ++i;
    }
    return {};
}

// The search that find's arguments describe, or nullopt after saying what is wrong with them.
std::optional<scanlet::BarcodeSearch> searchOptions(const QCommandLineParser& parser, const QString& text,
                                                    QTextStream& err)
{
    scanlet::BarcodeSearch search;
    search.text = text;
    search.type = parser.value("type");
    search.duplicatesOnly = parser.isSet("duplicates");
    search.badCheckOnly = parser.isSet("bad-check");
    // Both bounds go through one check by way of pointers to the search's members. The text is
    // stored as typed, and timestampBound serves here only to test it; an option that was not
    // given leaves its bound empty and untested.
    for (const auto& [option, bound] : {std::pair{"from", &search.from}, std::pair{"to", &search.to}}) {
        *bound = parser.value(option);
        if (parser.isSet(option) && !scanlet::timestampBound(*bound)) {
            usage(err, QString("--%1 takes a date YYYY-MM-DD or a time YYYY-MM-DD HH:MM[:SS], not \"%2\"")
                           .arg(option, *bound));
            return std::nullopt;
        }
    }
    if (parser.isSet("sort")) {
        const QStringList sort = parser.value("sort").split(':');
        const QStringList names{"number", "type", "timestamp"};
        // The position found here is also used as the index into barcodeFields(): timestamp is at
        // 2 and picks the third field. The two lists must therefore keep the same order.
        const qsizetype field = names.indexOf(sort.value(0));
        // "type:desc" splits into two parts and passes. "type:" has an empty second part and is
        // refused, and so is anything with a third part.
        if (field < 0 || sort.size() > 2 || (sort.size() == 2 && sort[1] != "desc" && sort[1] != "asc")) {
            usage(err, "--sort takes number, type or timestamp, with :desc for the reverse order, not \"" +
                           parser.value("sort") + "\"");
            return std::nullopt;
        }
        search.sortField = scanlet::barcodeFields().value(field);
        // value(1) is empty when no direction was given, which leaves the order ascending.
        search.descending = sort.value(1) == "desc";
    }
    return search;
}

// Runs a command that changes something; a failure's message ends by saying what it left as it was.
template <typename Command>
int failingWith(const char* leftAsItWas, QTextStream& out, QTextStream& err, Command command)
{
    // The exception is caught here and becomes an ordinary exit status, so the outer handler in
    // runScanletDb does not print a second message without the added sentence.
    try {
        return command();
    } catch (const std::exception& error) {
        out.flush();
        // leftAsItWas is appended directly to the error's text, so each caller's sentence begins
        // with a space.
        err << program << ": " << error.what() << leftAsItWas << "\n";
        return scanlet::kExitFailure;
    }
}

// The columns of --columns, or nullopt after saying what is wrong with them.
std::optional<QStringList> columnsOption(const QCommandLineParser& parser, QTextStream& err)
{
    // An empty list means that the option was not given, which is valid; nullopt is kept for a
    // wrong value.
    if (!parser.isSet("columns"))
        return QStringList();
    const QStringList columns = parser.value("columns").split(',');
    const QStringList names{"number", "type", "timestamp"};
    for (const QString& column : columns) {
        // A name may appear once, while - may be repeated: "number,-,-,timestamp" passes and
        // "number,type,type" does not.
        if (column != "-" && (!names.contains(column) || columns.count(column) > 1)) {
            usage(err, "--columns takes number, type, timestamp (each once) and -, separated by commas, not \"" +
                           parser.value("columns") + "\"");
            return std::nullopt;
        }
    }
    // Type and timestamp may be missing from the list, the number may not.
    if (!columns.contains("number")) {
        usage(err,
              "--columns must name the column that holds the barcode number, e.g. --columns number,type,timestamp");
        return std::nullopt;
    }
    return columns;
}

int runImport(const QCommandLineParser& parser, const QString& file, QTextStream& out, QTextStream& err)
{
    ImportRequest request;
    request.file = file;
    request.alias = parser.value("alias");
    request.tableFile = parser.value("table");
    const QString duplicates = parser.value("duplicates");
    // The option's default is keep, so an import without it passes this test.
    if (duplicates != "keep" && duplicates != "skip")
        return usage(err, "--duplicates takes keep or skip, not \"" + duplicates + "\"");
    request.duplicates =
        duplicates == "skip" ? dataset::RowAppender::Duplicates::SkipRepeats : dataset::RowAppender::Duplicates::Keep;
    request.dryRun = parser.isSet("dry-run");
    // Checked before failingWith takes over, so a wrong column list ends with the usage status and
    // not as a failed import.
    const std::optional<QStringList> columns = columnsOption(parser, err);
    if (!columns)
        return scanlet::kExitUsage;
    request.columns = *columns;
    return failingWith(" Nothing was imported: the table is as it was.", out, err,
                       [&] { return importFile(request, out, err); });
}

int runCatalogue(const QCommandLineParser& parser, const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    // The word catalogue is already cut off: entry 0 is the action, and entry 1 the FILE or
    // BARCODE if there is one.
    const QString action = arguments.value(0);
    const QString alias = parser.value("alias");
    const QString table = parser.value("table");
    if (action != "import" && action != "show" && action != "clear")
        return usage(err, "catalogue takes import FILE, show [BARCODE] or clear, not \"" + action + "\"");
    // runScanletDb has checked only that these options may go with catalogue. This narrows them to
    // one action, so that "catalogue show --yes" or "catalogue clear --dry-run" is refused instead
    // of having the option ignored.
    for (const auto& [option, owner] :
         {std::pair{"replace", "import"}, std::pair{"merge", "import"}, std::pair{"columns", "import"},
          std::pair{"dry-run", "import"}, std::pair{"yes", "clear"}}) {
        if (parser.isSet(option) && action != owner)
            return usage(err, QString("--%1 belongs to catalogue %2, not to catalogue %3").arg(option, owner, action));
    }
    // The action itself is counted, so clear takes nothing more, and import and show take one
    // argument at most.
    const qsizetype most = action == "clear" ? 1 : 2;
    if (arguments.size() > most)
        return usage(err, "too many arguments for catalogue " + action);
    // Without a BARCODE, value(1) passes an empty string. show changes nothing, so it needs no
    // sentence on the unchanged state, and its errors go to the handler in runScanletDb.
    if (action == "show")
        return catalogueShow(alias, table, arguments.value(1), out);
    if (action == "clear")
        return failingWith(" The catalogue is as it was.", out, err,
                           [&] { return catalogueClear(alias, table, parser.isSet("yes"), out); });
    if (arguments.size() < 2)
        return usage(err, "catalogue import needs a FILE");
    if (parser.isSet("replace") && parser.isSet("merge"))
        return usage(err, "choose one of --replace and --merge");
    CatalogueImportRequest request;
    request.file = arguments[1];
    request.alias = alias;
    request.tableFile = table;
    // When neither option is given, the request carries Unset, so catalogueImport can tell that no
    // choice was made.
    request.mode = parser.isSet("replace") ? CatalogueImportRequest::Mode::Replace
                   : parser.isSet("merge") ? CatalogueImportRequest::Mode::Merge
                                           : CatalogueImportRequest::Mode::Unset;
    request.dryRun = parser.isSet("dry-run");
    if (parser.isSet("columns")) {
        request.columns = parser.value("columns").split(',');
        const QStringList& names = CatalogueFile::columnNames();
        // The same rule as for import's columns, with the catalogue's own names: each at most
        // once, - as often as needed.
        for (const QString& column : request.columns)
            if (column != "-" && (!names.contains(column) || request.columns.count(column) > 1))
                return usage(err, "--columns takes barcode, name, expected, location, price (each once) and -, "
                                  "separated by commas, not \"" +
                                      parser.value("columns") + "\"");
        if (!request.columns.contains("barcode") || !request.columns.contains("expected"))
            return usage(err, "--columns must name the barcode and the expected quantity, e.g. --columns "
                              "barcode,name,expected");
    }
    return failingWith(" Nothing was stored: the catalogue is as it was.", out, err,
                       [&] { return catalogueImport(request, out); });
}

} // namespace

int runScanletDb(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    // Comes before the first use of the alias registry, which is the path put into the help text
    // below.
    scanlet::useScanletAliases();
    QCommandLineParser parser;
    parser.setApplicationDescription(QString(description).arg(dataset::aliasRegistryPath()));
    parser.addPositionalArgument(
        "command", "init, info, alias, import, backup, restore, downloads, catalogue, find or index", "COMMAND [ARGS]");
    // An entry with a third text takes a value, and a fourth is its default; the entries without
    // them are switches. With the defaults, value("alias"), value("table") and value("duplicates")
    // give a usable text even when the option is absent.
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
        {"duplicates",
         "import: keep (the default) adds every row; skip leaves out a row whose three fields are already in the "
         "table or earlier in the file. find (without a value): only rows whose number and type another row "
         "has too.",
         "keep|skip", "keep"},
        {"type", "find: only rows of this barcode type (exactly, e.g. EAN-13).", "type"},
        {"from", "find: only rows scanned from this date or time on (YYYY-MM-DD[ HH:MM[:SS]]).", "time"},
        {"to", "find: only rows scanned up to this time, or to the end of this date.", "time"},
        {"sort", "find: the order: number, type or timestamp, :desc for the reverse (default: as stored).",
         "field[:desc]"},
        {"bad-check", "find: only rows whose check digit is wrong or whose length does not fit their type "
                      "(EAN-13, EAN-8, UPC-A, UPC-E, Bookland, ITF-14); reads the whole table."},
        {"csv", "find: print CSV (RFC 4180, with a heading row) instead of tab-separated fields."},
        {"dry-run", "import, catalogue import: read and check everything, and say what it would add, changing "
                    "nothing."},
        {"yes", "restore, catalogue clear: go on without asking."},
        {"replace", "catalogue import: the file's items replace the whole catalogue."},
        {"merge", "catalogue import: add the file's items, updating those the catalogue lists by barcode."},
        {"since", "downloads: only those started since then (local time).", "YYYY-MM-DD[THH:MM:SS]"},
        {"columns",
         "import: the columns of a CSV file without headings, in order: number, type, timestamp, or - for a "
         "column to leave out (e.g. number,type,timestamp; number for the barcode only export). catalogue "
         "import: barcode, name, expected, location, price or -.",
         "list"},
    });
    const scanlet::StandardOptions standard = scanlet::addStandardOptions(parser);
    // find's --duplicates is a switch, import's takes a value.
    QStringList given = arguments;
    // QCommandLineParser has an option either take a value or not, so for find the bare switch is
    // given a value before parsing. Without this, "find --duplicates 400" would lose 400 as the
    // value of --duplicates; now it stays the text to search for. The change is made in a copy of
    // the arguments.
    if (commandWord(given) == "find")
        for (QString& argument : given)
            if (argument == "--duplicates")
                argument = "--duplicates=only";
    // The parser takes the first entry for the program's name, so one is put in front. parse()
    // reports an error by its result, where process() would end the program itself.
    if (!parser.parse(QStringList{program} + given))
        return usage(err, parser.errorText());
    // Help and version are answered before the command is looked at, so they work without one.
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
    // An option of another command is refused, not ignored: restore --dry-run must not restore.
    for (const auto& [option, owner, also] :
         {std::tuple{"duplicates", "import", "find"}, std::tuple{"dry-run", "import", "catalogue"},
          std::tuple{"columns", "import", "catalogue"}, std::tuple{"yes", "restore", "catalogue"},
          std::tuple{"replace", "catalogue", ""}, std::tuple{"merge", "catalogue", ""}, std::tuple{"type", "find", ""},
          std::tuple{"from", "find", ""}, std::tuple{"to", "find", ""}, std::tuple{"sort", "find", ""},
          std::tuple{"csv", "find", ""}, std::tuple{"bad-check", "find", ""}, std::tuple{"since", "downloads", ""}}) {
        // isSet is true only for options on the command line, so the default of --duplicates does
        // not trip this test for other commands. --columns passes for import and catalogue and is
        // refused for find.
        if (parser.isSet(option) && command != owner && command != also)
            return usage(err, QString("--%1 belongs to %2, not to %3").arg(option, owner, command));
    }
    // Handled before the general count of arguments, because its actions have limits of their own.
    // Import and clear report their failures through failingWith, so this handler is mainly for
    // show.
    if (command == "catalogue") {
        if (positional.size() < 2)
            return usage(err, "catalogue needs import FILE, show [BARCODE] or clear");
        try {
            return runCatalogue(parser, positional.mid(1), out, err);
        } catch (const std::exception& error) {
            out.flush();
            err << program << ": " << error.what() << "\n";
            return scanlet::kExitFailure;
        }
    }
    // After the rewriting above, this catches a value that was written out, such as "find
    // --duplicates=skip".
    if (command == "find" && parser.isSet("duplicates") && parser.value("duplicates") != "only")
        return usage(err, "find's --duplicates takes no value");
    // The command word is counted too: info alone is 1, "import FILE" is 2. For find 2 is only the
    // upper limit, since its TEXT may be left out.
    const qsizetype wanted =
        command == "init" || command == "info" || command == "index" || command == "downloads" ? 1 : 2;
    if (positional.size() < wanted && command != "find")
        return usage(err, command + (command == "alias" ? " needs an alias NAME" : " needs a FILE"));
    if (positional.size() > wanted)
        return usage(err, "too many arguments for " + command);
    // find has a handler of its own because status 1 already says that no row matched: a thrown
    // error has to end with another status than in the commands below.
    if (command == "find") {
        const std::optional<scanlet::BarcodeSearch> search = searchOptions(parser, positional.value(1), err);
        if (!search)
            return scanlet::kExitUsage;
        try {
            return findCommand(parser.value("alias"), parser.value("table"), *search,
                               parser.isSet("csv") ? FindFormat::Csv : FindFormat::Tabs, out, err);
        } catch (const std::exception& error) {
            out.flush();
            err << program << ": " << error.what() << "\n";
            return scanlet::kExitUsage; // as grep: an error is neither a match nor none
        }
    }
    // failingWith deals with the errors of import, index, backup and restore, so this handler
    // reports those of init, info, alias and downloads, among them an alias that cannot be found.
    try {
        if (command == "init")
            return init(dataset::findAlias(parser.value("alias")), parser.value("table"), out);
        if (command == "info")
            return info(dataset::findAlias(parser.value("alias")), parser.value("table"), out);
        if (command == "alias")
            return alias(parser, positional[1], out, err);
        if (command == "downloads") {
            QDateTime since;
            // since is assigned inside the condition, and only when the option is set. Otherwise
            // it stays invalid, which listDownloads takes as no limit, so a wrong text must be
            // refused here or it would list the whole history.
            if (parser.isSet("since") && !(since = sinceOption(parser.value("since"))).isValid())
                return usage(err,
                             "--since takes YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS, not \"" + parser.value("since") + "\"");
            return listDownloads(parser.value("alias"), parser.value("table"), since, out);
        }
        if (command == "import")
            return runImport(parser, positional[1], out, err);
        if (command == "index")
            return failingWith(" An index that was not finished is not there; the rows are as they were.", out, err,
                               [&] { return indexCommand(parser.value("alias"), parser.value("table"), out); });
        if (command == "backup")
            return failingWith(" No backup was written; a file of that name is as it was.", out, err, [&] {
                return backupCommand(parser.value("alias"), parser.value("table"), positional[1], out);
            });
        // What is left here is restore, as the other entries of commands have returned above.
        // --yes is passed on as a plain flag.
        return failingWith(" Nothing was restored: the table is as it was.", out, err, [&] {
            return restoreCommand(parser.value("alias"), parser.value("table"), positional[1], parser.isSet("yes"), out,
                                  err);
        });
    } catch (const std::exception& error) {
        out.flush();
        err << program << ": " << error.what() << "\n";
        return scanlet::kExitFailure;
    }
}
