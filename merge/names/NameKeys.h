#pragma once

#include "merge/names/RenameRules.h"
#include "merge/sql/MergeDatabase.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace olvek::merge {

// A name's identity as the server compares names: the digest of its
// collation weights, padded to the column's length. Two names get the same key
// exactly when the column's collation holds them equal (letter case, trailing
// blanks, accents, whatever that collation says). The server computes every
// key; nothing here knows a collation.
struct TNameKey {
    quint64 high = 0;
    quint64 low = 0;

    // From the 32 hexadecimal digits the server returns.
    static TNameKey FromHex(const QString& digits);
    friend bool operator==(const TNameKey&, const TNameKey&) = default;
};

inline size_t qHash(const TNameKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.high, key.low);
}

using TNameKeySet = QSet<TNameKey>;

// The collation of one name column, used to key names of that column and
// names that are to be stored in it.
class TNameCollation {
public:
    // The collation and length of `column` in `table` (a qualified name).
    static TNameCollation OfColumn(TMergeDatabase& db, const QString& table, const QString& column);
    // How the server compares column names.
    static TNameCollation Identifiers();

    // SQL giving the key of `expression` (a column or any text) as 32 hex digits.
    QString KeySQL(const QString& expression) const;
    // The keys of `names`, computed by the server, in order.
    QList<TNameKey> KeysOf(TMergeDatabase& db, const QStringList& names) const;
    // Adds the key of every non-NULL value of `column` in `table`, in the
    // rows `condition` keeps when given.
    void AddColumnKeys(TMergeDatabase& db, const QString& table, const QString& column,
                       TNameKeySet& keys, const QString& condition = QString()) const;
    // Calls `visit` with every non-NULL value of `column` in `table` and its key.
    using NameVisitor = std::function<void(const QString& name, const TNameKey& key)>;
    void ForEachName(TMergeDatabase& db, const QString& table, const QString& column,
                     const NameVisitor& visit) const;

    // Whether `name` can be stored in the column whole.
    bool Fits(const QString& name) const;
    // Patterns that turn a quoted text ("%1") into the column's character
    // set, to compare byte for byte with a BINARY value, or into its
    // collation, to compare as the column does.
    QString CharsetPattern() const;
    QString CollationPattern() const;
    // A text column of `length` characters that holds and compares names
    // as this one does.
    QString ColumnDefinition(int length) const;

private:
    QString charset_;
    QString collation_;
    int length_ = 0;
};

// Names in use, compared as the server compares them: those of `taken`,
// which new names join, and those of `alsoTaken`, when given. Keys of names
// met for the first time are asked of the server; Prefetch asks for many at
// once.
class TTakenNames : public TNameSet {
public:
    TTakenNames(TMergeDatabase& db, TNameCollation collation, TNameKeySet& taken,
                const TNameKeySet* alsoTaken = nullptr);

    void Prefetch(const QStringList& names);
    TNameKey KeyOf(const QString& name);
    // A name too long for the column is as good as taken: it cannot be given.
    bool Contains(const QString& name) override {
        if (!collation_.Fits(name)) {
            return true;
        }
        const TNameKey key = KeyOf(name);
        return taken_.contains(key) || (alsoTaken_ != nullptr && alsoTaken_->contains(key));
    }
    void Insert(const QString& name) override { taken_.insert(KeyOf(name)); }

private:
    TMergeDatabase& db_;
    TNameCollation collation_;
    TNameKeySet& taken_;
    const TNameKeySet* alsoTaken_;
    QHash<QString, TNameKey> known_;
};

}  // namespace olvek::merge
