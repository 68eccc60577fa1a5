#pragma once
// IRCv3 message tags: "@key=value;key2 :prefix COMMAND ..." as bouncers and newer servers send them.
#include <string>
#include <string_view>
#include <vector>

namespace ombrel {

struct TMessageTag {
    std::string Key;
    std::string Value; // unescaped, UTF-8 as sent; empty for a tag without a value
};

class TMessageTags {
public:
    // Takes the tags off the front of a received line, leaving the rest of it (leading blanks removed)
    // in Line; a line that does not start with "@" has none and stays as it is.
    static TMessageTags TakeFrom(std::string_view& line);

    bool Empty() const { return FTags.empty(); }
    // The value of Key (the last one when a key is repeated), or null without such a tag.
    const std::string* Find(std::string_view key) const;
    const std::vector<TMessageTag>& Items() const { return FTags; }

private:
    std::vector<TMessageTag> FTags;
};

// "\:" ";", "\s" space, "\\" "\", "\r" CR, "\n" LF; any other escaped character stands for itself and
// a lone final "\" is dropped.
std::string UnescapeTagValue(std::string_view value);

} // namespace ombrel
