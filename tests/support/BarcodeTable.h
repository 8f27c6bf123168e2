/*
 * Sets up a throwaway table for the lifetime of one object. The constructor redirects the XDG
 * variables to a temporary folder, then opens a connection and creates the table there; the
 * destructor undoes this in reverse. The environment and the connection name are process-wide, so
 * only one such object may live at a time.
 */
#pragma once

// A barcode table for tests: the alias "scanlet" and table "output.db" with the three text
// fields, created through the database layer itself in private XDG folders, so it is found
// wherever the alias points.
#include "dataset/Alias.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

class BarcodeTable {
public:
    struct Barcode {
        QString number;
        QString type;
        QString timestamp;
    };

    BarcodeTable() : m_oldData(qgetenv("XDG_DATA_HOME")), m_oldConfig(qgetenv("XDG_CONFIG_HOME"))
    {
        if (!m_home.isValid())
            throw std::runtime_error("no temporary folder");
        qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toUtf8());
        QDir().mkpath(m_home.filePath("data/scanlet"));
        QDir().mkpath(m_home.filePath("config/scanlet"));
        // Comes after the environment and folders are set, because the alias is resolved through
        // them.
        m_db = dataset::openConnection("scanlet", "output.db", Connection);
        exec("CREATE TABLE output (\"Barcode number\" TEXT, \"Barcode type\" TEXT, \"Timestamp\" TEXT)");
    }

    ~BarcodeTable()
    {
        m_db.close();
        // The member's handle is dropped first, as Qt requires that no QSqlDatabase copy is in use
        // when its connection is removed.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(Connection);
        qputenv("XDG_DATA_HOME", m_oldData);
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
    }

    void insert(const QList<Barcode>& rows)
    {
        // One transaction spares a disk commit per row.
        m_db.transaction();
        QSqlQuery query(m_db);
        query.prepare("INSERT INTO output VALUES (?, ?, ?)");
        for (const Barcode& row : rows) {
            query.addBindValue(row.number);
            query.addBindValue(row.type);
            query.addBindValue(row.timestamp);
            if (!query.exec())
                throw std::runtime_error(query.lastError().text().toStdString());
        }
        m_db.commit();
    }

    int rowCount()
    {
        QSqlQuery query(m_db);
        // A failed query gives -1, which no real count can equal.
        return query.exec("SELECT COUNT(*) FROM output") && query.next() ? query.value(0).toInt() : -1;
    }

    void exec(const QString& sql)
    {
        QSqlQuery query(m_db);
        if (!query.exec(sql))
            throw std::runtime_error(query.lastError().text().toStdString());
    }

    QSqlDatabase& db() { return m_db; }
    QString folder() const { return m_home.path(); }

private:
    static constexpr const char* Connection = "barcode-table-fixture";
    // Declared before m_db and so destroyed after it: the folder is deleted once the database
    // handle is gone.
    QTemporaryDir m_home;
    QByteArray m_oldData;
    QByteArray m_oldConfig;
    QSqlDatabase m_db;
};
