#pragma once
// Settings files that could not be read are never overwritten silently: before anything writes such a
// file again it is copied to "<name>.broken-<yyyymmdd-hhmmss>", and the user is told once, after the
// main window first shows, what happened and where the copy is. The start notices are main-thread only.
#include "text/Strings.h"

#include <ctime>
#include <string>
#include <vector>

namespace ombrel {

// The copy's path, or empty when no copy could be made.
std::string KeepBrokenCopy(const std::string& fileName, std::time_t now = std::time(nullptr));
// Keeps the copy and adds the start notice that tells the user about it.
void ReportBrokenFile(const std::string& fileName);

// What the main window shows once after its first show.
void AddStartNotice(const WideString& text);
std::vector<WideString> TakeStartNotices();

} // namespace ombrel
