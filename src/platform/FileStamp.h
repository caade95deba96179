#pragma once
// A file as the file system stamps it: which file it is, its size and its
// times. The same stamp taken twice means nobody wrote the file in between,
// provided the first was taken once the file's times had settled.
#include <algorithm>
#include <cstdint>
#include <sys/stat.h>
#include <time.h>

namespace venalto {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

inline std::int64_t nanos(const struct timespec &t)
{
    return std::int64_t(t.tv_sec) * kNanosPerSecond + t.tv_nsec;
}

struct FileStamp {
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = -1;
    std::int64_t modifiedNs = 0, changedNs = 0;

    static FileStamp of(const struct stat &st)
    {
        return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::int64_t(st.st_size), nanos(st.st_mtim),
                nanos(st.st_ctim)};
    }
    std::int64_t lastChangeNs() const { return std::max(modifiedNs, changedNs); }
    bool operator==(const FileStamp &) const = default;
};

} // namespace venalto
