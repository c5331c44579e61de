CREATE TABLE 
`%s`
 (
  `guildId` bigint(20) NOT NULL COMMENT '行会ID(所有服务器唯一)',
  `serverId` int(11) NOT NULL COMMENT '服务器ID',
  `name` varchar(32) DEFAULT NULL COMMENT '行会名称',
  `buildPoint` int(11) NOT NULL COMMENT '建筑度',
  `aurae` int(11) NOT NULL COMMENT '人气度',
  `stability` int(11) NOT NULL COMMENT '安定度',
  `flourishing` int(11) NOT NULL COMMENT '繁荣度',
  `maxMemeber` int(11) NOT NULL COMMENT '行会成员上限',
  `isOpenGuildFountain` tinyint(1) NOT NULL COMMENT '行会泉水仓库是否开启',
  `guildFountain` int(11) NOT NULL COMMENT '行会泉水数量',
  `defVar` longtext COMMENT '行会自定义变量',
  `guildText` longtext COMMENT '行会职位信息',
  PRIMARY KEY (`guildId`),
  UNIQUE KEY `name` (`name`) USING BTREE COMMENT '唯一名称索引',
  KEY `serverId` (`serverId`) USING BTREE
) ENGINE=InnoDB DEFAULT CHARSET=utf8 COMMENT='行会记录表'
