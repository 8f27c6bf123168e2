#pragma once

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

// A barcode table of its own for one test: the "scanlet" alias's SQLite folder under a
// temporary data home, holding output.db with the three text fields.
class TempBarcodeStore
{
  public:
    TempBarcodeStore()
    {
        setEnvironment("XDG_DATA_HOME", m_home.filePath("data"));
        setEnvironment("XDG_CONFIG_HOME", m_home.filePath("config"));
        QDir().mkpath(m_home.filePath("data/scanlet"));
        exec("CREATE TABLE output (\"Barcode number\" TEXT, \"Barcode type\" TEXT, \"Timestamp\" TEXT)");
    }
    // Puts the environment back, so a later window does not look into the removed folder.
    ~TempBarcodeStore()
    {
        QSqlDatabase::removeDatabase(m_connection);
        for (const auto& [name, value] : m_savedEnvironment) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    TempBarcodeStore(const TempBarcodeStore&) = delete;
    TempBarcodeStore& operator=(const TempBarcodeStore&) = delete;

    QString path() const { return m_home.filePath("data/scanlet/output.db"); }

    // The rows in the order they were added, each as its three fields.
    QList<QStringList> rows()
    {
        QSqlQuery query = exec("SELECT \"Barcode number\", \"Barcode type\", \"Timestamp\" FROM output ORDER BY rowid");
        QList<QStringList> result;
        while (query.next())
            result << QStringList{query.value(0).toString(), query.value(1).toString(), query.value(2).toString()};
        return result;
    }

    // Makes the engine refuse to store this barcode, as a constraint does.
    void refuseBarcode(const QString& barcode)
    {
        exec(QString("CREATE TRIGGER refuse BEFORE INSERT ON output WHEN NEW.\"Barcode number\" = '%1' "
                     "BEGIN SELECT RAISE(ABORT, 'barcode %1 refused'); END")
                 .arg(barcode));
    }

    QSqlQuery exec(const QString& sql)
    {
        QSqlQuery query(database());
        if (!query.exec(sql))
            throw std::runtime_error(query.lastError().text().toStdString());
        return query;
    }

  private:
    void setEnvironment(const char* name, const QString& value)
    {
        m_savedEnvironment.emplace_back(name,
                                        qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv(name, QFile::encodeName(value));
    }

    QSqlDatabase database()
    {
        if (!QSqlDatabase::contains(m_connection)) {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", m_connection);
            db.setDatabaseName(path());
            if (!db.open())
                throw std::runtime_error(db.lastError().text().toStdString());
        }
        return QSqlDatabase::database(m_connection);
    }

    QTemporaryDir m_home;
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_savedEnvironment;
    QString m_connection = "test-store-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
};
