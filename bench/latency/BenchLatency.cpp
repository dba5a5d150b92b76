// The table data set across a network: the loopback server reached through a relay that holds
// every packet for a while each way, as an office network or a VPN does, and counts the requests
// (round trips) the client makes. Each user action is timed and counted three ways in the same
// run: through TIBTable (also with its calls going out from the connection's worker thread, as
// they do under the application's window), through a raw loop over the client API doing the
// least that has the same effect, and (opening and post) through Qt's QSqlTableModel with the
// QIBASE driver. Prints the median of each over the rounds, the request counts and the ratios.
//
// Usage: bench_latency [--delay MS] [--rounds N]   (10 ms each way and 7 rounds by default)
// Needs the loopback server (127.0.0.1, port PROJECT1_TEST_SERVER_PORT else 3050) and its SYSDBA
// password, as the server tests do.
#include "support/FirebirdFixture.h"
#include "support/SilentWait.h"
#include "support/TcpRelay.h"

#include "RawClient.h"

#include "db/Field.h"
#include "ib/IBDatabase.h"
#include "ib/IBTable.h"
#include "ib/IBTransaction.h"

#include <ibase.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlTableModel>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using fbtest::TcpRelay;
using namespace bench;

// ---- a raw loop over the client API ----

struct RawStatement {
    isc_stmt_handle h = 0;
    Sqlda out{32};
    void prepare(isc_db_handle* db, isc_tr_handle* tr, const QByteArray& sql)
    {
        ISC_STATUS_ARRAY s;
        raw.allocate(s, db, &h);
        check(s, "allocate");
        raw.prepare(s, tr, &h, 0, sql.constData(), 3, out.p);
        check(s, sql.constData());
        out.bindOutput();
    }
    void drop()
    {
        ISC_STATUS_ARRAY s;
        raw.freeStatement(s, &h, DSQL_drop);
    }
};

// ---- timing and counting ----

struct Sample {
    double ms = 0;
    int requests = 0;
};

Sample measure(TcpRelay& relay, const std::function<void()>& action)
{
    relay.resetRequests();
    const auto t0 = Clock::now();
    action();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    return {ms, relay.requests()};
}

// The medians over the rounds, by scenario and side.
std::map<QString, std::map<QString, std::vector<Sample>>> results;

void record(const QString& scenario, const QString& side, Sample s)
{
    results[scenario][side].push_back(s);
}

struct Setup {
    QString name;  // the database through the relay
    QByteArray nameBytes;
    QString password;
};

// Every scenario through TIBTable on one connection, in the order a user meets them.
void runOurs(TcpRelay& relay, const Setup& setup, const QString& tableName, const QString& side, int serial)
{
    TIBDatabase db(nullptr);
    TIBTransaction tr(nullptr);
    TIBTable table(nullptr);
    db.setDatabaseName(setup.name);
    db.setParams({QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") + setup.password});
    db.setLoginPrompt(false);
    tr.setDefaultDatabase(&db);
    table.setDatabase(&db);
    table.setTransaction(&tr);
    table.setTableName(tableName);
    db.open();
    const QString t = tableName + QLatin1Char(' ');
    record(t + "open + first 20 rows", side, measure(relay, [&] {
        table.open();
        table.ensureRows(20);
    }));
    TField* name = table.fieldByName(QStringLiteral("NAME"));
    TField* id = table.fieldByName(QStringLiteral("ID"));
    record(t + "post of an edited row", side, measure(relay, [&] {
        table.edit();
        name->setValue(QStringLiteral("Edited %1").arg(serial));
        table.post();
    }));
    record(t + "insert", side, measure(relay, [&] {
        table.insert();  // append would first fetch every row, to stand after the last
        id->setValue(1000000 + serial);
        name->setValue(QStringLiteral("Inserted %1").arg(serial));
        table.post();
    }));
    record(t + "delete", side, measure(relay, [&] { table.deleteRecord(); }));
    record(t + "closing commit + detach", side, measure(relay, [&] {
        table.close();
        db.close();
    }));
}

// The same through the client API, doing the least with the same effect: the select as
// TIBTable sends it; each change one execute of a statement prepared beforehand (not counted).
void runRaw(TcpRelay& relay, const Setup& setup, const QString& tableName, const QString& select, int serial)
{
    ISC_STATUS_ARRAY s;
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    const QByteArray user = "SYSDBA", password = setup.password.toUtf8();
    QByteArray dpb;
    dpb += char(isc_dpb_version1);
    dpb += char(isc_dpb_user_name);
    dpb += char(user.size());
    dpb += user;
    dpb += char(isc_dpb_password);
    dpb += char(password.size());
    dpb += password;
    dpb += char(isc_dpb_lc_ctype);
    dpb += char(4);
    dpb += "UTF8";
    raw.attach(s, 0, setup.nameBytes.constData(), &db, short(dpb.size()), dpb.constData());
    check(s, "attach");
    const QString t = tableName + QLatin1Char(' ');
    RawStatement sel;
    record(t + "open + first 20 rows", QStringLiteral("raw"), measure(relay, [&] {
        raw.start(s, &tr, 1, &db, 0, nullptr);
        check(s, "start");
        sel.prepare(&db, &tr, select.toUtf8());
        raw.execute(s, &tr, &sel.h, 1, nullptr);
        check(s, "execute");
        for (int i = 0; i < 20; ++i) {
            raw.fetch(s, &sel.h, 1, sel.out.p);
            check(s, "fetch");
        }
    }));
    // The first row's key, to update it by.
    const XSQLVAR& keyVar = sel.out.p->sqlvar[sel.out.p->sqld - 1];
    raw.fetch(s, &sel.h, 1, sel.out.p);
    const QByteArray key(keyVar.sqldata, keyVar.sqllen);
    const QByteArray tq = "\"" + tableName.toUtf8() + "\"";
    RawStatement upd, ins, del;
    upd.prepare(&db, &tr, "update " + tq + " set \"NAME\" = ? where RDB$DB_KEY = ?");
    ins.prepare(&db, &tr, "insert into " + tq + " (\"ID\", \"NAME\") values (?, ?) returning RDB$DB_KEY");
    del.prepare(&db, &tr, "delete from " + tq + " where RDB$DB_KEY = ?");
    Sqlda in(2);
    record(t + "post of an edited row", QStringLiteral("raw"), measure(relay, [&] {
        in.setText(0, QStringLiteral("Raw %1").arg(serial).toUtf8());
        in.setText(1, key, true);
        raw.execute(s, &tr, &upd.h, 1, in.p);
        check(s, "update");
    }));
    record(t + "insert", QStringLiteral("raw"), measure(relay, [&] {
        in.setText(0, QByteArray::number(2000000 + serial));
        in.setText(1, QStringLiteral("Raw %1").arg(serial).toUtf8());
        raw.execute2(s, &tr, &ins.h, 1, in.p, ins.out.p);
        check(s, "insert");
    }));
    const QByteArray newKey(ins.out.p->sqlvar[0].sqldata, ins.out.p->sqlvar[0].sqllen);
    Sqlda keyIn(1);
    record(t + "delete", QStringLiteral("raw"), measure(relay, [&] {
        keyIn.setText(0, newKey, true);
        raw.execute(s, &tr, &del.h, 1, keyIn.p);
        check(s, "delete");
    }));
    record(t + "closing commit + detach", QStringLiteral("raw"), measure(relay, [&] {
        sel.drop();
        upd.drop();
        ins.drop();
        del.drop();
        raw.commit(s, &tr);
        check(s, "commit");
        raw.detach(s, &db);
        check(s, "detach");
    }));
}

// Qt's table model over the QIBASE driver: opening (the model's select and the first screen)
// and the post of an edited field (OnFieldChange: the update goes out with the edit).
void runQt(TcpRelay& relay, const Setup& setup, const QString& tableName, int serial)
{
    const QString connection = QStringLiteral("bench%1").arg(serial);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), connection);
        db.setDatabaseName(setup.name);
        db.setUserName(QStringLiteral("SYSDBA"));
        db.setPassword(setup.password);
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
        if (!db.open()) {
            std::fprintf(stderr, "QIBASE: %s\n", qPrintable(db.lastError().text()));
            std::exit(1);
        }
        const QString t = tableName + QLatin1Char(' ');
        QSqlTableModel model(nullptr, db);
        model.setEditStrategy(QSqlTableModel::OnFieldChange);
        record(t + "open + first 20 rows", QStringLiteral("Qt"), measure(relay, [&] {
            model.setTable(tableName);
            model.select();
            (void)model.data(model.index(19, 0));
        }));
        const int nameColumn = model.record().indexOf(QStringLiteral("NAME"));
        record(t + "post of an edited row", QStringLiteral("Qt"), measure(relay, [&] {
            if (!model.setData(model.index(0, nameColumn), QStringLiteral("Qt %1").arg(serial)))
                std::fprintf(stderr, "QIBASE post: %s\n", qPrintable(model.lastError().text()));
        }));
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

double medianMs(std::vector<Sample> v)
{
    std::sort(v.begin(), v.end(), [](const Sample& a, const Sample& b) { return a.ms < b.ms; });
    return v.empty() ? 0 : v[v.size() / 2].ms;
}

// The request count, with a range when the rounds differ.
QString requestsText(const std::vector<Sample>& v)
{
    if (v.empty())
        return QStringLiteral("-");
    int lo = v[0].requests, hi = v[0].requests;
    for (const Sample& s : v) {
        lo = std::min(lo, s.requests);
        hi = std::max(hi, s.requests);
    }
    return lo == hi ? QString::number(lo) : QStringLiteral("%1-%2").arg(lo).arg(hi);
}

int medianRequests(std::vector<Sample> v)
{
    std::sort(v.begin(), v.end(), [](const Sample& a, const Sample& b) { return a.requests < b.requests; });
    return v.empty() ? 0 : v[v.size() / 2].requests;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int delay = 10, rounds = 7;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--delay")
            delay = args[i + 1].toInt();
        else if (args[i] == "--rounds")
            rounds = std::max(1, args[i + 1].toInt());
    }
    if (!fbtest::serverAvailable()) {
        std::fprintf(stderr, "the loopback server (127.0.0.1:%d) or its SYSDBA password is not there\n", fbtest::serverPort());
        return 1;
    }
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QIBASE")))
        std::fprintf(stderr, "Qt's QIBASE driver is not installed (libqt6sql6-ibase): its column stays empty\n");
    loadRaw();

    // A 1,000-row table, one with a computed and a defaulted column, and one whose key is an
    // identity, with a NOT NULL default and a column a BEFORE INSERT trigger fills.
    fbtest::TempDatabase database(fbtest::Location::Server, QStringLiteral(
        "create table BIG (ID integer not null primary key, NAME varchar(30), CURRENCY varchar(10), "
        "RATE numeric(12,4), UPDATED timestamp);\n"
        "create table CALC (ID integer not null primary key, NAME varchar(30), "
        "CREATED date default current_date, NAME_LENGTH computed by (char_length(NAME)));\n"
        "create table IDENT (ID integer generated by default as identity primary key, NAME varchar(30), "
        "CODE varchar(10) default 'X' not null, STAMPED timestamp not null);\n"));
    database.execute(QStringLiteral("create trigger IDENT_BI for IDENT before insert as begin "
                                    "new.STAMPED = current_timestamp; end"));
    database.execute(QStringLiteral(
        "execute block as declare i int = 0; begin while (i < 1000) do begin "
        "insert into BIG values (:i, 'Name number ' || :i, 'CUR' || mod(:i, 100), :i / 7.0, "
        "dateadd(:i second to timestamp '2020-01-01 00:00:00')); "
        "insert into CALC (ID, NAME) values (:i, 'Name number ' || :i); "
        "insert into IDENT (NAME) values ('Name number ' || :i); i = i + 1; end end"));

    TcpRelay relay;
    relay.setDelay(std::chrono::milliseconds(delay));
    Setup setup;
    setup.name = database.nameThroughPort(relay.port());
    setup.nameBytes = setup.name.toUtf8();
    setup.password = fbtest::serverPassword();
    const bool qt = QSqlDatabase::isDriverAvailable(QStringLiteral("QIBASE"));
    int serial = 0;
    for (int r = 0; r < rounds; ++r) {
        for (const QString& table : {QStringLiteral("BIG"), QStringLiteral("CALC"), QStringLiteral("IDENT")}) {
            const QString select = QStringLiteral("select \"%1\".*, RDB$DB_KEY as IBX_INTERNAL_DBKEY from \"%1\"\n order by \"ID\"").arg(table);
            runOurs(relay, setup, table, QStringLiteral("TIBTable"), ++serial);
            {
                const InstalledSilentWait silent;
                runOurs(relay, setup, table, QStringLiteral("worker"), ++serial);
            }
            runRaw(relay, setup, table, select, ++serial);
            if (qt && table == QLatin1String("BIG"))
                runQt(relay, setup, table, ++serial);
        }
    }

    std::printf("\nThrough a relay holding each packet %d ms each way (round trip %d ms), loopback server,\n"
                "1,000-row tables; median of %d rounds. req = requests (round trips) through the relay.\n"
                "\"worker\" is TIBTable with its calls sent from the connection's worker thread.\n\n",
                delay, 2 * delay, rounds);
    std::printf("%-40s %15s %10s %15s %15s %13s %13s\n", "scenario", "TIBTable", "worker", "raw", "Qt model",
                "vs raw t/req", "vs Qt t/req");
    const QStringList order{"open + first 20 rows", "post of an edited row", "insert", "delete", "closing commit + detach"};
    for (const QString& table : {QStringLiteral("BIG"), QStringLiteral("CALC"), QStringLiteral("IDENT")}) {
        for (const QString& what : order) {
            const QString key = table + QLatin1Char(' ') + what;
            auto& sides = results[key];
            auto cell = [&](const QString& side) {
                if (!sides.count(side))
                    return QStringLiteral("-");
                return QStringLiteral("%1 ms (%2)").arg(medianMs(sides[side]), 0, 'f', 1).arg(requestsText(sides[side]));
            };
            auto ratio = [&](const QString& side) {
                if (!sides.count(side) || medianMs(sides[side]) <= 0 || medianRequests(sides[side]) == 0)
                    return QStringLiteral("-");
                return QStringLiteral("%1 / %2")
                    .arg(medianMs(sides["TIBTable"]) / medianMs(sides[side]), 0, 'f', 2)
                    .arg(double(medianRequests(sides["TIBTable"])) / medianRequests(sides[side]), 0, 'f', 2);
            };
            const QString worker = sides.count("worker") ? QStringLiteral("%1 ms").arg(medianMs(sides["worker"]), 0, 'f', 1)
                                                         : QStringLiteral("-");
            std::printf("%-40s %15s %10s %15s %15s %13s %13s\n", qPrintable(key), qPrintable(cell("TIBTable")),
                        qPrintable(worker), qPrintable(cell("raw")), qPrintable(cell("Qt")), qPrintable(ratio("raw")),
                        qPrintable(ratio("Qt")));
        }
    }
    return 0;
}
