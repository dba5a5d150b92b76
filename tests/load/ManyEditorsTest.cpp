// Many editors on one table through the loopback server: each editor is a data set of its own
// (TIBDatabase, TIBTransaction, TIBTable) on its own connection and its own thread, and edits,
// inserts, deletes and refreshes overlapping rows in random order, in transactions of a few
// operations that it commits (or now and then rolls back) at their end. The test keeps its own
// record of every post the data sets accepted and every refusal they raised, and afterwards reads
// the table through a connection of its own. Each editor's components are made and used on its
// thread only, as a program with one connection per thread would use them.
//
// Why the record is exact without knowing the order of the commits: every value written is a
// token used once, and every update or delete also notes the token it replaced (read from the
// editor's own row). A snapshot transaction can change a row only when no other transaction
// changed it since its snapshot, so the committed writes of each row form one chain from its first
// token to its last: each token is replaced at most once (twice would be a lost update), only by
// a token the chain really holds, and the tokens nobody replaced are exactly the table's rows.
// Writes of rolled-back transactions, and of those whose commit failed, are in no chain.
//
// Settings: PROJECT1_LOAD_SECONDS (default 30), PROJECT1_LOAD_EDITORS (default 4),
// PROJECT1_LOAD_SEED (default: from the clock; printed either way, for a rerun).
#include "ib/IBDatabase.h"
#include "ib/IBErrors.h"
#include "ib/IBTable.h"
#include "ib/IBTransaction.h"
#include "support/FirebirdFixture.h"

#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <malloc.h>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <unistd.h>
#ifdef __SANITIZE_ADDRESS__
// The address sanitizer's count of bytes in live allocations (its header is not installed).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace fbtest;
using Clock = std::chrono::steady_clock;

namespace {

// The rows: a few shared ones every editor updates, ten of each editor's own that only it updates
// (they never conflict, so most work gets through), and a small shared range of keys for inserts,
// where editors collide on unique keys and delete each other's rows.
constexpr int sharedRows = 6;
constexpr int ownRowsPerEditor = 10;
constexpr int insertBase = 5000;
constexpr int insertRange = 24;
int ownBase(int editor) { return 100 * (editor + 1); }

const char* const schemaSql = "create table LOAD_ROWS (ID integer not null primary key, TOKEN bigint not null,"
                              " NOTE varchar(24) not null);\n";

int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

// The process's memory, in kilobytes: resident, and the heap in use by live allocations (under
// the address sanitizer its own count, which leaves out the freed blocks it holds in quarantine).
struct Memory {
    long residentKb = 0;
    long heapKb = 0;
};

Memory memoryNow()
{
    Memory m;
    QFile f(QStringLiteral("/proc/self/statm"));
    if (f.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> parts = f.readAll().split(' ');
        if (parts.size() > 1)
            m.residentKb = parts[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024);
    }
#ifdef __SANITIZE_ADDRESS__
    m.heapKb = long(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    const struct mallinfo2 info = mallinfo2();
    m.heapKb = long((info.uordblks + info.hblkhd) / 1024);
#endif
    return m;
}

enum class Kind { Update, Insert, Delete };
// One accepted post or delete: `before` is the token it replaced (update, delete), `after` the
// token it wrote (update, insert).
struct Write {
    Kind kind;
    int key;
    qint64 before;
    qint64 after;
};

enum Refusal { Conflict, LockTimeout, UniqueViolation, RowNotFound, CommitFailed, RefusalKinds };
const char* const refusalNames[RefusalKinds] = {"update conflict or deadlock (-913)", "lock time-out",
                                                "unique key violation (-803)", "row not found",
                                                "commit refused"};

// What the server said, sorted by what the test expects of it; -1 for anything unexpected.
int refusalKind(const std::exception& e)
{
    if (dynamic_cast<const EIBRowNotFound*>(&e))
        return RowNotFound;
    const auto* ib = dynamic_cast<const EIBInterBaseError*>(&e);
    if (!ib)
        return -1;
    const auto has = [&](long code) {
        return std::find(ib->gdsCodes().begin(), ib->gdsCodes().end(), code) != ib->gdsCodes().end();
    };
    if (has(335544510))  // isc_lock_timeout
        return LockTimeout;
    if (has(335544665))  // isc_unique_key_violation
        return UniqueViolation;
    if (ib->sqlCode() == -913)  // isc_deadlock: an update conflict or a true deadlock
        return Conflict;
    return -1;
}

// Holds the editors between their transactions while the memory is measured, so that every
// measurement sees the same state: each connection attached, no transaction, no table open.
class Checkpoint {
public:
    explicit Checkpoint(int editors) : editors_(editors) {}

    // An editor between two transactions: waits there while a measurement is asked for.
    void between()
    {
        std::unique_lock lock(mutex_);
        if (!wanted_)
            return;
        ++held_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !wanted_; });
        --held_;
    }
    // An editor whose time is up, before it disconnects: waits for the last measurement.
    void atEnd()
    {
        std::unique_lock lock(mutex_);
        ++held_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return finished_; });
    }
    // An editor that ends on an error, wherever it was.
    void leave()
    {
        std::lock_guard lock(mutex_);
        --editors_;
        changed_.notify_all();
    }
    // Holds every editor between transactions (or at its end), measures, and lets them go on.
    template <class Measure>
    auto measure(Measure&& measureNow, bool last)
    {
        std::unique_lock lock(mutex_);
        wanted_ = true;
        changed_.wait(lock, [this] { return held_ >= editors_; });
        auto result = measureNow();
        wanted_ = false;
        finished_ = last;
        changed_.notify_all();
        return result;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int editors_;
    int held_ = 0;
    bool wanted_ = false;
    bool finished_ = false;
};

// One editor: a data set of its own on its own connection, used only on the editor's thread.
class Editor {
public:
    Editor(int index, quint64 seed, QString database, QString password, Checkpoint& checkpoint)
        : index_(index), rng_(seed + quint64(index)), database_(std::move(database)), password_(std::move(password)),
          checkpoint_(checkpoint)
    {
    }

    void run(Clock::time_point deadline)
    {
        try {
            TIBDatabase db(nullptr);
            db.setDatabaseName(database_);
            db.setParams({QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") + password_});
            db.setLoginPrompt(false);
            TIBTransaction tr(nullptr);
            tr.setDefaultDatabase(&db);
            // Every transaction ends explicitly; one that an unexpected error leaves open must not
            // commit writes that the record does not hold.
            tr.setDefaultAction(TIBTransaction::TARollback);
            TIBTable table(nullptr);
            table.setDatabase(&db);
            table.setTransaction(&tr);
            table.setTableName(QStringLiteral("LOAD_ROWS"));
            db.setConnected(true);
            while (Clock::now() < deadline && faults.empty()) {
                checkpoint_.between();
                session(table, tr, deadline);
            }
            checkpoint_.atEnd();
            db.setConnected(false);
        } catch (const std::exception& e) {
            fault(QStringLiteral("unexpected error: ") + QString::fromUtf8(e.what()));
            checkpoint_.leave();
        }
    }

    // Results, read once the thread has ended.
    std::vector<Write> committed;
    std::array<long, 3> accepted{};        // by Kind, in committed transactions
    long acceptedRolledBack = 0;           // accepted posts whose transaction was rolled back
    std::array<long, RefusalKinds> refused{};
    long waits = 0;                        // posts and deletes that took a second or more (a lock)
    double waitedSeconds = 0;
    std::atomic<long> sessionsCommitted{0};
    long sessionsRolledBack = 0, refreshes = 0, cancels = 0;
    QStringList faults;

private:
    void fault(const QString& what)
    {
        faults << QStringLiteral("editor %1: %2").arg(index_).arg(what);
    }
    int pick(int n) { return int(rng_() % quint64(n)); }
    qint64 nextToken() { return (qint64(index_ + 1) << 40) | ++tokens_; }

    void session(TIBTable& table, TIBTransaction& tr, Clock::time_point deadline)
    {
        table.open();  // starts the transaction: a new snapshot
        table.last();
        live_.clear();
        gone_.clear();
        writes_.clear();
        const int steps = 2 + pick(8);
        for (int i = 0; i < steps && Clock::now() < deadline && faults.empty(); ++i) {
            const int r = pick(100);
            if (r < 45)
                update(table, rowOf(table, ownBase(index_) + pick(ownRowsPerEditor)));
            else if (r < 53)
                update(table, rowOf(table, 1 + pick(sharedRows)));
            else if (r < 65)
                insert(table);
            else if (r < 70)
                update(table, insertedRow(table));
            else if (r < 80)
                deleteInsertedRow(table);
            else if (r < 90)
                refresh(table);
            else
                editAndCancel(table, rowOf(table, ownBase(index_) + pick(ownRowsPerEditor)));
        }
        if (pick(10) == 0) {
            tr.rollback();
            acceptedRolledBack += long(writes_.size());
            ++sessionsRolledBack;
            return;
        }
        try {
            tr.commit();
        } catch (const std::exception&) {
            // The transaction contributes nothing: it is rolled back.
            ++refused[CommitFailed];
            if (tr.active())
                tr.rollback();
            ++sessionsRolledBack;
            return;
        }
        for (const Write& w : writes_) {
            committed.push_back(w);
            ++accepted[size_t(w.kind)];
        }
        ++sessionsCommitted;
    }

    // Counts a refusal; anything the test does not expect is a fault.
    // A post or delete that took long waited on another transaction's lock.
    void timed(Clock::time_point started)
    {
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        if (seconds >= 1) {
            ++waits;
            waitedSeconds += seconds;
        }
    }
    void count(const std::exception& e)
    {
        const int kind = refusalKind(e);
        if (kind < 0) {
            fault(QStringLiteral("unexpected refusal: ") + QString::fromUtf8(e.what()));
            return;
        }
        ++refused[size_t(kind)];
    }

    // The first display row of `key`, -1 when it shows none. (A key of the insert range may show
    // twice: a row another transaction deleted after this one's snapshot still shows, and the key
    // may be inserted again meanwhile.)
    int rowOf(const TIBTable& table, int key) const
    {
        for (int i = 0; i < table.displayRowCount(); ++i)
            if (table.rowValue(i, 0).toInt() == key)
                return i;
        return -1;
    }
    bool shows(const TIBTable& table, std::pair<int, qint64> row) const
    {
        for (int i = 0; i < table.displayRowCount(); ++i)
            if (table.rowValue(i, 0).toInt() == row.first && table.rowValue(i, 1).toLongLong() == row.second)
                return true;
        return false;
    }
    // A random display row of the insert range, -1 when there is none.
    int insertedRow(const TIBTable& table)
    {
        std::vector<int> rows;
        for (int i = 0; i < table.displayRowCount(); ++i)
            if (table.rowValue(i, 0).toInt() >= insertBase)
                rows.push_back(i);
        return rows.empty() ? -1 : rows[size_t(pick(int(rows.size())))];
    }
    bool goTo(TIBTable& table, int row)
    {
        if (row < 0)
            return false;
        const QVariant key = table.rowValue(row, 0), t = table.rowValue(row, 1);
        table.first();
        table.moveBy(row);
        if (table.currentRow() != row || table.field(0)->value() != key || table.field(1)->value() != t) {
            fault(QStringLiteral("moving to row %1 reached another").arg(row));
            return false;
        }
        return true;
    }
    // An accepted write as this transaction must see it from now on.
    void wrote(Kind kind, int key, qint64 before, qint64 after)
    {
        writes_.push_back({kind, key, before, after});
        if (kind != Kind::Insert) {
            live_.erase({key, before});
            gone_.insert({key, before});
        }
        if (kind != Kind::Delete)
            live_.insert({key, after});
    }
    qint64 token(const TIBTable& table) const { return table.field(1)->value().toLongLong(); }
    void setToken(TIBTable& table, qint64 t)
    {
        table.field(1)->setValue(t);
        table.field(2)->setValue(QString::number(t));
    }

    // Posts the pending row. True when the post was accepted; a refusal must leave the row pending
    // with the values it had, and is then cancelled.
    bool post(TIBTable& table, qint64 written)
    {
        const Clock::time_point started = Clock::now();
        try {
            table.post();
            timed(started);
        } catch (const std::exception& e) {
            timed(started);
            if (!table.hasPendingRow()) {
                // The post went through and only what came after it failed (the read-back).
                fault(QStringLiteral("post accepted, then: ") + QString::fromUtf8(e.what()));
                return true;
            }
            count(e);
            if (token(table) != written)
                fault(QStringLiteral("a refused post did not keep the row's values"));
            table.cancel();
            return false;
        }
        if (table.state() != DataSetState::Browse || token(table) != written)
            fault(QStringLiteral("an accepted post does not show its value"));
        return true;
    }

    void update(TIBTable& table, int row)
    {
        if (!goTo(table, row))
            return;
        const int key = table.field(0)->value().toInt();
        const qint64 before = token(table);
        const qint64 after = nextToken();
        table.edit();
        setToken(table, after);
        if (post(table, after))
            wrote(Kind::Update, key, before, after);
        else if (token(table) != before) {
            fault(QStringLiteral("cancel after a refused update did not restore the row"));
        }
    }


    void insert(TIBTable& table)
    {
        const int key = insertBase + pick(insertRange);
        const qint64 after = nextToken();
        if (pick(2))
            table.insert();
        else
            table.append();
        table.field(0)->setValue(key);
        setToken(table, after);
        if (post(table, after))
            wrote(Kind::Insert, key, 0, after);
    }

    void deleteInsertedRow(TIBTable& table)
    {
        if (!goTo(table, insertedRow(table)))
            return;
        const int key = table.field(0)->value().toInt();
        const qint64 before = token(table);
        const int rows = table.recordCount();
        const Clock::time_point started = Clock::now();
        try {
            table.deleteRecord();
            timed(started);
        } catch (const std::exception& e) {
            timed(started);
            count(e);
            if (table.recordCount() != rows || !shows(table, {key, before}))
                fault(QStringLiteral("a refused delete took the row away"));
            return;
        }
        if (table.recordCount() != rows - 1 || shows(table, {key, before}))
            fault(QStringLiteral("a deleted row still shows"));
        wrote(Kind::Delete, key, before, 0);
    }

    // A refresh shows this transaction's own writes.
    void refresh(TIBTable& table)
    {
        table.refresh();
        table.ensureRows(std::numeric_limits<int>::max());
        ++refreshes;
        for (const auto& row : live_)
            if (!shows(table, row))
                fault(QStringLiteral("after a refresh key %1 lacks this transaction's %2")
                          .arg(row.first).arg(row.second));
        for (const auto& row : gone_)
            if (shows(table, row))
                fault(QStringLiteral("after a refresh key %1 still shows %2, which this transaction replaced")
                          .arg(row.first).arg(row.second));
    }

    void editAndCancel(TIBTable& table, int row)
    {
        if (!goTo(table, row))
            return;
        const qint64 before = token(table);
        table.edit();
        setToken(table, nextToken());
        table.cancel();
        ++cancels;
        if (token(table) != before)
            fault(QStringLiteral("cancel did not restore the row"));
    }

    int index_;
    std::mt19937_64 rng_;
    QString database_, password_;
    Checkpoint& checkpoint_;
    qint64 tokens_ = 0;
    std::vector<Write> writes_;    // accepted in the current transaction
    // This transaction's own writes: rows (key, token) it wrote and still holds, and rows it
    // replaced or deleted.
    std::set<std::pair<int, qint64>> live_, gone_;
};

}  // namespace

TEST(ManyEditors, DatabaseHoldsExactlyTheCommittedPosts)
{
    if (!serverAvailable())
        GTEST_SKIP() << "no loopback Firebird server";
    const int seconds = envInt("PROJECT1_LOAD_SECONDS", 30);
    const int editorCount = envInt("PROJECT1_LOAD_EDITORS", 4);
    const quint64 seed = qEnvironmentVariableIsSet("PROJECT1_LOAD_SEED")
        ? qEnvironmentVariable("PROJECT1_LOAD_SEED").toULongLong()
        : quint64(std::chrono::system_clock::now().time_since_epoch().count());
    std::printf("many editors: %d editors, %d s, seed %llu (PROJECT1_LOAD_SEED)\n", editorCount, seconds,
                static_cast<unsigned long long>(seed));
    std::fflush(stdout);

    QString rows;
    for (int k = 1; k <= sharedRows; ++k)
        rows += QStringLiteral("insert into LOAD_ROWS values (%1, %1, '%1');\n").arg(k);
    for (int e = 0; e < editorCount; ++e)
        for (int k = ownBase(e); k < ownBase(e) + ownRowsPerEditor; ++k)
            rows += QStringLiteral("insert into LOAD_ROWS values (%1, %1, '%1');\n").arg(k);
    TempDatabase db(Location::Server, QString::fromLatin1(schemaSql) + rows);
    std::map<int, qint64> initial;
    for (const QStringList& r : db.query(QStringLiteral("select ID, TOKEN from LOAD_ROWS")))
        initial[r[0].toInt()] = r[1].toLongLong();

    Checkpoint checkpoint(editorCount);
    std::vector<std::unique_ptr<Editor>> editors;
    for (int e = 0; e < editorCount; ++e)
        editors.push_back(std::make_unique<Editor>(e, seed, db.name(), db.password(), checkpoint));

    // Memory. "Warm" is measured after the first fifth of the run (at least 10 s) once every
    // editor has committed ten transactions: every connection, statement and cache exists and has
    // been reused. "Last" is measured when the editors' time is up, before they disconnect. Both
    // hold the editors between transactions (Checkpoint) and leave out the test's own record of
    // the writes. The resident size is also sampled every second for its peak.
    const auto measure = [&] {
        Memory m = memoryNow();
        for (const auto& editor : editors)
            m.heapKb -= long(editor->committed.capacity() * sizeof(Write) / 1024);
        return m;
    };
    const Memory start = memoryNow();
    const Clock::time_point begin = Clock::now();
    const Clock::time_point deadline = begin + std::chrono::seconds(seconds);
    const Clock::time_point warmAt = begin + std::chrono::seconds(std::max(10, seconds / 5));
    std::vector<std::thread> threads;
    for (auto& editor : editors)
        threads.emplace_back([&editor, deadline] { editor->run(deadline); });
    Memory warm;
    long peakResidentKb = start.residentKb;
    while (Clock::now() < deadline) {
        std::this_thread::sleep_until(std::min(deadline, Clock::now() + std::chrono::seconds(1)));
        peakResidentKb = std::max(peakResidentKb, memoryNow().residentKb);
        const bool allWarm = std::all_of(editors.begin(), editors.end(),
                                         [](const auto& editor) { return editor->sessionsCommitted >= 10; });
        if (!warm.residentKb && Clock::now() >= warmAt && allWarm)
            warm = checkpoint.measure(measure, false);
    }
    const Memory last = checkpoint.measure(measure, true);
    for (std::thread& t : threads)
        t.join();
    const Memory end = measure();
    const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();

    // Every editor ran without a fault of the data set.
    std::array<long, 3> accepted{};
    std::array<long, RefusalKinds> refused{};
    long rolledBackPosts = 0, waits = 0, committedSessions = 0, rolledBackSessions = 0, refreshes = 0, cancels = 0;
    double waited = 0;
    std::vector<Write> writes;
    for (const auto& editor : editors) {
        for (const QString& f : editor->faults)
            ADD_FAILURE() << f.toStdString();
        for (size_t k = 0; k < accepted.size(); ++k)
            accepted[k] += editor->accepted[k];
        for (size_t k = 0; k < refused.size(); ++k)
            refused[k] += editor->refused[k];
        rolledBackPosts += editor->acceptedRolledBack;
        waits += editor->waits;
        waited += editor->waitedSeconds;
        committedSessions += editor->sessionsCommitted;
        rolledBackSessions += editor->sessionsRolledBack;
        refreshes += editor->refreshes;
        cancels += editor->cancels;
        writes.insert(writes.end(), editor->committed.begin(), editor->committed.end());
    }

    // The chains: every token replaced was written for that key (or was there at the start), no
    // token was replaced twice, and the tokens never replaced are exactly the rows.
    std::map<qint64, int> written;  // token -> key
    for (const auto& [key, t] : initial)
        written[t] = key;
    for (const Write& w : writes) {
        if (w.kind == Kind::Delete)
            continue;
        const bool once = written.emplace(w.after, w.key).second;
        EXPECT_TRUE(once) << "token " << w.after << " acknowledged twice";
    }
    std::set<qint64> replaced;
    for (const Write& w : writes) {
        if (w.kind == Kind::Insert)
            continue;
        const auto it = written.find(w.before);
        EXPECT_TRUE(it != written.end() && it->second == w.key)
            << "key " << w.key << " replaced token " << w.before << ", which no committed write gave it";
        const bool once = replaced.insert(w.before).second;
        EXPECT_TRUE(once) << "key " << w.key << ": token " << w.before << " replaced twice (a lost update)";
    }
    std::map<int, qint64> expected;
    for (const auto& [t, key] : written) {
        if (replaced.count(t))
            continue;
        const bool one = expected.emplace(key, t).second;
        EXPECT_TRUE(one) << "key " << key << " has two live tokens";
    }
    std::map<int, qint64> actual;
    long rowsChecked = 0;
    for (const QStringList& r : db.query(QStringLiteral("select ID, TOKEN, NOTE from LOAD_ROWS"))) {
        ++rowsChecked;
        actual[r[0].toInt()] = r[1].toLongLong();
        EXPECT_EQ(r[2], r[1]) << "key " << r[0].toStdString() << ": NOTE and TOKEN were written apart";
    }
    EXPECT_EQ(actual, expected);

    const long posts = accepted[0] + accepted[1] + accepted[2];
    std::printf("many editors: %.0f s, %ld transactions committed, %ld rolled back or refused\n", elapsed,
                committedSessions, rolledBackSessions);
    std::printf("  posts accepted and committed: %ld (updates %ld, inserts %ld, deletes %ld); %ld more rolled back\n",
                posts, accepted[0], accepted[1], accepted[2], rolledBackPosts);
    for (int k = 0; k < RefusalKinds; ++k)
        std::printf("  refused, %s: %ld\n", refusalNames[k], refused[size_t(k)]);
    std::printf("  posts and deletes that waited 1 s or more on a lock: %ld, %.0f s in all; refreshes %ld;"
                " edits cancelled %ld\n", waits, waited, refreshes, cancels);
    std::printf("  rows checked: %ld (%zu committed writes in the chains)\n", rowsChecked, writes.size());
    std::printf("  memory, resident: start %ld KB, warm %ld KB, last %ld KB, peak %ld KB, after disconnecting %ld KB\n",
                start.residentKb, warm.residentKb, last.residentKb, peakResidentKb, end.residentKb);
    std::printf("  memory, heap in use (less the record of the writes): start %ld KB, warm %ld KB, last %ld KB,"
                " after disconnecting %ld KB\n", start.heapKb, warm.heapKb, last.heapKb, end.heapKb);
    std::fflush(stdout);

    // The load did what it is for: posts of every kind got through, and editors collided both on
    // rows (-913) and on unique keys (-803).
    EXPECT_GT(accepted[0], 0);
    EXPECT_GT(accepted[1], 0);
    EXPECT_GT(accepted[2], 0);
    EXPECT_GT(refused[Conflict], 0);
    EXPECT_GT(refused[UniqueViolation], 0);
    // No growth after warm-up in what the process holds live, measured in the same state both
    // times (they differed by a kilobyte at most here); the margin is for caches of the client
    // library that may still fill.
    ASSERT_GT(warm.residentKb, 0) << "the editors never got warm: too few transactions committed";
    EXPECT_LT(last.heapKb - warm.heapKb, 256L)
        << "the heap grew from " << warm.heapKb << " KB after warm-up to " << last.heapKb << " KB";
}
