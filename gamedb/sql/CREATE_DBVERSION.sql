CREATE TABLE 
`dbversion`
 (
  `serverId` int(11) NOT NULL COMMENT '服务器ID',
  `dbVersion` int(11) NOT NULL COMMENT '数据库版本',
  PRIMARY KEY (`serverId`),
  KEY `dbVersion` (`dbVersion`) USING BTREE
) ENGINE=InnoDB DEFAULT CHARSET=utf8 COMMENT='数据库版本记录表'
