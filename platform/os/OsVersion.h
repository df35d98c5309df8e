#pragma once
// The operating system's own report of its family and version. The program asks it to learn
// whether fax documents are handled by the system (only on one old desktop family).
namespace os {

struct Version {
    int platform = 0;   // 1: the old desktop family; 2: every other system
    int major = 0;
    int minor = 0;
};

Version query();

// True on the old desktop family from version 4.1 on: fax documents are then converted and offered.
bool win9xLate(const Version& v);

} // namespace os
