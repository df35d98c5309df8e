#pragma once
// A per-user key tree stored in one file of the config folder ($XDG_CONFIG_HOME/folianta, else
// ~/.config/folianta). Keys hold named values (text, 32-bit number, binary or any other type code)
// and subkeys; names of keys and values compare without regard to ASCII case, as the registry does.
//
// Calls mirror the registry's: they return 0 or the registry's error number and give their results
// through out arguments. Every call reads the file afresh and every change rewrites it whole through
// a temporary file that is renamed over it, so a crash never leaves half a store behind and two
// copies of this code in one process (a program and a library it loads) see the same tree.
// A file that cannot be parsed, or lies beyond the bounds below, is damaged: it is never trusted
// in part nor written over, but renamed to "userkeys.damaged" (".damaged.1", ... when that is
// taken) and the tree starts empty. Only when it cannot be moved is every call Error::BadDb.
//
// Bounds: keys nest at most kMaxDepth levels (deeper keys are refused with InvalidParameter), and
// the file holds at most 16 MB (a change that would pass it is refused with CantWrite).
#include <cstdint>
#include <string>
#include <vector>

namespace regstore {

using Key = uint32_t;

constexpr size_t kMaxDepth = 512;

// The root of the tree: the current user's branch.
constexpr Key CurrentUser = 0x80000001u;

namespace error {
constexpr int32_t Success = 0;
constexpr int32_t FileNotFound = 2;        // no such key or value
constexpr int32_t InvalidHandle = 6;
constexpr int32_t InvalidParameter = 87;
constexpr int32_t MoreData = 234;
constexpr int32_t NoMoreItems = 259;
constexpr int32_t BadDb = 1009;            // the store file is damaged
constexpr int32_t CantRead = 1012;
constexpr int32_t CantWrite = 1013;
constexpr int32_t KeyDeleted = 1018;       // the key behind a handle is gone
} // namespace error

namespace type {
constexpr uint32_t None = 0;
constexpr uint32_t Sz = 1;       // text, stored with its terminating zero
constexpr uint32_t Binary = 3;
constexpr uint32_t Dword = 4;    // 32-bit little-endian number
} // namespace type

// subKey may name several levels separated by '\'; empty opens parent itself again.
int32_t openKey(Key parent, const std::string& subKey, Key& result);
// Opens subKey, creating it (and missing levels) with className when it does not exist.
// created, when given, tells whether the last level was new.
int32_t createKey(Key parent, const std::string& subKey, const std::string& className, Key& result,
                  bool* created = nullptr);
int32_t closeKey(Key key);

// Enumeration by 0-based index in name order; Error::NoMoreItems past the end.
int32_t enumKey(Key key, uint32_t index, std::string& name);
int32_t enumValue(Key key, uint32_t index, std::string& name, uint32_t& valueType, std::vector<uint8_t>& data);

// The empty name is the key's default value.
int32_t queryValue(Key key, const std::string& name, uint32_t& valueType, std::vector<uint8_t>& data);
int32_t setValue(Key key, const std::string& name, uint32_t valueType, const void* data, uint32_t size);

// Typed conveniences over setValue/queryValue. queryText accepts Sz values only and drops the
// terminating zero; queryNumber accepts 4-byte Dword values only (else InvalidParameter).
int32_t setText(Key key, const std::string& name, const std::string& text);
int32_t setNumber(Key key, const std::string& name, uint32_t number);
int32_t queryText(Key key, const std::string& name, std::string& text);
int32_t queryNumber(Key key, const std::string& name, uint32_t& number);

// The file the tree lives in.
std::string storePath();

} // namespace regstore
