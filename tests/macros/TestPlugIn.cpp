// A plug-in library with both call signatures, loaded by the macro tests.
#include <cstdio>
#include <cstring>
#include <unistd.h>

extern "C" {

void Bracket(const char* parameter, char* output)
{
    std::snprintf(output, 4098, "[%s]", parameter);
}

// Fills the whole buffer and leaves no zero byte in it.
void FillAll(const char*, char* output)
{
    std::memset(output, 'x', 4098);
}

void WorkingFolder(const char*, char* output)
{
    if (!::getcwd(output, 4097))
        output[0] = '\0';
}

void Answer(const char* nick1, const char* nick2, const char* nick3, const char* kind, const char* channel,
            const char* text, char* output)
{
    std::snprintf(output, 4098, "PRIVMSG %s :%s %s %s %s\r\nNOTICE %s :%s", channel, kind, nick1, nick2, nick3, nick1,
                  text);
}
}
