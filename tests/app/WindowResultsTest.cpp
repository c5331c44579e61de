// The results tab after whole runs against the throwaway MariaDB: the summary
// holds the numbers of the run's report lines, the rename table the renames
// the export writes (and a real merge recorded), the filter and the kind
// selector choose what is shown and exported, and a new run clears it all.
#include "app/MainWindow.h"
#include "merge/record/RunLog.h"
#include "tests/app/FakeDialogs.h"
#include "tests/merge/MergeFixture.h"
#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <atomic>
#include <future>

namespace olvek::app::test {
namespace {

using Rows = QList<QStringList>;

// A model's rows as the table shows their texts.
Rows TextRows(const QAbstractItemModel& model) {
    Rows rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column) {
            cells << model.index(row, column).data().toString();
        }
        rows << cells;
    }
    return rows;
}

// The summary rows the report lines give.
Rows SummaryOfReport(const QStringList& report) {
    static const QRegularExpression kSub(QStringLiteral(
        R"(^合并报告: (\[\d+\] 区) 复制角色 (\d+) 个, 删除选项排除 (\d+) 个, 改名 账号 (\d+) 个 )"
        R"(角色 (\d+) 个 行会 (\d+) 个, UUID名称 (\d+) 个$)"));
    static const QRegularExpression kMain(QStringLiteral(
        R"(^合并报告: (主分区 \[\d+\] 区) 角色 (\d+) -> (\d+) 个, 行会 (\d+) -> (\d+) 个$)"));
    Rows rows;
    for (const QString& line : report) {
        if (const QRegularExpressionMatch sub = kSub.match(line); sub.hasMatch()) {
            rows << sub.capturedTexts().mid(1);
        } else if (const QRegularExpressionMatch main = kMain.match(line); main.hasMatch()) {
            rows << QStringList{
                main.captured(1),
                QStringLiteral("角色 %1 → %2 个").arg(main.captured(2), main.captured(3)),
                {},
                {},
                QStringLiteral("行会 %1 → %2 个").arg(main.captured(4), main.captured(5)),
                {},
                {}};
        } else {
            ADD_FAILURE() << "report line: " << line.toStdString();
        }
    }
    return rows;
}

// Rename-log rows ("srcServerId,type,src,target,isUUID") as the rename table
// shows them.
Rows AsShown(const Rows& renameLog) {
    const QStringList kinds{
        {}, QStringLiteral("账号"), QStringLiteral("角色"), QStringLiteral("行会")};
    Rows rows;
    for (const QStringList& rename : renameLog) {
        rows << QStringList{QStringLiteral("[%1] 区").arg(rename[0]), kinds[rename[1].toInt()],
                            rename[2], rename[3],
                            rename[4] == QLatin1String("1") ? QStringLiteral("是") : QString()};
    }
    return rows;
}

class WindowResults : public ::testing::Test {
public:
    WindowResults() : window_(std::make_unique<FakeDialogs>(record_)) {
        scene_ = olvek::test::BuildMergeScene(partitions_);
        window_.ui().edt_MainServer->setText(scene_.mainFolder);
        window_.ui().lst_subServer->addItems(scene_.subFolders);
    }

    void Press(QPushButton* button) {
        button->click();
        window_.WaitForMerge();
    }

    // The report lines of the log pane, time stamps stripped.
    QStringList ReportLines() {
        QStringList report;
        for (const QString& line : window_.ui().mmlog->toPlainText().split('\n')) {
            if (merge::LogLineMessage(line).startsWith(QStringLiteral("合并报告: "))) {
                report << merge::LogLineMessage(line);
            }
        }
        return report;
    }

    // What "导出改名记录..." writes, its header checked and left out, each row
    // without its target server id (the main partition's), as the rename
    // table shows it. The scene's names hold no comma or quote.
    Rows Exported() {
        record_->saveAnswer = exports_.filePath(QStringLiteral("renames.csv"));
        window_.ui().btn_exportRenames->click();
        QFile csv(record_->saveAnswer);
        EXPECT_TRUE(csv.open(QIODevice::ReadOnly));
        const QByteArray header(
            "\xEF\xBB\xBFsrcServerId,targetServerId,type,src,target,isUUID\r\n");
        const QByteArray bytes = csv.readAll();
        EXPECT_TRUE(bytes.startsWith(header));
        QStringList lines =
            QString::fromUtf8(bytes.mid(header.size())).split(QStringLiteral("\r\n"));
        EXPECT_EQ(lines.takeLast(), QString());
        Rows renameLog;
        for (const QString& line : lines) {
            QStringList fields = line.split(QLatin1Char(','));
            EXPECT_EQ(fields.takeAt(1), QString::number(scene_.main.serverId));
            renameLog << fields;
        }
        return AsShown(renameLog);
    }

    QTabWidget& Tabs() { return *window_.ui().pgc_right; }
    int ResultsTab() { return Tabs().indexOf(window_.ui().tab_results); }
    QTableView& Table(const char* name) {
        return *window_.findChild<QTableView*>(QString::fromLatin1(name));
    }
    const QAbstractItemModel& Summary() { return *Table("tbl_summary").model(); }
    const QAbstractItemModel& Renames() { return *Table("tbl_renames").model(); }
    void Filter(const QString& text, const QString& kind) {
        window_.findChild<QLineEdit*>(QStringLiteral("edt_renameFilter"))->setText(text);
        auto* kinds = window_.findChild<QComboBox*>(QStringLiteral("cmb_renameKind"));
        kinds->setCurrentIndex(kinds->findText(kind));
        ASSERT_GE(kinds->currentIndex(), 0) << kind.toStdString();
    }
    QString Count() {
        return window_.findChild<QLabel*>(QStringLiteral("lbl_renameCount"))->text();
    }

    olvek::test::TestPartitions partitions_;
    olvek::test::TMergeScene scene_;
    std::shared_ptr<DialogRecord> record_ = std::make_shared<DialogRecord>();
    TfrmMain window_;
    QTemporaryDir exports_;
};

// How a run ended, and what the results tab then shows.
struct ResultsCase {
    const char* name;
    void (*arrange)(WindowResults&);
    bool dryRun;
    QString title;
    bool inFront;  // the results tab, not the log
    int renames;
};

class WindowResultsOfARun : public WindowResults,
                            public ::testing::WithParamInterface<ResultsCase> {};

// The summary holds the numbers of the report lines; the rename table holds
// the renames the export writes, a UUID name's row highlighted.
TEST_P(WindowResultsOfARun, SummaryIsTheReportAndRenamesAreTheExport) {
    const ResultsCase& c = GetParam();
    c.arrange(*this);
    Press(c.dryRun ? window_.ui().btn_dryRun : window_.ui().btn_startMerge);

    EXPECT_EQ(Tabs().tabText(ResultsTab()), c.title);
    EXPECT_TRUE(Tabs().isTabEnabled(ResultsTab()));
    EXPECT_EQ(Tabs().currentIndex(), c.inFront ? ResultsTab() : 0);
    const QStringList report = ReportLines();
    EXPECT_EQ(report.size(), 3);
    EXPECT_EQ(TextRows(Summary()), SummaryOfReport(report));

    const Rows shown = TextRows(Renames());
    EXPECT_EQ(shown.size(), c.renames);
    EXPECT_EQ(shown, Exported());
    EXPECT_EQ(Count(), QStringLiteral("显示 %1 / %1 条").arg(c.renames));
    for (int row = 0; row < Renames().rowCount(); ++row) {
        const bool byHand = shown[row][4] == QStringLiteral("是");
        EXPECT_EQ(Renames().index(row, 0).data(Qt::BackgroundRole).isValid(), byHand) << row;
    }
    if (c.renames > 0) {
        EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                                [](const QStringList& row) { return !row[4].isEmpty(); }),
                  1);
    }
}

const ResultsCase kResultsCases[] = {
    {"DryRun", [](WindowResults&) {}, true, QStringLiteral("预演结果"), true, 8},
    {"Merge", [](WindowResults&) {}, false, QStringLiteral("合并结果"), true, 8},
    // A character id that the main partition has already: the renames were
    // never recorded.
    {"FailedMerge",
     [](WindowResults& t) {
         t.partitions_.AddCharacter(t.scene_.sub3, 50000000001, QStringLiteral("dave"),
                                    QStringLiteral("Dave"));
     },
     false, QStringLiteral("合并结果"), false, 0},
};

INSTANTIATE_TEST_SUITE_P(Runs, WindowResultsOfARun, ::testing::ValuesIn(kResultsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A real merge's rename table is what it recorded in merge_rename.
TEST_F(WindowResults, AMergesRenamesAreTheRecordedOnes) {
    Press(window_.ui().btn_startMerge);

    Rows recorded;
    for (const QString& row : partitions_.Values(
             scene_.mainDb, QStringLiteral("SELECT CONCAT_WS(',', srcServerId, type, src, target, "
                                           "isUUID) FROM merge_rename ORDER BY id"))) {
        recorded << row.split(QLatin1Char(','));
    }
    EXPECT_EQ(TextRows(Renames()), AsShown(recorded));
}

// The filter text matches old or new names, letter case ignored; the kind
// selector one kind. The export writes the rows shown, in the order shown.
TEST_F(WindowResults, FilterAndKindChooseWhatIsShownAndExported) {
    Press(window_.ui().btn_dryRun);
    const struct {
        QString text;
        QString kind;
        QStringList oldNames;
    } cases[] = {
        {{}, QStringLiteral("角色"), {"Hero", "O'Neil\\x", "张三", "张三"}},
        {QStringLiteral("s3."), QStringLiteral("全部类型"), {"张三", "Alliance"}},
        {QStringLiteral("S3."), QStringLiteral("行会"), {"Alliance"}},
        {QStringLiteral("张三"), QStringLiteral("全部类型"), {"张三", "张三"}},
        {QStringLiteral("ALICE"), QStringLiteral("账号"), {"alice"}},
        {QStringLiteral("nobody"), QStringLiteral("全部类型"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " " + c.kind.toStdString());
        Filter(c.text, c.kind);

        const Rows shown = TextRows(Renames());
        QStringList oldNames;
        for (const QStringList& row : shown) {
            oldNames << row[2];
        }
        oldNames.sort();
        QStringList expected = c.oldNames;
        expected.sort();
        EXPECT_EQ(oldNames, expected);
        EXPECT_EQ(Exported(), shown);
        EXPECT_EQ(Count(), QStringLiteral("显示 %1 / 8 条").arg(c.oldNames.size()));
    }

    Filter(QString(), QStringLiteral("全部类型"));
    Table("tbl_renames").sortByColumn(0, Qt::DescendingOrder);
    const Rows sorted = TextRows(Renames());
    ASSERT_EQ(sorted.size(), 8);
    EXPECT_EQ(sorted.front()[0], QStringLiteral("[3] 区"));
    EXPECT_EQ(sorted.back()[0], QStringLiteral("[2] 区"));
    EXPECT_EQ(Exported(), sorted);
}

// A new run empties the results and puts them out of reach until it has its own.
TEST_F(WindowResults, ANewRunClearsThem) {
    Press(window_.ui().btn_dryRun);
    ASSERT_EQ(TextRows(Renames()).size(), 8);

    std::atomic<bool> held = false;
    std::promise<void> release;
    window_.SetMergeStepHook([&held, go = release.get_future().share()](const QString& step) {
        if (step == QLatin1String("players")) {
            held = true;
            go.wait();
        }
    });
    window_.ui().btn_dryRun->click();
    QDeadlineTimer deadline(30'000);
    while (!held && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    const bool wasHeld = held;
    const int summaryRows = Summary().rowCount();
    const int renameRows = Renames().rowCount();
    const bool reachable = Tabs().isTabEnabled(ResultsTab());
    const int current = Tabs().currentIndex();
    release.set_value();  // before any assertion ends the test
    window_.WaitForMerge();

    EXPECT_TRUE(wasHeld);
    EXPECT_EQ(summaryRows, 0);
    EXPECT_EQ(renameRows, 0);
    EXPECT_FALSE(reachable);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(Renames().rowCount(), 8);
}

}  // namespace
}  // namespace olvek::app::test
