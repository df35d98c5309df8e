#pragma once
// The steps of the page-order kill trials, known to the child that makes them and to the test
// that checks what a killed child left: the book starts with pages 1..kBookPages, and step i
// appends source page s.page or deletes book page s.page.
#include <vector>

namespace pageorder {

constexpr int kBookPages = 4;
constexpr int kSourcePages = 5;

struct Step {
    bool append;
    int page;
};

inline Step step(int i)
{
    if (i % 3 == 2)
        return {false, 1 + i % 4};   // a page near the front, so the chain is relinked mid-way
    return {true, 1 + i % kSourcePages};
}

// Page orders the book goes through: entry k after k steps. A page is named by its origin:
// book page n as n, source page n as 100 + n.
inline std::vector<std::vector<int>> states(int steps)
{
    std::vector<std::vector<int>> out;
    std::vector<int> pages;
    for (int p = 1; p <= kBookPages; ++p)
        pages.push_back(p);
    out.push_back(pages);
    for (int i = 0; i < steps; ++i) {
        const Step s = step(i);
        if (s.append)
            pages.push_back(100 + s.page);
        else
            pages.erase(pages.begin() + (s.page - 1));
        out.push_back(pages);
    }
    return out;
}

} // namespace pageorder
