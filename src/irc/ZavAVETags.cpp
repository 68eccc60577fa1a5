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

} // namespace

std::string UnescapeTagValue(std::string_view value)
{
    std::string result;
    result.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            result += value[i];
        } else if (i + 1 < value.size()) {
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
    std::size_t space = line.find(' ');
    std::string_view text = line.substr(1, space == std::string_view::npos ? std::string_view::npos : space - 1);
    line.remove_prefix(space == std::string_view::npos ? line.size() : space);
    line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
    while (!text.empty()) {
        std::size_t semicolon = text.find(';');
        std::string_view tag = text.substr(0, semicolon);
        text.remove_prefix(semicolon == std::string_view::npos ? text.size() : semicolon + 1);
        std::size_t equals = tag.find('=');
        std::string_view key = tag.substr(0, equals);
        if (key.empty()) {
            continue;
        }
        std::string_view value = equals == std::string_view::npos ? std::string_view() : tag.substr(equals + 1);
        tags.FTags.push_back({std::string(key), UnescapeTagValue(value)});
    }
    return tags;
}

const std::string* TMessageTags::Find(std::string_view key) const
{
    for (auto tag = FTags.rbegin(); tag != FTags.rend(); ++tag) {
        if (tag->Key == key) {
            return &tag->Value;
        }
    }
    return nullptr;
}

} // namespace ombrel
