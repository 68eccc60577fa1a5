#pragma once
// IRCv3 message tags: "@key=value;key2 :prefix COMMAND ..." as bouncers and newer servers send them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel {

struct TMessageTag {
    std::string Key;
    std::string Value; // unescaped, UTF-8 as sent; empty for a tag without a value
};

// The tags are read where they stand in the received line, only when asked for: a flood of tagged lines
// costs no copies of tags nobody uses. The line they were taken from must outlive them.
class TMessageTags {
public:
    // Takes the tags off the front of a received line, leaving the rest of it (leading blanks removed)
    // in Line; a line that does not start with "@" has none and stays as it is.
    static TMessageTags TakeFrom(std::string_view& line);

    // The unescaped value of Key (the last one when a key is repeated), or none without such a tag.
    std::optional<std::string> Find(std::string_view key) const;
    // The same without a copy: the value as it stands in the line, or in Scratch when it had escapes.
    std::optional<std::string_view> Find(std::string_view key, std::string& scratch) const;
    // Every tag with a key, in the order sent.
    std::vector<TMessageTag> Items() const;

private:
    std::string_view FText; // between "@" and the first blank
};

// "\:" ";", "\s" space, "\\" "\", "\r" CR, "\n" LF; any other escaped character stands for itself and
// a lone final "\" is dropped.
std::string UnescapeTagValue(std::string_view value);

} // namespace ombrel
