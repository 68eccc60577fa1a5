/*
 * Writes a whole file through a temporary one that is renamed over the target. WriteFileAtomically
 * runs the steps in a fixed order: create, copy the permissions, write, sync, close, rename, sync
 * the folder. The first failing step fills the error text, and the temporary file is then removed.
 */
#include "settings/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrel {
namespace {

// The slash is kept, so "/a.ini" gives "/" and not an empty name; a bare file name gives ".".
std::string FolderOf(const std::string& fileName)
{
    const auto slash = fileName.rfind('/');
    return slash == std::string::npos ? std::string(".") : fileName.substr(0, slash + 1);
}

// Reads errno, so it has to be called before another system call can change it.
std::string Describe(const std::string& what, const std::string& fileName)
{
    return what + " " + fileName + ": " + std::strerror(errno);
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take only part of the bytes; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Makes the rename itself durable; a folder that cannot be synced is no reason to report failure.
void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool WriteFileAtomically(const std::string& fileName, std::string_view bytes, std::string& error)
{
    // The temporary name extends the target's own path, because rename cannot cross file systems.
    std::string temp = fileName + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = Describe("cannot create a temporary file for", fileName);
        return false;
    }
    struct stat old {};
    if (::stat(fileName.c_str(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    if (!ok)
        error = Describe("cannot write", temp);
    // The descriptor is closed in every case, but a close error is reported only when no earlier
    // one is.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = Describe("cannot close", temp);
    }
    if (ok && ::rename(temp.c_str(), fileName.c_str()) != 0) {
        ok = false;
        error = Describe("cannot replace", fileName);
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolder(FolderOf(fileName));
    return true;
}

} // namespace ombrel
