/*
 * Cuts the tag section off the front of a received IRC line and looks values up in it on demand.
 * TakeFrom keeps only a view of that section; Find and Items walk it again through ForEachTag on
 * each call, so nothing is parsed beforehand. Values stay escaped in the view until
 * UnescapeTagValue decodes the ones asked for.
 */
#include "irc/ZavAVETags.h"

#include <algorithm>

namespace ombrel {

namespace {

char Unescaped(char escaped)
{
    switch (escaped) {
    case ':':
        return ';';
    case 's':
        return ' ';
    case 'r':
        return '\r';
    case 'n':
        return '\n';
    default:
        return escaped;
    }
}

// Calls Take(key, raw value) for each tag with a key, in order; a tag without "=" has an empty value.
template <typename Take> void ForEachTag(std::string_view text, Take take)
{
    while (!text.empty()) {
        const std::size_t semicolon = text.find(';');
        const std::string_view tag = text.substr(0, semicolon);
        text.remove_prefix(semicolon == std::string_view::npos ? text.size() : semicolon + 1);
        // The first "=" ends the key and later ones belong to the value: "k=a=b" gives "k" and
        // "a=b".
        const std::size_t equals = tag.find('=');
        const std::string_view key = tag.substr(0, equals);
        if (!key.empty()) {
            take(key, equals == std::string_view::npos ? std::string_view() : tag.substr(equals + 1));
        }
    }
}

} // namespace

std::string UnescapeTagValue(std::string_view value)
{
    std::string result;
    result.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            result += value[i];
        } else if (i + 1 < value.size()) {
            // Stepping past the escaped character keeps it from starting another escape: two
            // backslashes and an "s" give a backslash and "s", not a space.
            result += Unescaped(value[++i]);
        }
    }
    return result;
}

TMessageTags TMessageTags::TakeFrom(std::string_view& line)
{
    TMessageTags tags;
    if (line.empty() || line.front() != '@') {
        return tags;
    }
    const std::size_t space = line.find(' ');
    // In "@a=1 PING" the blank is at 4, so 3 characters from position 1 are taken: "a=1". Without
    // a blank the whole line is tags and nothing is left of it.
    tags.FText = line.substr(1, space == std::string_view::npos ? std::string_view::npos : space - 1);
    line.remove_prefix(space == std::string_view::npos ? line.size() : space);
    line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
    return tags;
}

std::optional<std::string_view> TMessageTags::Find(std::string_view key, std::string& scratch) const
{
    std::optional<std::string_view> found;
    ForEachTag(FText, [&](std::string_view name, std::string_view value) {
        if (name == key) {
            found = value;
        }
    });
    if (found && found->find('\\') != std::string_view::npos) {
        scratch = UnescapeTagValue(*found);
        found = scratch;
    }
    return found;
}

std::optional<std::string> TMessageTags::Find(std::string_view key) const
{
    std::string scratch;
    const std::optional<std::string_view> found = Find(key, scratch);
    // The value is copied out here because found may point into scratch, which ends with this
    // call.
    return found ? std::optional<std::string>(*found) : std::nullopt;
}

std::vector<TMessageTag> TMessageTags::Items() const
{
    std::vector<TMessageTag> items;
    ForEachTag(FText, [&](std::string_view name, std::string_view value) {
        items.push_back({std::string(name), UnescapeTagValue(value)});
    });
    return items;
}

} // namespace ombrel
