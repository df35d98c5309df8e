/*
 * Keeps a registry-like tree of keys and values in one text file, with numeric handles that stand
 * for key paths. Each call goes through openHandle and load to parse the whole file into a fresh
 * Node tree, then works on the node its handle's path leads to. Changes are written back whole
 * with save. Between calls only the handle table survives, mapping each handle to a path of key
 * names. Names compare case-insensitively through CaseLess, and enumeration follows that order.
 */
#include "platform/regstore/RegStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <map>
#include <memory>

namespace regstore {
namespace {

// File layout, one record a line:
//   folianta-regstore 1           first line
//   K comp comp ...               a key by its path from the root ("K" alone is the root)
//   C :class                      the class text of the key above
//   V type :name :hexdata         a value of the key above
// Names are percent-encoded and carry a ':' so that empty names stay visible.
const QByteArray kHeader = "folianta-regstore 1";
// Every line names its key's whole path, so a store grows with the square of its depth: both
// are bounded, and a file beyond either bound is treated as damaged.
constexpr qint64 kMaxStoreSize = 16ll * 1024 * 1024;
// Checked for every level by validKeyName, both in the file's K lines and in the subkey paths
// callers pass.
constexpr size_t kMaxKeyName = 255;
// Enforced in parse and in setValue.
constexpr size_t kMaxValueName = 16383;

// Only ASCII letters fold, so bytes of multi-byte characters compare as they are.
char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Used as the maps' ordering, "Fonts" and "fonts" are one entry. Assigning through operator[]
// keeps the spelling that was stored first.
struct CaseLess {
    bool operator()(const std::string& a, const std::string& b) const
    {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return lower(x) < lower(y); });
    }
};

struct Value {
    uint32_t type = type::None;
    std::vector<uint8_t> data;
};

// Each key owns its subkeys. The whole tree is rebuilt for every call and freed with its Opened.
struct Node {
    std::string className;
    std::map<std::string, Value, CaseLess> values;
    std::map<std::string, std::unique_ptr<Node>, CaseLess> keys;
};

using Path = std::vector<std::string>;

// The path holds names as the map spells them, from the root down. A handle outlives changes to
// the file and only fails once its path no longer resolves.
std::map<Key, Path>& handles()
{
    static std::map<Key, Path> open;
    return open;
}

// The do-while increments before its first check. It also skips zero, CurrentUser and handles
// still open, which matters once the counter wraps around.
Key nextHandle()
{
    static Key next = 0x100;
    do {
        ++next;
    } while (next == 0 || next == CurrentUser || handles().count(next));
    return next;
}

// The ':' keeps an empty name visible as ":", and "My Key" becomes ":My%20Key". toPercentEncoding
// escapes every byte but letters, digits and -._~, so no encoded name holds the space or newline
// that split records.
QByteArray encode(const std::string& name)
{
    return ':' + QByteArray::fromStdString(name).toPercentEncoding();
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Strict inverse of encode(): anything the writer would not have produced is a damaged store.
bool decode(const QByteArray& token, std::string& name)
{
    if (!token.startsWith(':'))
        return false;
    QByteArray body = token.mid(1);
    for (qsizetype i = 0; i < body.size(); ++i) {
        char c = body[i];
        // '%' needs two hex digits after it: "%4" at the end fails the bound check, and "%4G"
        // fails the digit check.
        if (c == '%') {
            if (i + 2 >= body.size())
                return false;
            if (!isHex(body[i + 1]) || !isHex(body[i + 2]))
                return false;
            i += 2;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'
                     || c == '.' || c == '_' || c == '~')) {
            return false;
        }
    }
    name = QByteArray::fromPercentEncoding(body).toStdString();
    return true;
}

// Expects ':' followed by hex digit pairs: ":0a01" gives {0x0a, 0x01}, and ":" alone gives no
// bytes. An odd digit count counts as damage.
bool decodeHex(const QByteArray& token, std::vector<uint8_t>& data)
{
    if (!token.startsWith(':') || (token.size() - 1) % 2 != 0)
        return false;
    data.clear();
    for (qsizetype i = 1; i < token.size(); i += 2) {
        if (!isHex(token[i]) || !isHex(token[i + 1]))
            return false;
        data.push_back(uint8_t(QByteArray(token.constData() + i, 2).toUInt(nullptr, 16)));
    }
    return true;
}

// Refusing '\' keeps a key name from ever splitting into two levels. Empty names are refused as
// well.
bool validKeyName(const std::string& name)
{
    return !name.empty() && name.size() <= kMaxKeyName && name.find('\\') == std::string::npos;
}

// A K line resets current to the root and walks the named path, so later C and V lines apply to
// that key. A C or V line before any K fails because current is null, as does any unknown tag or
// wrong field count. On failure root may be partly filled; load clears it.
int32_t parse(const QByteArray& text, Node& root)
{
    QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || lines.front() != kHeader)
        return error::BadDb;
    Node* current = nullptr;
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QByteArray& line = lines[n];
        if (line.isEmpty())
            continue;
        QList<QByteArray> fields = line.split(' ');
        const QByteArray& tag = fields.front();
        if (tag == "K") {
            // The depth bound is checked before any level is made.
            if (fields.size() - 1 > qsizetype(kMaxDepth))
                return error::BadDb;
            current = &root;
            for (qsizetype i = 1; i < fields.size(); ++i) {
                std::string name;
                if (!decode(fields[i], name) || !validKeyName(name))
                    return error::BadDb;
                // operator[] creates missing levels, so K lines may repeat or come in any order. A
                // repeated path reuses its node, and a later V line with the same name replaces
                // the earlier value.
                auto& child = current->keys[name];
                if (!child)
                    child = std::make_unique<Node>();
                current = child.get();
            }
        } else if (tag == "C" && fields.size() == 2 && current) {
            if (!decode(fields[1], current->className))
                return error::BadDb;
        } else if (tag == "V" && fields.size() == 4 && current) {
            bool ok = false;
            // Any unsigned decimal is accepted as a type code, not only the named ones.
            uint32_t valueType = fields[1].toUInt(&ok);
            std::string name;
            Value value;
            if (!ok || !decode(fields[2], name) || name.size() > kMaxValueName || !decodeHex(fields[3], value.data))
                return error::BadDb;
            value.type = valueType;
            current->values[name] = std::move(value);
        } else {
            return error::BadDb;
        }
    }
    return error::Success;
}

// False as soon as the text would pass the size bound: the rest is not even built.
bool write(const Node& node, QByteArray& line, QByteArray& out)
{
    // This check runs before each K line, so an oversized tree stops the walk early instead of
    // building the whole text.
    if (out.size() + line.size() > kMaxStoreSize)
        return false;
    out += line + '\n';
    if (!node.className.empty())
        out += "C " + encode(node.className) + '\n';
    for (const auto& [name, value] : node.values) {
        QByteArray data(reinterpret_cast<const char*>(value.data.data()), qsizetype(value.data.size()));
        out += "V " + QByteArray::number(value.type) + ' ' + encode(name) + " :" + data.toHex() + '\n';
    }
    for (const auto& [name, child] : node.keys) {
        QByteArray childLine = line + ' ' + encode(name);
        if (!write(*child, childLine, out))
            return false;
    }
    // Catches C and V lines that passed the bound after the last K check.
    return out.size() <= kMaxStoreSize;
}

// A damaged store is never trusted in part and never written over: it moves aside under a name
// of its own, and the tree starts empty, so every caller falls back on its defaults.
bool keepAside(const QString& path)
{
    // Takes the first free name: ".damaged", then ".damaged.1", ".damaged.2" and so on.
    const QString base = path + QStringLiteral(".damaged");
    QString aside = base;
    for (int n = 1; QFileInfo::exists(aside); ++n)
        aside = base + '.' + QString::number(n);
    return QFile::rename(path, aside);
}

// With no file the root stays empty and Success is returned. Only BadDb leads to the move;
// CantRead passes through unchanged. If the rename fails, BadDb is returned and the next call
// tries again.
int32_t load(Node& root)
{
    QFile file(QString::fromStdString(storePath()));
    if (!file.exists())
        return error::Success;
    if (!file.open(QIODevice::ReadOnly))
        return error::CantRead;
    // The size is checked before readAll, so an oversized file is never read into memory.
    int32_t rc = file.size() > kMaxStoreSize ? error::BadDb : parse(file.readAll(), root);
    if (rc != error::BadDb)
        return rc;
    file.close();
    // Throws away whatever parse built before it failed.
    root = Node();
    return keepAside(file.fileName()) ? error::Success : error::BadDb;
}

// The directory is created first. The text is built whole before QSaveFile writes to a temporary
// file, and commit() replaces the target only on success, so any failure leaves the old file in
// place.
int32_t save(const Node& root)
{
    QString path = QString::fromStdString(storePath());
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return error::CantWrite;
    QByteArray out = kHeader + '\n';
    QByteArray rootLine = "K";
    if (!write(root, rootLine, out))
        return error::CantWrite;   // the store would pass its size bound: it stays as it was
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        return error::CantWrite;
    return error::Success;
}

// An empty path yields the root; any missing level yields null.
Node* find(Node& root, const Path& path)
{
    Node* node = &root;
    for (const std::string& name : path) {
        auto it = node->keys.find(name);
        if (it == node->keys.end())
            return nullptr;
        node = it->second.get();
    }
    return node;
}

// Splits on '\': "A\B" gives {"A", "B"} and an empty subKey gives no levels. Any empty part, from
// a leading, trailing or doubled separator, fails validKeyName and returns InvalidParameter.
int32_t split(const std::string& subKey, Path& out)
{
    out.clear();
    if (subKey.empty())
        return error::Success;
    size_t start = 0;
    while (true) {
        size_t end = subKey.find('\\', start);
        std::string part = subKey.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!validKeyName(part))
            return error::InvalidParameter;
        out.push_back(part);
        if (end == std::string::npos)
            return error::Success;
        start = end + 1;
    }
}

// The tree and the node a handle stands for, freshly read.
struct Opened {
    // node points into this tree, so it is valid only as long as root is.
    Node root;
    Node* node = nullptr;
    Path path;
};

int32_t openHandle(Key key, Opened& opened)
{
    // CurrentUser means the empty path, the root, and needs no table entry.
    if (key != CurrentUser) {
        auto it = handles().find(key);
        if (it == handles().end())
            return error::InvalidHandle;
        opened.path = it->second;
    }
    if (int32_t rc = load(opened.root))
        return rc;
    opened.node = find(opened.root, opened.path);
    // A path missing from the freshly read tree means its key is gone, for instance because the
    // file was moved aside.
    return opened.node ? error::Success : error::KeyDeleted;
}

Key newHandle(const Path& path)
{
    Key key = nextHandle();
    handles()[key] = path;
    return key;
}

} // namespace

// XDG_CONFIG_HOME counts only when it is set and absolute. A value such as "cfg" falls back to
// ~/.config/folianta/userkeys.
std::string storePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return (base + QStringLiteral("/folianta/userkeys")).toStdString();
}

namespace {

// Walks subKey down from parent; missing levels are made with *className, or are an error
// when className is null.
int32_t walk(Key parent, const std::string& subKey, const std::string* className, Key& result, bool* created)
{
    // Reset first, so the outputs read 0 and false after any error.
    result = 0;
    if (created)
        *created = false;
    Path rel;
    if (int32_t rc = split(subKey, rel))
        return rc;
    Opened opened;
    if (int32_t rc = openHandle(parent, opened))
        return rc;
    Node* node = opened.node;
    Path path = opened.path;
    bool changed = false;
    bool lastNew = false;
    // Depth counts from the root: the handle's own levels plus the new ones.
    if (path.size() + rel.size() > kMaxDepth)
        return error::InvalidParameter;
    for (const std::string& name : rel) {
        auto it = node->keys.find(name);
        // Only the final level's outcome survives the loop, so created reports the last level
        // alone.
        lastNew = it == node->keys.end();
        if (lastNew) {
            if (!className)
                return error::FileNotFound;
            it = node->keys.emplace(name, std::make_unique<Node>()).first;
            // Every new level gets the same className, and existing levels keep theirs.
            it->second->className = *className;
            changed = true;
        }
        // Records the stored spelling, so opening "fonts" on a stored "Fonts" keeps "Fonts" in the
        // handle's path.
        path.push_back(it->first);
        node = it->second.get();
    }
    // The file is rewritten only when a level was created, so opening existing keys never touches
    // it.
    if (changed) {
        if (int32_t rc = save(opened.root))
            return rc;
    }
    if (created)
        *created = lastNew;
    // Each call gives a new handle, even for the same key, and each needs its own closeKey.
    result = newHandle(path);
    return error::Success;
}

} // namespace

int32_t openKey(Key parent, const std::string& subKey, Key& result)
{
    return walk(parent, subKey, nullptr, result, nullptr);
}

int32_t createKey(Key parent, const std::string& subKey, const std::string& className, Key& result, bool* created)
{
    return walk(parent, subKey, &className, result, created);
}

// CurrentUser is never in the table and closes with Success. An unknown or already closed handle
// gives InvalidHandle.
int32_t closeKey(Key key)
{
    if (key == CurrentUser)
        return error::Success;
    return handles().erase(key) ? error::Success : error::InvalidHandle;
}

int32_t enumKey(Key key, uint32_t index, std::string& name)
{
    Opened opened;
    if (int32_t rc = openHandle(key, opened))
        return rc;
    if (index >= opened.node->keys.size())
        return error::NoMoreItems;
    // std::next walks index entries in case-insensitive name order, read from the file as it
    // stands at this call.
    name = std::next(opened.node->keys.begin(), index)->first;
    return error::Success;
}

int32_t enumValue(Key key, uint32_t index, std::string& name, uint32_t& valueType, std::vector<uint8_t>& data)
{
    Opened opened;
    if (int32_t rc = openHandle(key, opened))
        return rc;
    if (index >= opened.node->values.size())
        return error::NoMoreItems;
    auto it = std::next(opened.node->values.begin(), index);
    name = it->first;
    valueType = it->second.type;
    data = it->second.data;
    return error::Success;
}

int32_t queryValue(Key key, const std::string& name, uint32_t& valueType, std::vector<uint8_t>& data)
{
    Opened opened;
    if (int32_t rc = openHandle(key, opened))
        return rc;
    auto it = opened.node->values.find(name);
    if (it == opened.node->values.end())
        return error::FileNotFound;
    valueType = it->second.type;
    data = it->second.data;
    return error::Success;
}

int32_t setValue(Key key, const std::string& name, uint32_t valueType, const void* data, uint32_t size)
{
    // data may be null only when size is 0.
    if (name.size() > kMaxValueName || (size > 0 && !data))
        return error::InvalidParameter;
    Opened opened;
    if (int32_t rc = openHandle(key, opened))
        return rc;
    // Creates the value or replaces one whose name differs only in case, keeping the stored
    // spelling and overwriting type and data.
    Value& value = opened.node->values[name];
    value.type = valueType;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    value.data.assign(bytes, bytes + size);
    // Fails with CantWrite, leaving the file as it was, when the tree would pass the size bound.
    return save(opened.root);
}

int32_t setText(Key key, const std::string& name, const std::string& text)
{
    // The size includes the zero that c_str() supplies, so "abc" is stored as 4 bytes.
    return setValue(key, name, type::Sz, text.c_str(), uint32_t(text.size() + 1));
}

int32_t setNumber(Key key, const std::string& name, uint32_t number)
{
    // Little-endian: 0x12345678 is stored as 78 56 34 12.
    uint8_t bytes[4] = {uint8_t(number), uint8_t(number >> 8), uint8_t(number >> 16), uint8_t(number >> 24)};
    return setValue(key, name, type::Dword, bytes, 4);
}

int32_t queryText(Key key, const std::string& name, std::string& text)
{
    uint32_t valueType = 0;
    std::vector<uint8_t> data;
    if (int32_t rc = queryValue(key, name, valueType, data))
        return rc;
    if (valueType != type::Sz)
        return error::InvalidParameter;
    std::string value(data.begin(), data.end());
    // Stored texts end at their first zero; a value written without one is taken whole.
    text = value.substr(0, value.find('\0'));
    return error::Success;
}

int32_t queryNumber(Key key, const std::string& name, uint32_t& number)
{
    uint32_t valueType = 0;
    std::vector<uint8_t> data;
    if (int32_t rc = queryValue(key, name, valueType, data))
        return rc;
    // Both the type and the exact length of 4 bytes must match.
    if (valueType != type::Dword || data.size() != 4)
        return error::InvalidParameter;
    number = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    return error::Success;
}

} // namespace regstore
