/*
 * Copies each listed component's key tree from the former maker's key into the current maker's key
 * under the user's SOFTWARE key, then writes the marker so later runs skip the copy. UpdateVersion
 * reads the marker and calls migrate only when it is absent; migrate hands each component to
 * copyTree. g_updated is set only after success.
 */
#include "imgopts/UpdateVersion.h"

#include "platform/regstore/RegStore.h"

#include <string>
#include <vector>

namespace {

using regstore::Key;
namespace error = regstore::error;

const char* const kClass = "REG_SZ";
bool g_updated = false;

// Closes a key when it goes out of scope, so every return path leaves no handle open.
class OpenKey {
public:
    ~OpenKey()
    {
        if (key)
            regstore::closeKey(key);
    }
    Key key = 0;
};

// Copies every value of from into to, then creates each subkey's counterpart and recurses into it.
// The first nonzero code stops the copy and is returned, and whatever was already written stays.
int32_t copyTree(Key from, Key to)
{
    std::string name;
    uint32_t valueType = 0;
    std::vector<uint8_t> data;
    for (uint32_t i = 0;; ++i) {
        int32_t rc = regstore::enumValue(from, i, name, valueType, data);
        if (rc == error::NoMoreItems)
            break;
        if (rc || (rc = regstore::setValue(to, name, valueType, data.data(), uint32_t(data.size()))))
            return rc;
    }
    for (uint32_t i = 0;; ++i) {
        int32_t rc = regstore::enumKey(from, i, name);
        if (rc == error::NoMoreItems)
            break;
        // These are declared inside the loop, so both handles close at the end of each pass,
        // before the next subkey is opened.
        OpenKey source, target;
        if (rc || (rc = regstore::openKey(from, name, source.key))
            || (rc = regstore::createKey(to, name, kClass, target.key)) || (rc = copyTree(source.key, target.key)))
            return rc;
    }
    return error::Success;
}

int32_t migrate(Key software, Key current)
{
    OpenKey former;
    int32_t rc = regstore::openKey(software, ambrel::version::kFormerMaker, former.key);
    if (rc == error::Success) {
        for (const char* component : ambrel::version::kComponents) {
            OpenKey source, target;
            rc = regstore::openKey(former.key, component, source.key);
            // A component the user never ran has no key under the former maker: nothing to move.
            if (rc == error::FileNotFound)
                continue;
            if (rc || (rc = regstore::createKey(current, component, kClass, target.key))
                || (rc = copyTree(source.key, target.key)))
                return rc;
        }
    } else if (rc != error::FileNotFound) {
        return rc;
    }
    // The marker is written even when the former maker's key does not exist, so a user with
    // nothing to move is never scanned again.
    return regstore::setText(current, ambrel::version::kMarker, "1");
}

} // namespace

int32_t UpdateVersion(int32_t)
{
    if (g_updated)
        return error::Success;
    OpenKey software, current;
    int32_t rc = regstore::openKey(regstore::CurrentUser, "SOFTWARE", software.key);
    if (rc || (rc = regstore::createKey(software.key, ambrel::version::kCurrentMaker, kClass, current.key)))
        return rc;
    uint32_t valueType = 0;
    std::vector<uint8_t> data;
    // Any result other than FileNotFound skips migration. Success means the marker exists, and any
    // other error is returned as it is.
    rc = regstore::queryValue(current.key, ambrel::version::kMarker, valueType, data);
    if (rc == error::FileNotFound)
        rc = migrate(software.key, current.key);
    if (rc == error::Success)
        g_updated = true;
    return rc;
}
