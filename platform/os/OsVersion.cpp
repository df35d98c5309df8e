/*
 * Reads the kernel release as major and minor under platform 2, so win9xLate is false for what
 * query returns.
 */
#include "platform/os/OsVersion.h"

#include <sys/utsname.h>
#include <cstdio>

namespace os {

Version query()
{
    Version v;
    v.platform = 2;
    utsname u{};
    if (uname(&u) == 0)
        std::sscanf(u.release, "%d.%d", &v.major, &v.minor);
    return v;
}

bool win9xLate(const Version& v)
{
    return v.platform == 1 && v.major == 4 && v.minor > 0;
}

} // namespace os
