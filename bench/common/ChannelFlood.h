#pragma once
// A replayable channel flood for the benchmarks: mostly PRIVMSG from the channel's members, the rest
// JOIN/PART/NICK/QUIT churn of outsiders, ending with the channel as it found it.
#include <random>
#include <string>
#include <vector>

namespace ombrel::bench {

// Built by appending: GCC 12 warns falsely on "literal" + temporary string at -O3.
inline std::string Numbered(const char* tag, int i)
{
    return std::string(tag).append(std::to_string(i));
}

inline std::string Prefix(const std::string& nick)
{
    return ":" + nick + "!" + nick + "@pc.example.jp";
}

// Churn of outsiders that leaves the channel as it found it, so the lines can be replayed.
class TChurn {
public:
    explicit TChurn(int outsiders)
    {
        for (int i = 0; i < outsiders; ++i) {
            FOutside.push_back(Numbered("o", i));
        }
    }

    std::string Next(std::mt19937& random, const std::string& channel)
    {
        bool join = FInside.empty() || (!FOutside.empty() && random() % 2 == 0);
        std::vector<std::string>& from = join ? FOutside : FInside;
        std::size_t pick = random() % from.size();
        std::string nick = from[pick];
        from.erase(from.begin() + static_cast<std::ptrdiff_t>(pick));
        if (join) {
            FInside.push_back(nick);
            return Prefix(nick) + " JOIN :" + channel;
        }
        switch (random() % 3) {
        case 0:
            if (nick.back() != '_') {
                FInside.push_back(nick + "_");
                return Prefix(nick) + " NICK :" + nick + "_";
            }
            break;
        case 1:
            FOutside.push_back(Original(nick));
            return Prefix(nick) + " QUIT :Quit: leaving";
        default:
            break;
        }
        FOutside.push_back(Original(nick));
        return Prefix(nick) + " PART " + channel + " :bye";
    }

    // Lines that take every outsider out again.
    std::vector<std::string> Finish(const std::string& channel)
    {
        std::vector<std::string> lines;
        for (const std::string& nick : FInside) {
            lines.push_back(Prefix(nick) + " PART " + channel + " :end");
            FOutside.push_back(Original(nick));
        }
        FInside.clear();
        return lines;
    }

private:
    static std::string Original(const std::string& nick)
    {
        return nick.back() == '_' ? nick.substr(0, nick.size() - 1) : nick;
    }

    std::vector<std::string> FOutside;
    std::vector<std::string> FInside;
};

struct TFloodShape {
    unsigned Seed;
    int Lines;     // at least this many, before the closing PARTs
    int Members;   // the PRIVMSG senders m0, m1, ...
    int Outsiders; // the churning nicks o0, o1, ...
};

// Eight lines in ten a PRIVMSG to Channel from a random member with one of Texts, the rest churn.
inline std::vector<std::string> MakeFlood(const TFloodShape& shape, const std::vector<std::string>& texts,
                                          const std::string& channel)
{
    std::mt19937 random(shape.Seed);
    TChurn churn(shape.Outsiders);
    std::vector<std::string> lines;
    while (static_cast<int>(lines.size()) < shape.Lines) {
        if (random() % 10 < 8) {
            const std::string& text = texts[random() % texts.size()];
            const std::string sender = Numbered("m", static_cast<int>(random() % shape.Members));
            lines.push_back(Prefix(sender) + " PRIVMSG " + channel + " :" + text);
        } else {
            lines.push_back(churn.Next(random, channel));
        }
    }
    for (std::string& line : churn.Finish(channel)) {
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace ombrel::bench
