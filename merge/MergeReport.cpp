/*
 * Builds the closing lines of the run log from the ledger. For each sub-partition it counts the
 * renames whose source server is that sub-partition's, split by rename type, and how many of them
 * got UUID names. It then adds one line with the main partition's characters and guilds before and
 * after the merge.
 */
#include "merge/MergeReport.h"

namespace olvek::merge {

QStringList MergeReport(const TMergeLedger& ledger, int mainServerId, bool mainChanged) {
    QStringList lines;
    for (const TMergeLedger::TSubPartition& sub : ledger.subs) {
        int renames[3] = {0, 0, 0};  // by type, 1 to 3
        int uuids = 0;
        for (const TRenameRecord& rename : ledger.renames) {
            if (rename.srcServerId == sub.serverId) {
                ++renames[static_cast<int>(rename.type) - 1];
                uuids += rename.isUUID ? 1 : 0;
            }
        }
        lines << QStringLiteral(
                     "合并报告: [%1] 区 复制角色 %2 个, 删除选项排除 %3 个, 改名 账号 %4 "
                     "个 角色 %5 个 行会 %6 个, UUID名称 %7 个")
                     .arg(sub.serverId)
                     .arg(sub.copied)
                     .arg(sub.leftOut)
                     .arg(renames[0])
                     .arg(renames[1])
                     .arg(renames[2])
                     .arg(uuids);
    }
    // When the main partition stays unchanged, "after" is the same as "before", so a failed run
    // reports, for example, 500 -> 500 rather than the rows it copied.
    const qint64 characters = mainChanged ? ledger.characters : ledger.mainCharactersBefore;
    const qint64 guilds = mainChanged ? ledger.guilds : ledger.mainGuildsBefore;
    lines << QStringLiteral("合并报告: 主分区 [%1] 区 角色 %2 -> %3 个, 行会 %4 -> %5 个")
                 .arg(mainServerId)
                 .arg(ledger.mainCharactersBefore)
                 .arg(characters)
                 .arg(ledger.mainGuildsBefore)
                 .arg(guilds);
    return lines;
}

}  // namespace olvek::merge
