#pragma once
// Debian's uchardet as the detector we measure ours against, its charset names mapped to code pages.
#include <string_view>

struct uchardet;

namespace ombrel::bench {

class TUchardet {
public:
    TUchardet();
    ~TUchardet();
    TUchardet(const TUchardet&) = delete;
    TUchardet& operator=(const TUchardet&) = delete;

    // The code page uchardet names for the bytes; 1252 when it names none, -1 for one we do not map.
    int Detect(std::string_view bytes);
    // uchardet's charset name from the last Detect.
    const char* LastName() const;

private:
    uchardet* FDetector;
};

} // namespace ombrel::bench
