// merge_bench: a whole merge at scale against the server's own copy floor.
//
// It fills a main partition and two sub-partitions on the server named by
// OLVEK_TEST_MYSQL_HOST/_PORT/_USER/_PASSWORD, times the copies, inserts and
// rename that any merge must do at the least (the floor), then runs
// olvek-merge-cli on the same data and times each phase from its log lines,
// with the program's peak resident memory.
//
//   merge_bench --cli PATH [--before-cli PATH] [--scale F]... [--small] [--remote-sub]
//               [--large-blobs N] [--replica]
//
// Scale 1 is 1,000,000 characters and 20,000 guilds in the main partition and
// half that in each sub-partition; --small is a few thousand rows. With
// --remote-sub, sub-partition 3 lives on a second server (OLVEK_TEST_REMOTE_*)
// and is migrated by the merge (--migrate-subs); the benchmark then times,
// side by side, the copy of its tables by mariadb-dump --single-transaction
// piped into mariadb, and the merge's migration phase, and prints the memory
// the migration took against the bound of its copy. --large-blobs N (with
// --remote-sub) gives sub-partition 3 N characters of about 1 MB of blobs
// each instead of its usual ones: 15,000 of them are 15 GB. --before-cli
// times another build's merge of the same data beside, phase by phase.
// --replica says that a replica (OLVEK_TEST_REPLICA_*) follows the server:
// each merge starts once it has caught up, and the benchmark prints the
// replica's largest lag during the merge, how long after the merge it caught
// up, and the largest transaction the merge wrote to the binary log.
#include "db/uDBEngine.h"
#include "merge/migrate/CrossServerCopy.h"
#include "merge/sql/ManagerDatabase.h"
#include "merge/sql/Quoting.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {

const QString kMigration = QStringLiteral("sub 3 migration");

using olvek::merge::QualifiedTableName;

struct Sizes {
    qint64 mainCharacters;
    qint64 mainGuilds;
    qint64 UUIDCases;  // main names that take the candidate of a sub's clash
};

struct Figures {
    double floorSeconds = 0;     // the naive copy
    double requiredSeconds = 0;  // the writes the observable result requires
    double mergeSeconds = 0;
    qint64 pagesReadFromDisk = 0;  // by the server, during the merge
    long peakKiB = 0;
    long peakBeforeMigrationKiB = 0;  // --remote-sub: the peak when the migration began
    QList<QPair<QString, double>> phases;
    double lockSeconds = 0;      // taking and letting go the read locks of the run's live tables
    double dumpPipeSeconds = 0;  // --remote-sub: sub 3's tables through mariadb-dump
    // --replica: the largest Seconds_Behind_Master seen during the merge, the
    // seconds from its end until the replica had applied all of it, and the
    // bytes of its largest transaction in the binary log.
    qint64 replicaLagSeconds = 0;
    double catchUpSeconds = 0;
    qint64 largestTransaction = 0;
};

class Bench {
public:
    Bench(QString cli, Sizes sizes, bool remoteSub, qint64 largeBlobs, bool replica)
        : cli_(std::move(cli)), sizes_(sizes), largeBlobs_(largeBlobs) {
        manager_ = olvek::db::CreateDBManager(QStringLiteral("MySQL"), Env("HOST"), QString(),
                                              Env("USER"), Env("PASSWORD"), Env("PORT").toInt());
        if (remoteSub) {
            remote_ = olvek::db::CreateDBManager(
                QStringLiteral("MySQL"), Env("HOST", "REMOTE"), QString(), Env("USER", "REMOTE"),
                Env("PASSWORD", "REMOTE"), Env("PORT", "REMOTE").toInt());
        }
        if (replica) {
            replica_ = olvek::db::CreateDBManager(
                QStringLiteral("MySQL"), Env("HOST", "REPLICA"), QString(), Env("USER", "REPLICA"),
                Env("PASSWORD", "REPLICA"), Env("PORT", "REPLICA").toInt());
        }
    }

    Figures Run() {
        Figures figures;
        Generate();
        if (remote_) {
            Settle();
            figures.dumpPipeSeconds = DumpPipe();
            Settle();
            RunMerge(figures);
            return figures;
        }
        figures.lockSeconds = ReadLocks();
        Settle();
        figures.floorSeconds = Floor(false);
        Settle();
        figures.requiredSeconds = Floor(true);
        Settle();
        RunMerge(figures);
        return figures;
    }

    // The merge of another build of the program on the same data, made anew.
    Figures RunWith(const QString& cli) {
        cli_ = cli;
        Generate();
        Figures figures;
        Settle();
        RunMerge(figures);
        return figures;
    }

private:
    static QString Env(const char* name, const char* server = "MYSQL") {
        return qEnvironmentVariable((QByteArray("OLVEK_TEST_") + server + '_' + name).constData());
    }

    // The server that holds `db`: sub-partition 3's is the second one with --remote-sub.
    olvek::db::TDBManager& ServerOf(const QString& db) {
        return remote_ && db == subDb_ ? *remote_ : *manager_;
    }

    double Exec(const QString& sql, olvek::db::TDBManager* server = nullptr) {
        QElapsedTimer timer;
        timer.start();
        (server != nullptr ? *server : *manager_).ExecSQL(sql);
        return timer.nsecsElapsed() / 1e9;
    }

    // Sub-partition 3's tables copied from the second server into a new
    // database of the first, the way an operator would by hand.
    double DumpPipe() {
        const QString copy = QStringLiteral("bench_dump");
        Exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(copy));
        Exec(QStringLiteral("CREATE DATABASE %1").arg(copy));
        QProcess pipe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MYSQL_PWD"), Env("PASSWORD"));
        pipe.setProcessEnvironment(environment);
        pipe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer timer;
        timer.start();
        pipe.start(QStringLiteral("bash"),
                   {QStringLiteral("-c"),
                    QStringLiteral("set -o pipefail; mariadb-dump --no-defaults "
                                   "--single-transaction -h %1 -P %2 -u %3 %4 players_3 guilds_3 "
                                   "account | mariadb --no-defaults -h %5 -P %6 -u %7 %8")
                        .arg(Env("HOST", "REMOTE"), Env("PORT", "REMOTE"), Env("USER", "REMOTE"),
                             subDb_, Env("HOST"), Env("PORT"), Env("USER"), copy)});
        pipe.waitForFinished(-1);
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (pipe.exitCode() != 0) {
            std::fprintf(stderr, "the dump pipe failed (%d)\n", pipe.exitCode());
            std::exit(1);
        }
        Exec(QStringLiteral("DROP DATABASE %1").arg(copy));
        return seconds;
    }

    QString Script(const char* name, const QString& quoted, const QString& qualified) {
        QFile file(QStringLiteral(OLVEK_SOURCE_DIR "/gamedb/sql/") + QLatin1String(name) +
                   QStringLiteral(".sql"));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll().mid(3)).replace(quoted, qualified);
    }

    // The partitions log in as a game server's configuration does: all
    // rights on their databases (and the staging databases beside them), no
    // global right.
    void CreateDatabase(const QString& db) {
        olvek::db::TDBManager* server = &ServerOf(db);
        Exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(db), server);
        Exec(QStringLiteral("CREATE DATABASE `%1`").arg(db), server);
        Exec(QStringLiteral("CREATE USER IF NOT EXISTS '%1'@'%' IDENTIFIED BY '%2'")
                 .arg(kGameUser, kGamePassword),
             server);
        for (const QString& grant : {db, db + QStringLiteral("\\_migrate\\_%")}) {
            Exec(QStringLiteral("GRANT ALL PRIVILEGES ON `%1`.* TO '%2'@'%'").arg(grant, kGameUser),
                 server);
        }
        Exec(Script("CREATE_SERVER", QStringLiteral("`servers`"),
                    QualifiedTableName(db, QStringLiteral("servers"))),
             server);
        Exec(Script("CREATE_ACCOUNT", QStringLiteral("`%s`"),
                    QualifiedTableName(db, QStringLiteral("account"))),
             server);
        Exec(QStringLiteral("USE `%1`").arg(db), server);
    }

    // Characters 1..count of a server with about 1 KB of blobs each, or about
    // 1 MB with `largeBlobs`; every `clashEvery`-th takes the name (and
    // account) of a main-partition one.
    void FillServer(const QString& db, int serverId, qint64 characters, qint64 guilds,
                    int nameClashEvery, int accountClashEvery, int guildClashEvery,
                    bool largeBlobs = false) {
        olvek::db::TDBManager* server = &ServerOf(db);
        const QString players = QualifiedTableName(db, QStringLiteral("players_%1").arg(serverId));
        const QString guildTable =
            QualifiedTableName(db, QStringLiteral("guilds_%1").arg(serverId));
        Exec(Script("CREATE_PLAYER", QStringLiteral("`%s`"), players), server);
        Exec(Script("CREATE_GUILD", QStringLiteral("`%s`"), guildTable), server);
        Exec(QStringLiteral("INSERT INTO %1 (serverId, serverName) VALUES (%2, 'S%2')")
                 .arg(QualifiedTableName(db, QStringLiteral("servers")))
                 .arg(serverId),
             server);
        const auto clash = [](int every, const QString& own, const QString& mains) {
            return every == 0
                       ? own
                       : QStringLiteral("IF(seq % %1 = 0, %2, %3)").arg(every).arg(mains, own);
        };
        const QString name =
            clash(nameClashEvery, QStringLiteral("CONCAT('c%1_', seq)").arg(serverId),
                  QStringLiteral("CONCAT('c1_', seq)"));
        const QString account =
            clash(accountClashEvery, QStringLiteral("CONCAT('a%1_', seq)").arg(serverId),
                  QStringLiteral("CONCAT('a1_', seq)"));
        // RANDOM_BYTES gives at most 1 KB: a large blob repeats one.
        const QString storage = largeBlobs ? QStringLiteral("REPEAT(RANDOM_BYTES(1024), 1000)")
                                           : QStringLiteral("RANDOM_BYTES(150)");
        // Generated in slices so no single statement grows too large.
        const qint64 slice = largeBlobs ? 100 : 250000;
        for (qint64 from = 1; from <= characters; from += slice) {
            const qint64 to = std::min(characters, from + slice - 1);
            Exec(QStringLiteral(
                     "INSERT INTO %1 (playerId, serverId, sAccount, sChrName, nLevel, btReLevel, "
                     "boDeleted, dUpdateDate, Abil, HumItems, BagItems, HumMagics, StorageItems, "
                     "Mail) SELECT %2 * 10000000000 + seq, %2, %3, %4, seq % 100, seq % 3, 0, "
                     "NOW(), RANDOM_BYTES(100), RANDOM_BYTES(300), RANDOM_BYTES(250), "
                     "RANDOM_BYTES(120), %5, RANDOM_BYTES(100) FROM seq_%6_to_%7")
                     .arg(players)
                     .arg(serverId)
                     .arg(account, name, storage)
                     .arg(from)
                     .arg(to),
                 server);
        }
        if (db != mainDb_ || serverId == 1) {
            Exec(QStringLiteral("INSERT IGNORE INTO %1 (sAccount) SELECT DISTINCT sAccount FROM %2")
                     .arg(QualifiedTableName(db, QStringLiteral("account")), players),
                 server);
        }
        const QString guildName =
            clash(guildClashEvery, QStringLiteral("CONCAT('g%1_', seq)").arg(serverId),
                  QStringLiteral("CONCAT('g1_', seq)"));
        Exec(QStringLiteral("INSERT INTO %1 SELECT %2 * 10000000000 + seq, %2, %3, seq, 0, 0, 0, "
                            "50, 0, 0, NULL, NULL FROM seq_1_to_%4")
                 .arg(guildTable)
                 .arg(serverId)
                 .arg(guildName)
                 .arg(guilds),
             server);
    }

    void Generate() {
        QElapsedTimer timer;
        timer.start();
        CreateDatabase(mainDb_);
        CreateDatabase(subDb_);
        Exec(QStringLiteral("USE `%1`").arg(mainDb_));
        FillServer(mainDb_, 1, sizes_.mainCharacters, sizes_.mainGuilds, 0, 0, 0);
        // Sub 2 shares the main database (and its accounts); sub 3 has its own.
        FillServer(mainDb_, 2, sizes_.mainCharacters / 2, sizes_.mainGuilds / 2, 10, 0, 10);
        Exec(QStringLiteral("USE `%1`").arg(subDb_), &ServerOf(subDb_));
        FillServer(subDb_, 3, largeBlobs_ > 0 ? largeBlobs_ : sizes_.mainCharacters / 2,
                   sizes_.mainGuilds / 2, 10, 20, 10, largeBlobs_ > 0);
        // The candidates of the first clashes are taken: those need UUID names.
        Exec(QStringLiteral(
                 "UPDATE %1 SET sChrName = CONCAT('S2.c1_', playerId - 10000000000) "
                 "WHERE playerId - 10000000000 > %2 AND (playerId - 10000000000) % 10 = 5 "
                 "LIMIT %3")
                 .arg(QualifiedTableName(mainDb_, QStringLiteral("players_1")))
                 .arg(sizes_.mainCharacters / 2)
                 .arg(sizes_.UUIDCases));
        Exec(QStringLiteral("UPDATE %1 SET sChrName = CONCAT('c1_', playerId - 20000000000 + %2) "
                            "WHERE (playerId - 20000000000) % 10 = 5 LIMIT %3")
                 .arg(QualifiedTableName(mainDb_, QStringLiteral("players_2")))
                 .arg(sizes_.mainCharacters / 2)
                 .arg(sizes_.UUIDCases));
        // The merge refuses to run while a session has a partition's
        // database as its current one.
        Exec(QStringLiteral("USE mysql"));
        Exec(QStringLiteral("USE mysql"), &ServerOf(subDb_));
        std::printf("generated in %.1f s\n", timer.nsecsElapsed() / 1e9);
    }

    // What a merge must write at the least, the naive way (every index in
    // place): copy the main partition's tables, append the sub-partitions'
    // rows once, and rename. With `subWorkTables`, each sub-partition's rows
    // first go into a work table of their own and are appended from there:
    // the writes the merge's observable result requires.
    double Floor(bool subWorkTables) {
        const auto main = [this](const char* table) {
            return QualifiedTableName(mainDb_, QLatin1String(table));
        };
        double seconds = 0;
        for (const char* table : {"players_1", "guilds_1", "servers"}) {
            const QString copy = main(table).chopped(1) + QStringLiteral("_floor`");
            seconds += Exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(copy));
            seconds += Exec(QStringLiteral("CREATE TABLE %1 LIKE %2").arg(copy, main(table)));
            seconds +=
                Exec(QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(copy, main(table)));
        }
        QStringList subCopies;
        for (const auto& [db, id] : {std::pair{mainDb_, 2}, std::pair{subDb_, 3}}) {
            for (const char* kind : {"players", "guilds"}) {
                QString source = QualifiedTableName(db, QStringLiteral("%1_%2").arg(kind).arg(id));
                if (subWorkTables) {
                    const QString copy = source.chopped(1) + QStringLiteral("_floor`");
                    seconds += Exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(copy));
                    seconds += Exec(QStringLiteral("CREATE TABLE %1 LIKE %2").arg(copy, source));
                    seconds += Exec(QStringLiteral("INSERT INTO %1 SELECT * FROM %2 WHERE "
                                                   "serverId = %3")
                                        .arg(copy, source)
                                        .arg(id));
                    subCopies << copy;
                    source = copy;
                }
                // Clashing guild names would break the copy's unique key.
                const bool guilds = kind == QLatin1String("guilds");
                seconds +=
                    Exec(QStringLiteral("INSERT %1 INTO %2 SELECT * FROM %3")
                             .arg(guilds ? QStringLiteral("IGNORE") : QString(),
                                  main(guilds ? "guilds_1_floor" : "players_1_floor"), source));
            }
        }
        seconds +=
            Exec(QStringLiteral("RENAME TABLE %1 TO %2, %3 TO %4, %5 TO %6")
                     .arg(main("players_1_floor"), main("players_1_floor2"), main("guilds_1_floor"),
                          main("guilds_1_floor2"), main("servers_floor"), main("servers_floor2")));
        for (const char* table : {"players_1_floor2", "guilds_1_floor2", "servers_floor2"}) {
            subCopies << main(table);
        }
        for (const QString& table : subCopies) {
            Exec(QStringLiteral("DROP TABLE %1").arg(table));
        }
        return seconds;
    }

    QString WritePartition(const QString& folder, int serverId, const QString& db,
                           const char* server = "MYSQL") {
        const QString path = work_.path() + QLatin1Char('/') + folder + QLatin1Char('/');
        QDir().mkpath(path + QStringLiteral("Trel200"));
        QFile file(path + QStringLiteral("Trel200/DBConfig.xml"));
        file.open(QIODevice::WriteOnly);
        // The stored password comes from the CLI itself.
        QProcess encode;
        encode.start(cli_, {QStringLiteral("--encode-password")});
        encode.write(kGamePassword.toUtf8() + '\n');
        encode.closeWriteChannel();
        encode.waitForFinished();
        file.write(
            QStringLiteral("<TCustomDBSrvConfigure><DBServer>%1</DBServer><DBPort>%2</DBPort>"
                           "<DBUserName>%3</DBUserName><DBPassword>%4</DBPassword>"
                           "<DBDataBase>%5</DBDataBase><ServerID>%6</ServerID>"
                           "</TCustomDBSrvConfigure>")
                .arg(Env("HOST", server), Env("PORT", server), kGameUser,
                     QString::fromLatin1(encode.readAllStandardOutput().trimmed()), db)
                .arg(serverId)
                .toUtf8());
        return path;
    }

    // Every timed part starts on servers that have written out what the
    // parts before it left dirty in memory; otherwise a part pays for the
    // writes of those before it, as the server flushes them under it. A
    // replica first applies what the parts before wrote: it shares the
    // machine, and would apply and flush the floors' gigabytes under the
    // merge.
    void Settle() {
        if (replica_) {
            CatchUp();
        }
        // The binary and relay logs are written through the system's cache:
        // the floors leave gigabytes of them for the disk to take.
        ::sync();
        for (olvek::db::TDBManager* server : {manager_.get(), remote_.get(), replica_.get()}) {
            if (server == nullptr) {
                continue;
            }
            olvek::merge::TManagerDatabase db(*server);
            const QString limit = SetGlobal(db, "innodb_max_dirty_pages_pct", QStringLiteral("0"));
            QElapsedTimer waited;
            waited.start();
            while (Status(*server, "INNODB_BUFFER_POOL_PAGES_DIRTY") > 100 &&
                   waited.elapsed() < 300000) {
                QThread::msleep(250);
            }
            SetGlobal(db, "innodb_max_dirty_pages_pct", limit);
        }
        // And with the live tables held in memory as the floor finds them
        // right after they were written: among the pages evicted last. A
        // plain scan leaves what it reads among those evicted first, so the
        // merge, timed after the floors, would see its live tables pushed
        // out by the floors' dropped copies and read them from disk again.
        // With innodb_old_blocks_time 0 the scan makes young every page it
        // reads: it comes back to each one as it goes on from row to row.
        for (olvek::db::TDBManager* server : {manager_.get(), remote_.get()}) {
            if (server == nullptr) {
                continue;
            }
            olvek::merge::TManagerDatabase db(*server);
            const QString threshold = SetGlobal(db, "innodb_old_blocks_time", QStringLiteral("0"));
            for (const QString& table : LiveTables()) {
                if (&ServerOf(olvek::merge::TableNameParts(table).front()) == server) {
                    Value(*server, QStringLiteral("CHECKSUM TABLE ") + table,
                          QStringLiteral("Checksum"));
                }
            }
            SetGlobal(db, "innodb_old_blocks_time", threshold);
        }
    }

    // Sets a global variable of `db`'s server; returns the value it had.
    static QString SetGlobal(olvek::merge::TManagerDatabase& db, const char* variable,
                             const QString& value) {
        const QString name = QLatin1String(variable);
        const QString before = db.SelectFirstText(
            QStringLiteral("SELECT @@GLOBAL.%1 AS v").arg(name), QStringLiteral("v"));
        db.ExecSQL(QStringLiteral("SET GLOBAL %1 = %2").arg(name, value));
        return before;
    }

    // A global status counter of `server`.
    qint64 Status(olvek::db::TDBManager& server, const char* name) {
        return Value(server,
                     QStringLiteral("SELECT VARIABLE_VALUE AS v FROM "
                                    "information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = '%1'")
                         .arg(QLatin1String(name)),
                     QStringLiteral("v"))
            .toLongLong();
    }

    // The partitions' live tables a merge reads.
    QStringList LiveTables() const {
        QStringList tables;
        for (const char* table :
             {"players_1", "guilds_1", "servers", "account", "players_2", "guilds_2"}) {
            tables << QualifiedTableName(mainDb_, QLatin1String(table));
        }
        for (const char* table : {"players_3", "guilds_3", "account"}) {
            tables << QualifiedTableName(subDb_, QLatin1String(table));
        }
        return tables;
    }

    // What keeping writers out costs beyond the merge: the read locks on the
    // live tables a run copies (the rename log is the merge's to make),
    // taken right after the tables were written and let go, as the run's
    // guard does.
    double ReadLocks() {
        QStringList tables;
        for (const QString& table : LiveTables()) {
            tables << table + QStringLiteral(" READ");
        }
        olvek::merge::TManagerDatabase db(*manager_);
        QElapsedTimer timer;
        timer.start();
        db.ExecSQL(QStringLiteral("LOCK TABLES ") + tables.join(QStringLiteral(", ")));
        db.ExecSQL(QStringLiteral("UNLOCK TABLES"));
        return timer.nsecsElapsed() / 1e9;
    }

    QString Value(olvek::db::TDBManager& server, const QString& sql, const QString& field) {
        olvek::merge::TManagerDatabase db(server);
        return db.SelectFirstText(sql, field);
    }

    // Waits until the replica has applied all the server wrote; the seconds.
    double CatchUp() {
        const QString written = Value(
            *manager_, QStringLiteral("SELECT @@GLOBAL.gtid_binlog_pos AS p"), QStringLiteral("p"));
        QElapsedTimer timer;
        timer.start();
        Value(*replica_, QStringLiteral("SELECT MASTER_GTID_WAIT('%1') AS w").arg(written),
              QStringLiteral("w"));
        return timer.nsecsElapsed() / 1e9;
    }

    // The binary log's end: its file and position.
    QPair<QString, qint64> BinlogEnd() {
        olvek::merge::TManagerDatabase db(*manager_);
        QPair<QString, qint64> end;
        db.ForEachRow(QStringLiteral("SHOW MASTER STATUS"),
                      {QStringLiteral("File"), QStringLiteral("Position")},
                      [&end](const QStringList& row) {
                          end = {row[0], row[1].toLongLong()};
                      });
        return end;
    }

    // The bytes of the largest transaction in the binary log since `from`:
    // from its GTID event to the end of its commit.
    qint64 LargestTransaction(const QPair<QString, qint64>& from) {
        olvek::merge::TManagerDatabase db(*manager_);
        const QStringList files =
            db.SelectTexts(QStringLiteral("SHOW BINARY LOGS"), QStringLiteral("Log_name"));
        qint64 largest = 0;
        for (qsizetype i = files.indexOf(from.first); i >= 0 && i < files.size(); ++i) {
            qint64 start = 0;
            db.ForEachRow(QStringLiteral("SHOW BINLOG EVENTS IN '%1' FROM %2")
                              .arg(files[i])
                              .arg(files[i] == from.first ? from.second : 4),
                          {QStringLiteral("Pos"), QStringLiteral("Event_type"),
                           QStringLiteral("End_log_pos")},
                          [&](const QStringList& event) {
                              if (event[1] == QLatin1String("Gtid")) {
                                  start = event[0].toLongLong();
                              } else if (event[1] == QLatin1String("Xid")) {
                                  largest = std::max(largest, event[2].toLongLong() - start);
                              }
                          });
        }
        return largest;
    }

    void RunMerge(Figures& figures) {
        QStringList arguments{
            QStringLiteral("--main"),
            WritePartition(QStringLiteral("main"), 1, mainDb_),
            QStringLiteral("--sub"),
            WritePartition(QStringLiteral("sub2"), 2, mainDb_),
            QStringLiteral("--sub"),
            WritePartition(QStringLiteral("sub3"), 3, subDb_, remote_ ? "REMOTE" : "MYSQL"),
            QStringLiteral("--log-dir"),
            work_.path() + QStringLiteral("/logs")};
        // Each phase ends where the next one's first line appears.
        QList<QPair<QString, QString>> phaseStarts{
            {QStringLiteral("checks"), QStringLiteral("开始检查参数设置")},
            {QStringLiteral("work tables"), QStringLiteral("创建角色临时表")},
            {QStringLiteral("sub 2 characters"), QStringLiteral("开始合并数据: [2]")},
            {QStringLiteral("sub 2 guilds"), QStringLiteral("开始合并行会数据表")},
            {QStringLiteral("sub 3 accounts"), QStringLiteral("开始合并数据: [3]")},
            {QStringLiteral("sub 3 characters"), QStringLiteral("开始合并角色数据表")},
            {QStringLiteral("sub 3 guilds"), QStringLiteral("开始合并行会数据表")},
            {QStringLiteral("keys and check"), QStringLiteral("完成合并: [3]")},
            {QStringLiteral("completion"), QStringLiteral("设置合区时间")},
        };
        if (remote_) {
            arguments << QStringLiteral("--migrate-subs");
            phaseStarts.insert(4, {kMigration, QStringLiteral("开始迁移子分区 [3]")});
        }
        QPair<QString, qint64> binlogStart;
        // Settle, before every merge, has let the replica catch up.
        if (replica_) {
            binlogStart = BinlogEnd();
        }
        const qint64 pagesReadBefore = Status(*manager_, "INNODB_BUFFER_POOL_READS");
        QProcess merge;
        QElapsedTimer timer;
        QList<double> startedAt;
        QByteArray pending;
        timer.start();
        merge.start(cli_, arguments);
        // The program's own peak, read while it runs: what the kernel keeps
        // as the high-water mark of its resident memory.
        QFile status(QStringLiteral("/proc/%1/status").arg(merge.processId()));
        const auto notePeak = [&] {
            if (!status.open(QIODevice::ReadOnly)) {
                return;
            }
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("VmHWM:")) {
                    figures.peakKiB = std::max(figures.peakKiB,
                                               line.mid(6).trimmed().split(' ').value(0).toLong());
                }
            }
            status.close();
        };
        const auto takeLines = [&] {
            pending += merge.readAllStandardOutput();
            qsizetype end;
            while ((end = pending.indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(pending.left(end));
                pending.remove(0, end + 1);
                if (startedAt.size() < phaseStarts.size() &&
                    line.contains(phaseStarts[startedAt.size()].second)) {
                    if (phaseStarts[startedAt.size()].first == kMigration) {
                        notePeak();
                        figures.peakBeforeMigrationKiB = figures.peakKiB;
                    }
                    startedAt << timer.nsecsElapsed() / 1e9;
                }
            }
        };
        QElapsedTimer sinceLagRead;
        sinceLagRead.start();
        while (!merge.waitForFinished(100)) {
            takeLines();
            notePeak();
            if (replica_ && sinceLagRead.elapsed() >= 1000) {
                figures.replicaLagSeconds = std::max(
                    figures.replicaLagSeconds, Value(*replica_, QStringLiteral("SHOW SLAVE STATUS"),
                                                     QStringLiteral("Seconds_Behind_Master"))
                                                   .toLongLong());
                sinceLagRead.restart();
            }
        }
        takeLines();
        figures.mergeSeconds = timer.nsecsElapsed() / 1e9;
        figures.pagesReadFromDisk = Status(*manager_, "INNODB_BUFFER_POOL_READS") - pagesReadBefore;
        if (replica_) {
            figures.catchUpSeconds = CatchUp();
            figures.largestTransaction = LargestTransaction(binlogStart);
        }
        if (merge.exitCode() != 0) {
            std::fprintf(stderr, "merge failed (%d): %s\n", merge.exitCode(),
                         merge.readAllStandardError().constData());
            std::exit(1);
        }
        startedAt << figures.mergeSeconds;
        for (qsizetype i = 0; i + 1 < startedAt.size(); ++i) {
            figures.phases << qMakePair(phaseStarts[i].first, startedAt[i + 1] - startedAt[i]);
        }
    }

    QString cli_;
    Sizes sizes_;
    qint64 largeBlobs_;  // sub-partition 3's characters of about 1 MB of blobs; 0: usual ones
    std::unique_ptr<olvek::db::TDBManager> manager_;
    std::unique_ptr<olvek::db::TDBManager> remote_;   // --remote-sub: sub-partition 3's server
    std::unique_ptr<olvek::db::TDBManager> replica_;  // --replica: the server's replica
    QTemporaryDir work_;
    const QString kGameUser = QStringLiteral("olvek_bench_game");
    const QString kGamePassword = QStringLiteral("bench-game");
    const QString mainDb_ = QStringLiteral("bench_main");
    const QString subDb_ = QStringLiteral("bench_sub3");
};

void PrintReplica(const char* which, const Figures& f) {
    std::printf(
        "%sreplica lag at most %lld s during the merge, caught up %.2f s after it; largest "
        "transaction %.1f MB\n",
        which, static_cast<long long>(f.replicaLagSeconds), f.catchUpSeconds,
        f.largestTransaction / 1048576.0);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption cliOption(
        QStringLiteral("cli"), QStringLiteral("Path of olvek-merge-cli."), QStringLiteral("PATH"));
    const QCommandLineOption scaleOption(
        QStringLiteral("scale"),
        QStringLiteral("Scale (1 = a million main characters); repeatable."), QStringLiteral("F"));
    const QCommandLineOption smallOption(QStringLiteral("small"),
                                         QStringLiteral("A few thousand rows."));
    const QCommandLineOption remoteOption(
        QStringLiteral("remote-sub"),
        QStringLiteral("Sub-partition 3 on the second server, migrated by the merge."));
    const QCommandLineOption largeBlobsOption(
        QStringLiteral("large-blobs"),
        QStringLiteral("With --remote-sub: sub-partition 3 holds N characters of about 1 MB of "
                       "blobs each."),
        QStringLiteral("N"));
    const QCommandLineOption replicaOption(
        QStringLiteral("replica"),
        QStringLiteral("A replica (OLVEK_TEST_REPLICA_*) follows the server: its lag and the "
                       "merge's largest transaction."));
    const QCommandLineOption beforeOption(
        QStringLiteral("before-cli"),
        QStringLiteral("Path of another build of olvek-merge-cli, whose merge of the same data "
                       "is timed beside."),
        QStringLiteral("PATH"));
    parser.addOptions({cliOption, scaleOption, smallOption, remoteOption, largeBlobsOption,
                       beforeOption, replicaOption});
    parser.process(app);
    const qint64 largeBlobs = parser.value(largeBlobsOption).toLongLong();
    if (largeBlobs > 0 && !parser.isSet(remoteOption)) {
        std::fprintf(stderr, "--large-blobs needs --remote-sub\n");
        return 64;
    }

    QList<Sizes> runs;
    if (parser.isSet(smallOption)) {
        runs << Sizes{4000, 200, 20};
    }
    for (const QString& scale : parser.values(scaleOption)) {
        const double f = scale.toDouble();
        runs << Sizes{qint64(1000000 * f), qint64(20000 * f), qint64(300 * f)};
    }
    if (runs.isEmpty()) {
        runs << Sizes{1000000, 20000, 300};
    }

    for (const Sizes& sizes : runs) {
        std::printf("\n== %lld main characters, %lld guilds; subs half each ==\n",
                    static_cast<long long>(sizes.mainCharacters),
                    static_cast<long long>(sizes.mainGuilds));
        Bench bench(parser.value(cliOption), sizes, parser.isSet(remoteOption), largeBlobs,
                    parser.isSet(replicaOption));
        const Figures f = bench.Run();
        if (parser.isSet(beforeOption)) {
            const Figures before = bench.RunWith(parser.value(beforeOption));
            std::printf("%-20s %10s %10s\n", "phase", "before", "seconds");
            for (qsizetype i = 0; i < f.phases.size(); ++i) {
                std::printf("%-20s %10.2f %10.2f\n", f.phases[i].first.toUtf8().constData(),
                            before.phases.value(i).second, f.phases[i].second);
            }
            std::printf(
                "before: merge %.2f s, ratio to the floor %.2f, to the required writes "
                "%.2f, peak memory %.1f MB, %lld pages read from disk\n",
                before.mergeSeconds, before.mergeSeconds / f.floorSeconds,
                before.mergeSeconds / f.requiredSeconds, before.peakKiB / 1024.0,
                static_cast<long long>(before.pagesReadFromDisk));
            if (parser.isSet(replicaOption)) {
                PrintReplica("before: ", before);
            }
        } else {
            std::printf("%-20s %10s\n", "phase", "seconds");
            for (const auto& [phase, seconds] : f.phases) {
                std::printf("%-20s %10.2f\n", phase.toUtf8().constData(), seconds);
            }
        }
        if (parser.isSet(remoteOption)) {
            double migration = 0;
            for (const auto& [phase, seconds] : f.phases) {
                migration += phase == kMigration ? seconds : 0;
            }
            std::printf(
                "merge %.2f s, migration %.2f s, mariadb-dump pipe %.2f s, ratio %.2f, "
                "peak memory %.1f MB\n",
                f.mergeSeconds, migration, f.dumpPipeSeconds, migration / f.dumpPipeSeconds,
                f.peakKiB / 1024.0);
            std::printf(
                "peak memory %.1f MB before the migration, %.1f MB more during it; the "
                "copy's bound %.0f MB\n",
                f.peakBeforeMigrationKiB / 1024.0, (f.peakKiB - f.peakBeforeMigrationKiB) / 1024.0,
                olvek::merge::kCopyMemoryBytes / 1048576.0);
        } else {
            std::printf(
                "merge %.2f s, floor %.2f s, ratio %.2f, required writes %.2f s, ratio %.2f, "
                "peak memory %.1f MB, %lld pages read from disk\n",
                f.mergeSeconds, f.floorSeconds, f.mergeSeconds / f.floorSeconds, f.requiredSeconds,
                f.mergeSeconds / f.requiredSeconds, f.peakKiB / 1024.0,
                static_cast<long long>(f.pagesReadFromDisk));
            std::printf("read locks %.3f s, %.2f%% of the merge\n", f.lockSeconds,
                        100 * f.lockSeconds / f.mergeSeconds);
        }
        if (parser.isSet(replicaOption)) {
            PrintReplica("", f);
        }
        std::fflush(stdout);
    }
    return 0;
}
