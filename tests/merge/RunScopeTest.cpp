// The log file every run writes beside its front end: a file that stops
// taking lines after a good start is reported once, and the run's lines go
// on reaching the front end. (A crash keeping the lines written so far is
// shown by the fault test, which kills a merge's process.)
#include "merge/record/RunLog.h"
#include "merge/run/RunScope.h"
#include "tests/merge/MergeFixture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <csignal>

namespace olvek::merge {
namespace {

// While it lives, no file of this process grows beyond `bytes`: a write past
// that fails as on a full disk (rather than raising SIGXFSZ).
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) : handler_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, handler_);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    void (*handler_)(int);
    rlimit saved_{};
};

TEST(RunScope, ALogFileThatFailsAfterAGoodStartIsReportedOnceAndTheRunGoesOn) {
    const QStringList messages = {QStringLiteral("开始检查参数设置..."), QStringLiteral("第二行"),
                                  QStringLiteral("第三行"), QStringLiteral("第四行"),
                                  QStringLiteral("第五行")};
    test::TRecordingFrontEnd frontEnd;
    {
        TRunGuard noDatabases({});
        const TFileSizeLimit limit(60);  // room for the first line and part of the second
        const TRunScope scope(frontEnd, noDatabases, frontEnd.logFolder, db::TTlsSettings());
        for (const QString& message : messages) {
            AddLog(message);
        }
    }

    EXPECT_EQ(frontEnd.lines, messages);
    ASSERT_EQ(frontEnd.logFiles.size(), 1);
    const QString file = frontEnd.logFiles[0];
    ASSERT_EQ(frontEnd.logFailures.size(), 1) << frontEnd.logFailures.join('\n').toStdString();
    EXPECT_TRUE(frontEnd.logFailures[0].startsWith(file + QStringLiteral(": ")))
        << frontEnd.logFailures[0].toStdString();
    EXPECT_GT(frontEnd.logFailures[0].size(), file.size() + 2) << "no reason given";
    // The file holds what fitted: the log from its start.
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray content = written.readAll();
    EXPECT_TRUE(content.startsWith(frontEnd.logged[0].toUtf8() + '\n')) << content.constData();
    EXPECT_TRUE((frontEnd.logged.join('\n') + '\n').toUtf8().startsWith(content))
        << content.constData();
}

}  // namespace
}  // namespace olvek::merge
