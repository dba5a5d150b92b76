#pragma once
// Test fixtures for real Firebird: a temporary database per test, a second connection that runs
// SQL beside the code under test, and server users with limited rights (the TCP relay that a
// test cuts, stalls or delays is in TcpRelay.h). They talk to the client library directly
// (libfbclient), not through the system's own binding, so what a test reads back is an
// independent witness.
//
// Embedded database files are locked per process: a second connection in the same process works,
// a second process does not. Server tests reach the loopback server on 127.0.0.1 at port
// PROJECT1_TEST_SERVER_PORT (./test starts one of the run's own and sets it; else 3050) as SYSDBA
// with the password from PROJECT1_TEST_SERVER_PASSWORD, else from /etc/firebird/3.0/SYSDBA.password.

#include "support/TcpRelay.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>
#include <stdexcept>
#include <vector>

namespace fbtest {

// A failure reported by the client library: the message lines joined by "\n", the SQL code and
// the first GDS code.
class FbError : public std::runtime_error {
public:
    FbError(const QString& text, int sqlCode, long gdsCode);
    QString text;
    int sqlCode;
    long gdsCode;
};

// The SYSDBA password of the loopback server; empty when it cannot be found.
QString serverPassword();
// The loopback server's port: PROJECT1_TEST_SERVER_PORT, else Firebird's own 3050.
int serverPort();
// What the client library takes for `path` on the loopback server: 127.0.0.1/<port>:<path>.
QString serverName(const QString& path);
// `path` on 127.0.0.1 at `port` (a relay in front of the server, say): "127.0.0.1/<port>:<path>".
QString loopbackName(int port, const QString& path);
// True when the loopback server answers (a test that needs it skips otherwise).
bool serverAvailable();

// Result rows as text: every value as the server converts it to text, a null as a null QString.
using Rows = std::vector<QStringList>;

// One attachment with one transaction at a time (started on demand, snapshot + wait by default).
class FbConnection {
public:
    // `database` as the client library takes it: a file path (embedded) or host[/port]:path.
    explicit FbConnection(const QString& database, const QString& user = QStringLiteral("SYSDBA"),
                          const QString& password = {}, const QString& role = {});
    ~FbConnection();  // rolls back an open transaction and detaches, ignoring errors
    FbConnection(const FbConnection&) = delete;
    FbConnection& operator=(const FbConnection&) = delete;

    // Starts the transaction explicitly: `lockTimeout` seconds (-1: wait for ever, 0: no wait).
    void startTransaction(int lockTimeout = -1);
    bool inTransaction() const;
    // Runs a statement; params bound as text (an invalid QVariant is NULL). Returns the affected
    // row count for insert/update/delete, else 0.
    int execute(const QString& sql, const QVariantList& params = {});
    Rows query(const QString& sql, const QVariantList& params = {});
    // First column of the first row; a null QString when there is no row.
    QString scalar(const QString& sql, const QVariantList& params = {});
    void commit();
    void rollback();
    // Runs `sql` outside any transaction (DDL that needs autocommit, e.g. CREATE USER).
    void executeImmediate(const QString& sql);
    // CURRENT_CONNECTION.
    qint64 attachmentId();
    // Detaches now (commits nothing; an open transaction is rolled back).
    void detach();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

enum class Location { Embedded, Server };

// A database in a fresh temporary directory, dropped (or at least deleted) when the guard goes.
class TempDatabase {
public:
    // `dialect` is the database's SQL dialect (1 or 3); the setup script runs in it.
    explicit TempDatabase(Location location = Location::Embedded, const QString& setupSql = {}, int dialect = 3);
    ~TempDatabase();
    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;

    Location location() const { return location_; }
    // The file on this machine.
    QString path() const { return path_; }
    // What the client library (and DatabaseName) takes: the path, or serverName(path).
    QString name() const;
    // The name through another port, e.g. a TcpRelay's: 127.0.0.1/port:path.
    QString nameThroughPort(int port) const;
    // Password to pass for SYSDBA: empty embedded, the server's otherwise.
    QString password() const;

    // Runs a script of statements separated by lines holding only ";" or by ";" at line ends
    // ("set term" is not supported: write PSQL bodies as single statements ending in "^" lines).
    void run(const QString& script);
    int execute(const QString& sql, const QVariantList& params = {});
    Rows query(const QString& sql, const QVariantList& params = {});
    QString scalar(const QString& sql, const QVariantList& params = {});
    // A new SYSDBA connection of its own.
    std::unique_ptr<FbConnection> connect(const QString& user = QStringLiteral("SYSDBA"),
                                          const QString& password = {}) const;

private:
    Location location_;
    QTemporaryDir dir_;
    QString path_;
};

// The COUNTRY table of the sample database (primary key index RDB$PRIMARYn) with its rows.
QString countryTableSql();
// Number of rows countryTableSql() inserts.
constexpr int countryRowCount = 14;

// A server user made for one test (CREATE USER through the server), dropped at the end.
class ServerUser {
public:
    explicit ServerUser(const TempDatabase& db);
    ~ServerUser();
    ServerUser(const ServerUser&) = delete;
    ServerUser& operator=(const ServerUser&) = delete;
    QString name() const { return name_; }
    QString password() const { return password_; }

private:
    QString database_;
    QString name_;
    QString password_;
};

}  // namespace fbtest
