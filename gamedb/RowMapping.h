#pragma once

// How record members map to table columns: each record type has one table of
// columns, and one generic reader and binder walk it.

#include "db/UniQuery.h"
#include "records/uAbstractProtoBufClasses.h"

#include <QDateTime>

#include <cstdint>
#include <string>
#include <type_traits>

namespace olvek::gamedb {

// Date-time members hold days since 30 December 1899, the fraction being the
// time of day: a wall-clock reading without a zone, like the datetime column.
// ToDayCount takes the date and time of day as the value shows them.
// FromDayCount gives them as a UTC value, which knows no daylight saving, so
// every reading is valid (the hour the clocks skip as well) and the driver
// binds its date and time unchanged. Day counts are floored (-1.25 is 28
// December 1899, 18:00); outside the years 1 to 9999, NaN and the infinities
// included, FromDayCount raises std::range_error.
double ToDayCount(const QDateTime& when);
QDateTime FromDayCount(double days);

// Blob columns: an empty or NULL blob leaves the member as it was; a message
// blob is loaded by the record load rules (merged, lists appended).
void ReadBlobBytes(records::TBytes& bytes, const db::TUniField& field);
void BindBlobBytes(db::TUniParam param, const records::TBytes& bytes);
void ReadBlobMessage(records::TAbstractProtoBufClass& message, const db::TUniField& field);
void BindBlobMessage(db::TUniParam param, const records::TAbstractProtoBufClass& message);

enum class TColumnKind {
    Integer,         // 32-bit integer
    Word,            // read as integer, bound as unsigned 16-bit
    Byte,            // read as integer, bound as unsigned 8-bit
    LargeInt,        // 64-bit integer
    WidenedInteger,  // a 64-bit member read from a 32-bit column with its sign, bound as its low 32
                     // bits
    Boolean,
    Text,  // UTF-8 member, text column
    Float,
    DateTime,
    UpdateTime,  // read as date-time; always bound to the current time
    BlobBytes,
    BlobMessage,
};

template <class Record>
struct TColumn {
    const char* name;
    void (*read)(Record& record, const db::TUniField& field);
    void (*bind)(const Record& record, db::TUniParam param);
};

namespace row_mapping_detail {

template <auto Member>
struct MemberOf;
template <class Owner, class V, V Owner::*Member>
struct MemberOf<Member> {
    using Record = Owner;
    using Value = V;
};

template <auto Member, TColumnKind Kind>
void Read(typename MemberOf<Member>::Record& record, const db::TUniField& field) {
    using Value = typename MemberOf<Member>::Value;
    Value& member = record.*Member;
    if constexpr (Kind == TColumnKind::Text) {
        member = field.AsString().toStdString();
    } else if constexpr (Kind == TColumnKind::Boolean) {
        member = field.AsBoolean();
    } else if constexpr (Kind == TColumnKind::Float) {
        member = field.AsFloat();
    } else if constexpr (Kind == TColumnKind::DateTime || Kind == TColumnKind::UpdateTime) {
        member = field.IsNull() ? 0.0 : ToDayCount(field.AsDateTime());
    } else if constexpr (Kind == TColumnKind::LargeInt) {
        member = static_cast<Value>(field.AsLargeInt());
    } else if constexpr (Kind == TColumnKind::WidenedInteger) {
        member = static_cast<Value>(std::int64_t{field.AsInteger()});
    } else if constexpr (Kind == TColumnKind::BlobBytes) {
        ReadBlobBytes(member, field);
    } else if constexpr (Kind == TColumnKind::BlobMessage) {
        ReadBlobMessage(member, field);
    } else {
        static_assert(Kind == TColumnKind::Integer || Kind == TColumnKind::Word ||
                      Kind == TColumnKind::Byte);
        member = static_cast<Value>(field.AsInteger());
    }
}

template <auto Member, TColumnKind Kind>
void Bind(const typename MemberOf<Member>::Record& record, db::TUniParam param) {
    const auto& member = record.*Member;
    if constexpr (Kind == TColumnKind::Text) {
        param.SetAsString(QString::fromStdString(member));
    } else if constexpr (Kind == TColumnKind::Boolean) {
        param.SetAsBoolean(member);
    } else if constexpr (Kind == TColumnKind::Float) {
        param.SetAsFloat(member);
    } else if constexpr (Kind == TColumnKind::DateTime) {
        // 0 is what a NULL reads as: it is saved as NULL again.
        if (member == 0.0) {
            param.Clear();
        } else {
            param.SetAsDateTime(FromDayCount(member));
        }
    } else if constexpr (Kind == TColumnKind::UpdateTime) {
        param.SetAsDateTime(QDateTime::currentDateTime());
    } else if constexpr (Kind == TColumnKind::LargeInt) {
        param.SetAsLargeInt(static_cast<std::int64_t>(member));
    } else if constexpr (Kind == TColumnKind::WidenedInteger) {
        param.SetAsInteger(static_cast<std::int32_t>(static_cast<std::uint32_t>(member)));
    } else if constexpr (Kind == TColumnKind::Word) {
        param.SetAsWord(static_cast<std::uint16_t>(member));
    } else if constexpr (Kind == TColumnKind::Byte) {
        param.SetAsByte(static_cast<std::uint8_t>(member));
    } else if constexpr (Kind == TColumnKind::BlobBytes) {
        BindBlobBytes(param, member);
    } else if constexpr (Kind == TColumnKind::BlobMessage) {
        BindBlobMessage(param, member);
    } else {
        static_assert(Kind == TColumnKind::Integer);
        param.SetAsInteger(static_cast<std::int32_t>(member));
    }
}

}  // namespace row_mapping_detail

// One column mapped to one member: Column<&THumRecord::level, TColumnKind::Integer>("nLevel").
template <auto Member, TColumnKind Kind>
constexpr TColumn<typename row_mapping_detail::MemberOf<Member>::Record> Column(const char* name) {
    return {name, &row_mapping_detail::Read<Member, Kind>, &row_mapping_detail::Bind<Member, Kind>};
}

// Fills a record from the query's current row, column by column.
template <class Record, std::size_t N>
void ReadColumns(const std::array<TColumn<Record>, N>& columns, const db::TUniQuery& query,
                 Record& record) {
    for (const TColumn<Record>& column : columns) {
        column.read(record, query.FieldByName(QLatin1String(column.name)));
    }
}

// Binds each column's parameter (named after the column) from the record.
template <class Record, std::size_t N>
void BindColumns(const std::array<TColumn<Record>, N>& columns, db::TUniQuery& query,
                 const Record& record) {
    for (const TColumn<Record>& column : columns) {
        column.bind(record, query.ParamByName(QLatin1String(column.name)));
    }
}

}  // namespace olvek::gamedb
