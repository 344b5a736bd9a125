// count_extents DIR: the regular files below DIR and the extents FIEMAP
// reports for them, as the scan reads them on btrfs and XFS; a link is never
// followed, and nothing is read on another mount.
#include <fcntl.h>
#include <ftw.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>

namespace {

unsigned long long files = 0, extents = 0, shared = 0, encoded = 0, inlined = 0;

int visit(const char* path, const struct stat* st, int type, struct FTW*) {
    if (type != FTW_F || !S_ISREG(st->st_mode)) return 0;
    ++files;
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    std::array<char, sizeof(fiemap) + 64 * sizeof(fiemap_extent)> buffer{};
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    unsigned long long from = 0;
    for (bool last = false; !last;) {
        std::memset(map, 0, sizeof(fiemap));
        map->fm_start = from;
        map->fm_length = FIEMAP_MAX_OFFSET - from;
        map->fm_extent_count = 64;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0) break;
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& e = map->fm_extents[i];
            ++extents;
            shared += (e.fe_flags & FIEMAP_EXTENT_SHARED) != 0;
            encoded += (e.fe_flags & FIEMAP_EXTENT_ENCODED) != 0;
            inlined += (e.fe_flags & FIEMAP_EXTENT_DATA_INLINE) != 0;
            last = last || (e.fe_flags & FIEMAP_EXTENT_LAST);
            from = e.fe_logical + e.fe_length;
        }
    }
    ::close(fd);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: count_extents DIR\n");
        return 2;
    }
    if (::nftw(argv[1], visit, 64, FTW_PHYS | FTW_MOUNT) != 0) return 1;
    std::printf("%llu files %llu extents %llu shared %llu encoded %llu inline\n", files, extents, shared, encoded, inlined);
    return 0;
}
