INSERT INTO
%s
VALUES
  (
   :guildId,
   :serverId,
   :name,
   :buildPoint,
   :aurae,
   :stability,
   :flourishing,
   :maxMemeber,
   :isOpenGuildFountain,
   :guildFountain,
   :defVar,
   :guildText
) ON DUPLICATE KEY UPDATE 
   serverId=VALUES(serverId),
   name=VALUES(name),
   buildPoint=VALUES(buildPoint),
   aurae=VALUES(aurae),
   stability=VALUES(stability),
   flourishing=VALUES(flourishing),
   maxMemeber=VALUES(maxMemeber),
   isOpenGuildFountain=VALUES(isOpenGuildFountain),
   guildFountain=VALUES(guildFountain),
   defVar=VALUES(defVar),
   guildText=VALUES(guildText);
