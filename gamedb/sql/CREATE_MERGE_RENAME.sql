CREATE TABLE IF NOT EXISTS
%s
 (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `srcServerId` int(11) NOT NULL COMMENT '源服务器ID',
  `targetServerId` int(11) DEFAULT NULL COMMENT '目标服务器ID',
  `src` varchar(64) DEFAULT NULL COMMENT '源名称',
  `target` varchar(64) DEFAULT NULL COMMENT '修改后的目标名称',
  `type` tinyint(1) DEFAULT NULL COMMENT '1.账号 2.角色名称 3.行会名称',
  `isUUID` tinyint(1) DEFAULT NULL COMMENT '是否UUID 如果是UUID表示是无法按照规则获得正常的名称 需要手动处理',
  PRIMARY KEY (`id`),
  KEY `srcServerId` (`srcServerId`) USING BTREE COMMENT '原始ServerId索引'
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
