#pragma once

// The item records: one item with its attribute entries and added
// properties, and the item container stored in the character's item columns.

#include <cstdint>
#include <string>
#include <vector>

#include "records/uAbstractProtoBufClasses.h"

namespace olvek::records {

// One attribute entry of an item.
class TActorAttr : public TAbstractProtoBufClass {
public:
    const TMessageTable& Table() const override;

    std::uint32_t attrType = 0;
    std::uint32_t attrValue = 0;
    std::uint32_t index = 0;
};

// One attribute entry of an item, with its state.
class TActorAttrState : public TAbstractProtoBufClass {
public:
    const TMessageTable& Table() const override;

    std::uint32_t attrType = 0;
    std::uint32_t attrValue = 0;
    std::uint32_t state = 0;
    std::uint32_t index = 0;
};

// The added properties of an item.
class TDBUserItemAddProperty : public TAbstractProtoBufClass {
public:
    const TMessageTable& Table() const override;

    std::uint32_t upgrade = 0;
    std::uint32_t maxUpgrade = 0;
    std::uint32_t color = 0;
    std::uint32_t light = 0;
    bool customName = false;
    std::uint32_t soulLevel = 0;
    std::uint32_t effect = 0;
    std::int32_t undefined1 = 0;
    std::int32_t undefined2 = 0;
    std::int32_t undefined3 = 0;
    std::int32_t speed = 0;
    std::int32_t luck = 0;
};

// An item owned by a character, offered in a stall, attached to a mail or
// kept in a server store. Its AddProperty is always written, so a fresh item
// saves to 4A 00.
class TDBUserItem : public TAbstractProtoBufClass {
public:
    const TMessageTable& Table() const override;

    std::uint64_t makeIndex = 0;
    std::uint32_t configId = 0;
    std::uint32_t dura = 0;
    std::uint32_t duraMax = 0;
    std::uint32_t need = 0;
    std::uint32_t needLevel = 0;
    std::vector<std::uint32_t> addLValueList;
    std::vector<std::uint32_t> addValueList;
    TDBUserItemAddProperty AddProperty;
    TProtoBufClassList<TActorAttr> addPointList;
    TProtoBufClassList<TActorAttrState> addLevelList;
    std::vector<std::uint32_t> addHoleList;
    std::uint32_t soulExp = 0;
    std::uint32_t limit = 0;
    std::uint32_t look = 0;
    std::uint32_t shape = 0;
    std::uint32_t outway = 0;
    std::uint32_t customEffect = 0;
    std::uint32_t state = 0;
    std::uint32_t outerEffect = 0;
    std::uint32_t smallEffect = 0;
    std::uint32_t innerEffect = 0;
    std::uint32_t anicount = 0;
    std::string caption1;
    std::string caption2;
    std::string caption3;
    std::string text1;
    std::string text2;
    std::string text3;
    std::uint32_t fromDateTime = 0;
    std::string desc;
    std::uint32_t DropEff = 0;
    std::vector<std::uint32_t> OutWaysList;
    std::vector<std::uint64_t> OutWays2List;
    std::vector<std::uint32_t> customValueList;
    std::uint32_t pos = 0;
    std::string name;
};

// An item container: worn items, bag, storage or big storage.
class TDBUserItemList : public TAbstractProtoBufClass {
public:
    const TMessageTable& Table() const override;

    TProtoBufClassList<TDBUserItem> itemsList;
};

}  // namespace olvek::records
