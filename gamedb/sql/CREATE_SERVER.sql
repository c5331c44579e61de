CREATE TABLE `servers` (
  `serverId` bigint(20) NOT NULL COMMENT '服务器ID',
  `serverName` varchar(32) DEFAULT NULL COMMENT '服务器名称',
  `openTime` datetime DEFAULT NULL COMMENT '开服时间',
  `mergeTime` datetime DEFAULT NULL COMMENT '合服时间',
  `mergedServers` longtext COMMENT '哪些服务器合并过来过(防止重复合并)',
  `globalA` longtext COMMENT '全局A变量',
  `globalG` longtext COMMENT '全局G变量',
  `defVar` longtext COMMENT '服务器自定义变量',
  `itemStore` mediumblob COMMENT '自定义物品仓库',
  `globalMail` mediumblob COMMENT '全局邮件',
  `itemNumber` bigint(20) DEFAULT NULL COMMENT '物品当前最大的序列号',
  `lotteryInfo` longtext COMMENT '服务器彩票数据',
  PRIMARY KEY (`serverId`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8 COMMENT='服务器信息记录表'
