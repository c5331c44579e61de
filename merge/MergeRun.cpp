#include "merge/MergeRun.h"

#include "merge/RenameLog.h"
#include "merge/RunLog.h"

#include <QDate>

namespace olvek::merge {

namespace {

// Caption of an error that no step of the run reports itself.
const QString kAppCaption = QStringLiteral("Olvek数据合并工具");

// Disables the start button and routes AddLog to the front end for the
// length of one run; restores both however the run ends.
class TRunScope {
public:
    explicit TRunScope(TMergeFrontEnd& frontEnd) : frontEnd_(frontEnd) {
        frontEnd_.SetStartEnabled(false);
        SetLogSink([this](const QString& line) { frontEnd_.Log(line); });
    }
    ~TRunScope() {
        SetLogSink(nullptr);
        frontEnd_.SetStartEnabled(true);
    }
    TRunScope(const TRunScope&) = delete;
    TRunScope& operator=(const TRunScope&) = delete;

private:
    TMergeFrontEnd& frontEnd_;
};

}  // namespace

TMergeRun::TMergeRun(TMergeFrontEnd& frontEnd, TRunKind kind)
    : frontEnd_(frontEnd),
      kind_(kind),
      mainFolder_(frontEnd.MainFolder()),
      subFolders_(frontEnd.SubFolders()),
      characterFilter_(BuildCharacterFilter(frontEnd.DeleteOptions(), QDate::currentDate())),
      mergeRenameScript_(LoadMergeRenameScript()) {}

TRunOutcome TMergeRun::Run() {
    const TRunScope scope(frontEnd_);
    bool gatesPassed = false;
    try {
        AddLog(QStringLiteral("开始检查参数设置..."));
        const QString problem = CheckParameters();
        if (!problem.isEmpty()) {
            frontEnd_.Message(problem, QStringLiteral("错误"), TMessageIcon::Error);
            return TRunOutcome::Refused;
        }
        AddLog(QStringLiteral("参数设置检查通过,开始测试数据库链接有效性..."));
        if (!TestConnections()) {
            AddLog(QStringLiteral("数据连接测试失败..."));
            return TRunOutcome::Refused;
        }
        AddLog(QStringLiteral("数据连接测试通过..."));
        try {
            CheckAlreadyMerged();
        } catch (const std::exception& error) {
            const QString text = QString::fromUtf8(error.what());
            frontEnd_.Message(text, QStringLiteral("错误"), TMessageIcon::Warning);
            AddLog(text);
            return TRunOutcome::Refused;
        }
        gatesPassed = true;
        return RunMerge();
    } catch (const std::exception& error) {
        // A configuration file that cannot be read, or a failure while the
        // driver prepares its work tables: no step reports it, so the run
        // does, as an error box.
        frontEnd_.Message(QString::fromUtf8(error.what()), kAppCaption, TMessageIcon::Error);
        return gatesPassed ? TRunOutcome::Failed : TRunOutcome::Refused;
    }
}

}  // namespace olvek::merge
