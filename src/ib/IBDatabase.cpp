#include "ib/IBDatabase.h"

#include "ib/IBTable.h"
#include "ib/IBTransaction.h"
#include "ib/PasswordSetting.h"
#include "ib/RowBinding.h"
#include "platform/CodePage.h"
#include "platform/LockFolder.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <algorithm>

namespace {

// Whether a parameter line ("name=value") sets `name` (without regard to case).
bool setsParam(const QString& line, QLatin1String name)
{
    return line.section(QLatin1Char('='), 0, 0).trimmed().compare(name, Qt::CaseInsensitive) == 0;
}

}  // namespace

TIBDatabase::TIBDatabase(TComponent* owner)
    : TComponent(owner)
{
    ibclient::ensureLoaded();
}

TIBDatabase::~TIBDatabase()
{
    if (connected()) {
        try {
            disconnect();
        } catch (...) {
            // At destruction a failed disconnect closes the connection at once; the commit's own
            // failure has already gone to the shutdown handler through the transaction.
            connectionLost();
        }
    }
    for (TIBTable* t : std::vector<TIBTable*>(tables_))
        t->databaseDestroyed();
    for (TIBTransaction* tr : std::vector<TIBTransaction*>(transactions_))
        tr->databaseDestroyed();
}

void TIBDatabase::setDatabaseName(const QString& name)
{
    if (name == databaseName_)
        return;
    if (connected())
        throw EIBClientError(QStringLiteral("Cannot perform operation -- DB is currently open"));
    databaseName_ = name;
}

void TIBDatabase::setParams(const QStringList& params)
{
    if (params == params_)
        return;
    if (connected())
        throw EIBClientError(QStringLiteral("Cannot perform operation -- DB is currently open"));
    params_ = params;
}

void TIBDatabase::setSqlDialect(int dialect)
{
    if (dialect < 1 || dialect > 3)
        throw EIBClientError(QStringLiteral("SQL dialect %1 is not supported").arg(dialect));
    sqlDialect_ = dialect;
}

void TIBDatabase::setConnected(bool on)
{
    if (on == connected())
        return;
    if (on)
        connect();
    else
        disconnect();
}

void TIBDatabase::placePasswordLine()
{
    if (passwordPlaced_)
        return;
    const QByteArray password = databasePasswordSetting();
    passwordPlaced_ = true;
    if (password.isEmpty())
        return;
    const bool hasLine = std::any_of(params_.begin(), params_.end(),
                                     [](const QString& line) { return setsParam(line, QLatin1String("password")); });
    if (hasLine)
        return;
    // The list shows the line as text; the connection sends the setting's own bytes, which
    // need not be UTF-8.
    placedPasswordLine_ = QStringLiteral("password=") + QString::fromUtf8(password);
    placedPassword_ = password;
    params_ << placedPasswordLine_;
}

void TIBDatabase::connect()
{
    if (databaseName_.isEmpty())
        throw EIBClientError(QStringLiteral("Database name is missing"));
    placePasswordLine();
    // Text of character set NONE is shown in the ANSI code page the setting names: a name no
    // converter knows is refused here, before anything is shown in a wrong one.
    if (!CodePage::ansi().isValid())
        throw EIBClientError(QStringLiteral("Code page %1 (set by %2) is unknown")
                                 .arg(QString::fromLocal8Bit(CodePage::ansi().name()), QLatin1String(CodePage::settingName())));
    // Text needs a connection character set: without one the server sends every column in its
    // own set and takes parameters as the columns' own bytes, which this layer cannot decode
    // or encode rightly. UTF8 unless the parameter list names one; the list itself is not
    // changed (it stays as its description and the password setting make it).
    // ISC_USER, the client library's own setting, names the user in place of the stored
    // user_name line when it is set (not empty), so that a deployment logs in with a user of
    // least rights; its bytes go as they are, as the library itself would send them.
    const QByteArray user = settings::databaseUser.bytes();
    QList<QByteArray> lines;
    for (const QString& line : params_) {
        if (!placedPasswordLine_.isNull() && line == placedPasswordLine_)
            lines << QByteArray("password=") + placedPassword_;
        else if (!user.isEmpty() && setsParam(line, QLatin1String("user_name")))
            lines << QByteArray("user_name=") + user;
        else
            lines << line.toUtf8();
    }
    QString charset;
    for (const QString& line : params_)
        if (setsParam(line, QLatin1String("lc_ctype")))
            charset = line.section(QLatin1Char('='), 1).trimmed().toUpper();
    if (charset.isEmpty()) {
        charset = QStringLiteral("UTF8");
        lines << QByteArray("lc_ctype=") + charset.toUtf8();
    }
    const QByteArray dpb = ibclient::buildDpb(lines);
    ibclient::Attachment attachment;
    attachment.setUtf8Text(charset == QLatin1String("UTF8") || charset == QLatin1String("UTF-8")
                           || charset == QLatin1String("UNICODE_FSS"));
    try {
        attachment.attach(mapDatabaseName(databaseName_), dpb);
    } catch (const EIBInterBaseError& e) {
        // The embedded engine may name a temporary folder beside the lock folder it could not
        // use, and no reason; the folder it was given, and why it cannot be used, are told here.
        const QString lockFolder = settings::firebirdLock.text();
        const bool aboutLockFolder = e.message().contains(QLatin1String("lock files directory"))
                                     || (!lockFolder.isEmpty() && e.message().contains(lockFolder));
        const QString problem = aboutLockFolder ? lockFolderProblem() : QString();
        if (problem.isEmpty())
            throw;
        throw EIBInterBaseError(e.message() + QStringLiteral("\r\n") + problem, e.sqlCode(), e.gdsCodes());
    }
    ++attachCount_;
    const int dialect = attachment.sqlDialect();
    if (dialect < sqlDialect_)
        sqlDialect_ = dialect;
    attachment_ = std::move(attachment);
}

void TIBDatabase::disconnect()
{
    std::exception_ptr commitFailure;
    for (TIBTable* t : std::vector<TIBTable*>(tables_)) {
        try {
            t->close();
        } catch (const EIBInterBaseError&) {
            // The commit of an AutoStopAction was refused: the disconnect goes on, and its own
            // forced end tries the commit again.
            if (!connected())
                throw;
            commitFailure = std::current_exception();
        }
    }
    for (TIBTransaction* tr : std::vector<TIBTransaction*>(transactions_)) {
        if (!tr->active())
            continue;
        try {
            tr->endForced();
        } catch (const EIBInterBaseError& e) {
            if (!connected())
                throw;  // the connection was lost on the way: the tables are closed and the connection ended already
            commitFailure = std::current_exception();
        }
    }
    internal_.rollbackQuietly();
    kept_.clear();  // each frees its statement
    serverCall([&] { attachment_.detach(); });
    // The disconnect is done; now the user learns that the forced commit failed.
    if (commitFailure)
        std::rethrow_exception(commitFailure);
}

bool TIBDatabase::uncommittedChanges() const
{
    return std::any_of(transactions_.begin(), transactions_.end(),
                       [](const TIBTransaction* tr) { return tr->hasChanges(); });
}

QString TIBDatabase::withChangesNotCommitted(const QString& message)
{
    return message + QStringLiteral("\r\nThe changes posted since the table was opened were not committed; "
                                    "they must be made again");
}

QString TIBDatabase::withCommitOutcomeUnknown(const QString& message)
{
    return message + QStringLiteral("\r\nThe commit was sent to the database server, but its answer did not come: "
                                    "whether the changes posted since the table was opened were committed is "
                                    "unknown.\r\nOpen the table again and look at them before making any of them "
                                    "again");
}

void TIBDatabase::connectionLost() noexcept
{
    for (auto& [sql, st] : kept_)
        st.forget();
    kept_.clear();
    for (TIBTable* t : std::vector<TIBTable*>(tables_))
        t->connectionLost();
    // Detach first: after the server ended the attachment the next calls may never return, but a
    // detach comes back at once and releases the transactions on the client's side.
    if (attachment_.detachAfterLoss()) {
        for (TIBTransaction* tr : std::vector<TIBTransaction*>(transactions_))
            tr->forgetHandle();
        internal_.forget();
        return;
    }
    // Refused (the connection still holds open transactions): roll them back, then detach.
    for (TIBTransaction* tr : std::vector<TIBTransaction*>(transactions_))
        tr->connectionLost();
    internal_.rollbackQuietly();
    attachment_.detachQuietly();
}

std::vector<std::vector<QVariant>> TIBDatabase::catalogueQuery(const QString& sql, const QVariantList& params)
{
    return serverCall([&] {
        std::vector<std::vector<QVariant>> rows;
        // The catalogue is only read: a read-only transaction starts at no cost to the disk.
        internal_.start(attachment_, ibclient::readOnlyTpb());
        try {
            ibclient::Statement st;
            st.prepare(attachment_, internal_, sql, sqlDialect_);
            for (int i = 0; i < int(params.size()); ++i)
                rowbinding::setParam(st, i, params[i]);
            st.execute(internal_);
            while (st.fetch()) {
                std::vector<QVariant> row;
                for (int c = 0; c < int(st.columns().size()); ++c)
                    row.push_back(rowbinding::columnValue(st, c));
                rows.push_back(std::move(row));
            }
            st.free();
            internal_.commit();
        } catch (...) {
            internal_.rollbackQuietly();
            throw;
        }
        return rows;
    });
}

QHash<QString, ColumnMarks> TIBDatabase::knownColumnMarks(const QString& relation) const
{
    return marks_.value(relation);
}

ibclient::Statement& TIBDatabase::keptStatement(const QString& sql, ibclient::Transaction& tr)
{
    auto it = kept_.find(sql);
    if (it != kept_.end())
        return it->second;
    ibclient::Statement st;
    serverCall([&] { st.prepare(attachment_, tr, sql, sqlDialect_); });
    return kept_.emplace(sql, std::move(st)).first->second;
}

void TIBDatabase::keepColumnMarks(const QString& relation, const QHash<QString, ColumnMarks>& marks)
{
    marks_.insert(relation, marks);
}

void TIBDatabase::addTransaction(TIBTransaction* tr)
{
    if (std::find(transactions_.begin(), transactions_.end(), tr) == transactions_.end())
        transactions_.push_back(tr);
}

void TIBDatabase::removeTransaction(TIBTransaction* tr)
{
    std::erase(transactions_, tr);
}

void TIBDatabase::addTable(TIBTable* table)
{
    if (std::find(tables_.begin(), tables_.end(), table) == tables_.end())
        tables_.push_back(table);
}

void TIBDatabase::removeTable(TIBTable* table)
{
    std::erase(tables_, table);
}
