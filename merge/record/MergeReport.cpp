/*
 * Turns a run's summary into report lines: one per sub-partition in the order of summary.subs,
 * then the main partition's line.
 */
#include "merge/record/MergeReport.h"

namespace olvek::merge {

QStringList MergeReport(const TMergeSummary& summary) {
    QStringList lines;
    for (const TMergeSummary::TSub& sub : summary.subs) {
        // QMap::value gives 0 for a kind without renames, so every line shows all three counts.
        lines << QStringLiteral(
                     "合并报告: [%1] 区 复制角色 %2 个, 删除选项排除 %3 个, 改名 账号 %4 "
                     "个 角色 %5 个 行会 %6 个, UUID名称 %7 个")
                     .arg(sub.serverId)
                     .arg(sub.copied)
                     .arg(sub.leftOut)
                     .arg(sub.renames.value(TRenameType::Account))
                     .arg(sub.renames.value(TRenameType::ChrName))
                     .arg(sub.renames.value(TRenameType::GuildName))
                     .arg(sub.uuids);
    }
    // Appended after the loop, so this line comes last even when no sub-partition was merged.
    lines << QStringLiteral("合并报告: 主分区 [%1] 区 角色 %2 -> %3 个, 行会 %4 -> %5 个")
                 .arg(summary.mainServerId)
                 .arg(summary.charactersBefore)
                 .arg(summary.charactersAfter)
                 .arg(summary.guildsBefore)
                 .arg(summary.guildsAfter);
    return lines;
}

}  // namespace olvek::merge
