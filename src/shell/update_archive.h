#pragma once

#include <QString>

#include <stdexcept>

// An update archive that cannot be unpacked safely.
class UpdateArchiveError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Unpacking of the self-update zip archive into a folder. The archive is
// checked whole before anything is written: an entry with an absolute path
// ("/x", "\\x", "C:x"), a ".." step, a symbolic link, or more than
// `maxTotalBytes` unpacked in all refuses the whole archive.
namespace UpdateArchive {

inline constexpr qint64 defaultMaxTotalBytes = 1024LL * 1024 * 1024;

// Throws UpdateArchiveError (with a Spanish text) on a refused or unreadable
// archive. `targetDir` must exist.
void unpack(const QString &zipPath, const QString &targetDir, qint64 maxTotalBytes = defaultMaxTotalBytes);

// Whether an entry name stays inside the folder it is unpacked into.
bool isSafeEntryName(const QString &name);

} // namespace UpdateArchive
