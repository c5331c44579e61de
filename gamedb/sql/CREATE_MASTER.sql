CREATE TABLE
`%s`
(
  `playerId` BIGINT NOT NULL COMMENT '师傅的角色ID',
  `studentPlayerId` BIGINT NOT NULL COMMENT '徒弟的角色ID',
  `studentNo` tinyint(2) NOT NULL COMMENT '徒弟排行',
  `addTime` datetime COMMENT '拜师时间',
  `status` tinyint NOT NULL COMMENT '状态(0:正常 1:已出师 2:徒弟强行出师 3:师傅逐出徒弟)',
  KEY `playerId` (`playerId`,`studentPlayerId`) USING BTREE
) ENGINE=InnoDB DEFAULT CHARSET=utf8 COMMENT='师徒记录表'
