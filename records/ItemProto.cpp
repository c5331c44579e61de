/*
 * Gives the item classes of ItemProto.h their protobuf layouts: the attribute entries, the
 * extra-property block, the item itself and the item list. Each entry binds a member to a field
 * number, a text name and a wire kind, and each class's Table() override returns its table. The
 * record tables of DBSave.cpp that nest items rely on kUserItemTable and kUserItemListTable
 * defined here. All the tables are compile-time constants.
 */
#include "records/ItemProto.h"

#include "records/ProtoBufTableWriter.h"

namespace olvek::records {
namespace {

using A = TActorAttr;
// TActorAttrState repeats this layout with state added at field 3, which moves index from field 3
// here to field 4 there. All members of both are unsigned.
constexpr std::array kActorAttrFields{
    Field<&A::attrType>(1, "attrType", fkUInt32),
    Field<&A::attrValue>(2, "attrValue", fkUInt32),
    Field<&A::index>(3, "index", fkUInt32),
};
constexpr TMessageTable kActorAttrTable = MessageTable<kActorAttrFields>("TActorAttr");

using S = TActorAttrState;
constexpr std::array kActorAttrStateFields{
    Field<&S::attrType>(1, "attrType", fkUInt32),
    Field<&S::attrValue>(2, "attrValue", fkUInt32),
    Field<&S::state>(3, "state", fkUInt32),
    Field<&S::index>(4, "index", fkUInt32),
};
constexpr TMessageTable kActorAttrStateTable =
    MessageTable<kActorAttrStateFields>("TActorAttrState");

using P = TDBUserItemAddProperty;
// undefined1 to undefined3, speed and luck are signed and use fkInt32. customName is a flag, and
// the rest are unsigned. TDBUserItem holds this block as AddProperty, field 9.
constexpr std::array kAddPropertyFields{
    Field<&P::upgrade>(1, "upgrade", fkUInt32),
    Field<&P::maxUpgrade>(2, "maxUpgrade", fkUInt32),
    Field<&P::color>(3, "color", fkUInt32),
    Field<&P::light>(4, "light", fkUInt32),
    Field<&P::customName>(5, "customName", fkBool),
    Field<&P::soulLevel>(6, "soulLevel", fkUInt32),
    Field<&P::effect>(7, "effect", fkUInt32),
    Field<&P::undefined1>(8, "undefined1", fkInt32),
    Field<&P::undefined2>(9, "undefined2", fkInt32),
    Field<&P::undefined3>(10, "undefined3", fkInt32),
    Field<&P::speed>(11, "speed", fkInt32),
    Field<&P::luck>(12, "luck", fkInt32),
};
constexpr TMessageTable kAddPropertyTable =
    MessageTable<kAddPropertyFields>("TDBUserItemAddProperty");

// Items are written in this order, which the stored records follow: the
// numeric fields 30, 32 and 37 with the other numbers, the texts after them
// and the packed lists 33 to 35 last. Field 36 is not used.
using I = TDBUserItem;
// These entries do not run in number order, so putting one in its numeric place would change the
// bytes written for every item. makeIndex is the only 64-bit scalar, and OutWays2List the only
// 64-bit packed list.
constexpr std::array kUserItemFields{
    Field<&I::makeIndex>(1, "makeIndex", fkUInt64),
    Field<&I::configId>(2, "configId", fkUInt32),
    Field<&I::dura>(3, "dura", fkUInt32),
    Field<&I::duraMax>(4, "duraMax", fkUInt32),
    Field<&I::need>(5, "need", fkUInt32),
    Field<&I::needLevel>(6, "needLevel", fkUInt32),
    Field<&I::addLValueList>(7, "addLValueList", fkPackedUInt32),
    Field<&I::addValueList>(8, "addValueList", fkPackedUInt32),
    Field<&I::AddProperty>(9, "AddProperty", fkMessage),
    Field<&I::addPointList>(10, "addPointList", fkRepeatedMessage),
    Field<&I::addLevelList>(11, "addLevelList", fkRepeatedMessage),
    Field<&I::addHoleList>(12, "addHoleList", fkPackedUInt32),
    Field<&I::soulExp>(13, "soulExp", fkUInt32),
    Field<&I::limit>(14, "limit", fkUInt32),
    Field<&I::look>(15, "look", fkUInt32),
    Field<&I::shape>(16, "shape", fkUInt32),
    Field<&I::outway>(17, "outway", fkUInt32),
    Field<&I::customEffect>(18, "customEffect", fkUInt32),
    Field<&I::state>(19, "state", fkUInt32),
    Field<&I::outerEffect>(20, "outerEffect", fkUInt32),
    Field<&I::smallEffect>(21, "smallEffect", fkUInt32),
    Field<&I::innerEffect>(22, "innerEffect", fkUInt32),
    Field<&I::anicount>(23, "anicount", fkUInt32),
    Field<&I::fromDateTime>(30, "fromDateTime", fkUInt32),
    Field<&I::DropEff>(32, "DropEff", fkUInt32),
    Field<&I::pos>(37, "pos", fkUInt32),
    Field<&I::caption1>(24, "caption1", fkString),
    Field<&I::caption2>(25, "caption2", fkString),
    Field<&I::caption3>(26, "caption3", fkString),
    Field<&I::text1>(27, "text1", fkString),
    Field<&I::text2>(28, "text2", fkString),
    Field<&I::text3>(29, "text3", fkString),
    Field<&I::desc>(31, "desc", fkString),
    Field<&I::name>(38, "name", fkString),
    Field<&I::OutWaysList>(33, "OutWaysList", fkPackedUInt32),
    Field<&I::OutWays2List>(34, "OutWays2List", fkPackedUInt64),
    Field<&I::customValueList>(35, "customValueList", fkPackedUInt32),
};
constexpr TMessageTable kUserItemTable = MessageTable<kUserItemFields>("TDBUserItem");

// One repeated field 1 of TDBUserItem entries. The record classes of DBSave.h use this message for
// every bag, storage and equipped-item container.
constexpr std::array kUserItemListFields{
    Field<&TDBUserItemList::itemsList>(1, "itemsList", fkRepeatedMessage),
};
constexpr TMessageTable kUserItemListTable = MessageTable<kUserItemListFields>("TDBUserItemList");

}  // namespace

// As in DBSave.cpp, each override returns its shared constant table, the same object whichever
// instance asks.
const TMessageTable& TActorAttr::Table() const {
    return kActorAttrTable;
}
const TMessageTable& TActorAttrState::Table() const {
    return kActorAttrStateTable;
}
const TMessageTable& TDBUserItemAddProperty::Table() const {
    return kAddPropertyTable;
}
const TMessageTable& TDBUserItem::Table() const {
    return kUserItemTable;
}
const TMessageTable& TDBUserItemList::Table() const {
    return kUserItemListTable;
}

}  // namespace olvek::records
