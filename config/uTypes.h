#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

class QIODevice;

namespace olvek::config {

// Character classes of the game, in their stored order.
enum TChrJob : std::uint8_t { cjWAR, cjMAG, cjDAO, cjCIK, cjARCHER, cjShaman };
inline constexpr int kChrJobCount = 6;

// A set of TChrJob held in one byte: bit i stands for the value i.
struct TChrJobs {
    std::uint8_t bits = 0;

    static TChrJobs All() { return {0x3F}; }
    bool Contains(TChrJob job) const { return bits & (1u << job); }
    void Include(TChrJob job) { bits |= static_cast<std::uint8_t>(1u << job); }
    friend bool operator==(TChrJobs, TChrJobs) = default;
};

// The value of one stored property: text, signed 32-bit integer, boolean or
// a set of character classes.
using TPropertyValue = std::variant<QString, std::int32_t, bool, TChrJobs>;

class TuSerialObject;

// One row of a class's property table. `set` is null for a read-only
// (computed) property, which is neither written to nor read from a file.
struct TProperty {
    const char* name;
    TPropertyValue (*get)(const TuSerialObject&);
    void (*set)(TuSerialObject&, const TPropertyValue&);
};

// Root of objects that keep their settings as an ordered table of named,
// typed properties and load and save them as an XML document: the root
// element is named after the class, with one child element per property.
class TuSerialObject {
public:
    virtual ~TuSerialObject() = default;

    virtual QString ClassName() const = 0;
    // The property table in declaration order, which is the file order.
    virtual std::span<const TProperty> Properties() const = 0;
    virtual void LoadDefault() {}

    // Loads the file, creating it from the current values first when it does
    // not exist. Throws EConfigError when the file cannot be created or opened;
    // problems inside the document are tolerated silently.
    void LoadFromXMLFile(const QString& fileName);
    // Creates or truncates the file and writes the document. Throws EConfigError.
    void SaveToXMLFile(const QString& fileName) const;
    // The same document at the device's current position; a null device does nothing.
    void SaveToStream(QIODevice* stream) const;
    void LoadFromStream(QIODevice* stream);

    // The document bytes, and loading from them (never throws).
    QByteArray SaveToBytes() const;
    void LoadFromBytes(const QByteArray& document);

    // Property access by name, ignoring letter case.
    std::optional<TPropertyValue> GetProperty(const QString& name) const;
    bool SetProperty(const QString& name, const TPropertyValue& value);

protected:
    TuSerialObject() = default;
    TuSerialObject(const TuSerialObject&) = default;
    TuSerialObject& operator=(const TuSerialObject&) = default;
};

// The value texts of the document, one per property kind.
QString PropertyValueToText(const TPropertyValue& value);
// Converts element text to the kind of `current`; nullopt keeps the property
// unchanged (a boolean that is neither True nor False).
std::optional<TPropertyValue> PropertyValueFromText(const QString& text,
                                                    const TPropertyValue& current);

}  // namespace olvek::config
