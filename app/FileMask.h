#pragma once
// File masks matched against names by the folder walk, which lists a folder
// once and matches every mask itself: "*" any run of characters, "?"
// exactly one character, also at the end of the name. Mask and name are
// both upper-cased already.
#include <algorithm>
#include <cstddef>
#include <string_view>

inline bool MatchesMask(std::string_view name, std::string_view mask)
{
    std::size_t n = 0, m = 0;
    // Where the last "*" stood and the name position it was tried at.
    std::size_t star = std::string_view::npos, tried = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            star = m++;
            tried = n;
        } else if (star != std::string_view::npos) {
            m = star + 1;
            n = ++tried;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

// The length of a mask's part before its first "*". A name the mask
// matches has as many characters in that part, each equal to the mask's
// or under a "?": the last of them differ first among the packs of
// different employers, so they are compared first, from the end.
inline std::size_t FixedPart(std::string_view mask)
{
    return std::min(mask.find('*'), mask.size());
}

inline bool FixedPartAgrees(std::string_view name, std::string_view mask, std::size_t fixed)
{
    if (name.size() < fixed)
        return false;
    for (std::size_t i = fixed; i-- > 0;)
        if (mask[i] != '?' && mask[i] != name[i])
            return false;
    return true;
}

// Whether the name matches the mask whose fixed part is given: most names
// of a folder are told apart by that part alone, before the whole match.
inline bool NameFitsMask(std::string_view name, std::string_view mask, std::size_t fixed)
{
    return FixedPartAgrees(name, mask, fixed) && MatchesMask(name, mask);
}
