/*
 * Measures what a file's blocks take on btrfs and XFS, where st_blocks alone misleads.
 * blockSharingOf builds a BlockSharing from statfs and the mount table, and the per-file calls
 * take it from there. readFileBlocks walks a file's extents, sets the shared and compressed ones
 * apart, and compresses one sample to estimate the others. freedByUnlinking turns that result into
 * bytes and has to run while the name still exists. Work space for compressing and reading is
 * thread_local, so threads can measure different files at once without locking.
 */
#include "platform/extents.h"

#include <fcntl.h>
#include <linux/btrfs.h>
#include <linux/btrfs_tree.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <lzo/lzo1x.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/lines.h"

namespace velmora::platform {

namespace {

// Compared with f_type from statfs. A file system with neither number leaves readsExtents false,
// and no extent of its files is read.
constexpr long kBtrfsMagic = 0x9123683E;
constexpr long kXfsMagic = 0x58465342;
// btrfs compresses data in pieces of at most this much, each an extent of its own.
constexpr std::size_t kCompressedPiece = 128 * 1024;
constexpr std::int64_t kBlock = 4096;
// A file with more extents than this takes several ioctl calls, each starting where the one before
// ended.
constexpr unsigned kExtentsPerCall = 64;

// For sizes of zero or more: 0 stays 0, 1 becomes 4096, 4096 stays, 4097 becomes 8192.
std::int64_t roundedUp(std::int64_t bytes) { return (bytes + kBlock - 1) / kBlock * kBlock; }

// Field `index` of a mountinfo line, and the fields after its " - ".
std::string_view field(std::string_view text, std::size_t index) {
    // Counts single spaces, so two in a row enclose an empty field. In "36 25 0:44", index 2 gives
    // "0:44" and index 3 gives an empty view, the same answer as an empty field.
    for (std::size_t n = 0, start = 0;; ++n) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        if (n == index) return text.substr(start, end - start);
        if (end == text.size()) return {};
        start = end + 1;
    }
}

// The mount's device ("0:44") and its file system's own options.
struct MountLine {
    // Both are views into the mountinfo text, which has to outlive them; blockSharingOf keeps its
    // table in scope for that reason.
    std::string_view device;
    std::string_view superOptions;
};
std::optional<MountLine> mountLine(std::string_view mountinfo, std::uint64_t mountId) {
    for (std::string_view line : Lines(mountinfo)) {
        const std::string_view idText = field(line, 0);
        std::uint64_t id = 0;
        const auto [end, error] = std::from_chars(idText.data(), idText.data() + idText.size(), id);
        // The whole first field has to be the number: looking for mount 36, neither "361" nor
        // "36x" will do.
        if (error != std::errc() || end != idText.data() + idText.size() || id != mountId) continue;
        MountLine out;
        out.device = field(line, 2);
        // The number of optional fields before " - " varies from line to line, so the later ones
        // are counted from the dash: in "btrfs /dev/sda2 rw,compress=zstd:1" index 2 holds the
        // options.
        const std::size_t dash = line.find(" - ");
        if (dash != std::string_view::npos) out.superOptions = field(line.substr(dash + 3), 2);
        return out;
    }
    return std::nullopt;
}

// Gives the number in the form st_dev has, so that it can stand in for it: "0:44" becomes
// makedev(0, 44).
std::optional<std::uint64_t> parseDevice(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    unsigned major = 0, minor = 0;
    const auto a = std::from_chars(text.data(), text.data() + colon, major);
    const auto b = std::from_chars(text.data() + colon + 1, text.data() + text.size(), minor);
    if (a.ec != std::errc() || b.ec != std::errc()) return std::nullopt;
    return static_cast<std::uint64_t>(makedev(major, minor));
}

std::pair<Compression, int> compressionNamed(std::string_view text) {
    std::string_view name = text;
    int level = 0;
    if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        name = text.substr(0, colon);
        const std::string_view digits = text.substr(colon + 1);
        std::from_chars(digits.data(), digits.data() + digits.size(), level);
    }
    // Level 0 stands for none given, since from_chars leaves it alone when there are no digits:
    // "zstd" gives 3, "zstd:1" gives 1. Negative levels are kept for zstd, but zlib turns them
    // into 3.
    if (name == "zstd") return {Compression::zstd, level == 0 ? 3 : level};
    if (name == "zlib") return {Compression::zlib, level <= 0 ? 3 : level};
    if (name == "lzo") return {Compression::lzo, 0};
    return {Compression::unknown, 0};
}

// The compression a file's own property asks for ("btrfs property set ...
// compression zstd"), which new data of it is written with.
std::pair<Compression, int> propertyCompression(int fd) {
    // The value comes without a terminating NUL, so its length n bounds the view. A missing
    // property, or one longer than the buffer, gives unknown.
    std::array<char, 32> value{};
    const ssize_t n = ::fgetxattr(fd, "btrfs.compression", value.data(), value.size() - 1);
    if (n <= 0) return {Compression::unknown, 0};
    return compressionNamed(std::string_view(value.data(), static_cast<std::size_t>(n)));
}

struct ZstdContext {
    // Creation can fail and leave this null; compressedSize checks before using it, and
    // ZSTD_freeCCtx accepts null.
    ZSTD_CCtx* ctx = ZSTD_createCCtx();
    ~ZstdContext() { ZSTD_freeCCtx(ctx); }
};

// btrfs's lzo: the total length, then each 4 KiB page compressed on its own
// behind a length of four bytes that never straddles a block.
std::int64_t lzoSize(std::span<const char> data) {
    thread_local std::unique_ptr<unsigned char[]> work(new unsigned char[LZO1X_1_MEM_COMPRESS]);
    // Room for the worst case: lzo may make a page that does not compress longer by a sixteenth
    // plus 67 bytes, and it does not check the output size itself.
    thread_local std::vector<unsigned char> out(kBlock + kBlock / 16 + 64 + 3);
    static const bool ready = lzo_init() == LZO_E_OK;
    if (!ready) return -1;
    // The four bytes of the total length come first. A single page that compresses to 1000 bytes
    // thus makes 4 + 4 + 1000 = 1008.
    std::int64_t total = 4;
    for (std::size_t at = 0; at < data.size(); at += kBlock) {
        const std::size_t n = std::min<std::size_t>(kBlock, data.size() - at);
        lzo_uint written = 0;
        if (lzo1x_1_compress(reinterpret_cast<const unsigned char*>(data.data() + at), n, out.data(), &written,
                             work.get()) != LZO_E_OK)
            return -1;
        // At a total of 4093 only 3 bytes are left in the block, so the next length starts at
        // 4096. At 4092 exactly 4 are left and it fits; on a block boundary left is 4096 and
        // nothing is skipped.
        const std::int64_t left = kBlock - total % kBlock;
        if (left < 4) total += left;
        total += 4 + static_cast<std::int64_t>(written);
    }
    return total;
}

}  // namespace

std::pair<Compression, int> mountCompression(std::string_view superOptions) {
    // A later option replaces an earlier one, even with unknown: "compress=zstd:1,compress=no"
    // ends as unknown.
    std::pair<Compression, int> found{Compression::unknown, 0};
    std::size_t start = 0;
    while (start <= superOptions.size()) {
        const std::size_t end = std::min(superOptions.find(',', start), superOptions.size());
        const std::string_view option = superOptions.substr(start, end - start);
        for (std::string_view key : {"compress=", "compress-force="})
            if (option.starts_with(key)) found = compressionNamed(option.substr(key.size()));
        start = end + 1;
    }
    return found;
}

BlockSharing blockSharingOf(int fd) {
    BlockSharing sharing;
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0) return sharing;
    const long type = static_cast<long>(fs.f_type);
    if (type != kBtrfsMagic && type != kXfsMagic) return sharing;
    sharing.readsExtents = true;
    sharing.btrfs = sharing.compresses = type == kBtrfsMagic;
    struct stat st;
    // The fallback for when the mount table cannot be read or lacks this mount.
    if (::fstat(fd, &st) == 0) sharing.volume = static_cast<std::uint64_t>(st.st_dev);
    const auto id = mountIdOf(fd);
    const auto table = id ? mountTable() : std::nullopt;
    if (const auto line = table ? mountLine(*table, *id) : std::nullopt) {
        // With st_dev, two subvolumes of one btrfs would look like two disks, and an extent shared
        // between them like two different places.
        if (const auto device = parseDevice(line->device)) sharing.volume = *device;
        if (sharing.btrfs) std::tie(sharing.compression, sharing.level) = mountCompression(line->superOptions);
    }
    return sharing;
}

std::optional<std::int64_t> compressedSize(Compression compression, int level, std::span<const char> data) {
    if (data.empty()) return 0;
    std::int64_t size = -1;
    switch (compression) {
        case Compression::zstd: {
            thread_local ZstdContext zstd;
            thread_local std::vector<char> out;
            // At this size zstd cannot run out of output room, whatever the data. The buffer stays
            // with the thread for the next call.
            out.resize(ZSTD_compressBound(data.size()));
            if (!zstd.ctx) return std::nullopt;
            const std::size_t n = ZSTD_compressCCtx(zstd.ctx, out.data(), out.size(), data.data(), data.size(), level);
            if (ZSTD_isError(n)) return std::nullopt;
            size = static_cast<std::int64_t>(n);
            break;
        }
        case Compression::zlib: {
            thread_local std::vector<unsigned char> out;
            uLongf n = compressBound(static_cast<uLong>(data.size()));
            out.resize(n);
            // compress2 reads n as the room available and overwrites it with the length written.
            // Levels outside 1 to 9 are brought into range instead of failing.
            if (compress2(out.data(), &n, reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                          std::clamp(level, 1, 9)) != Z_OK)
                return std::nullopt;
            size = static_cast<std::int64_t>(n);
            break;
        }
        case Compression::lzo: size = lzoSize(data); break;
        case Compression::unknown: return std::nullopt;
    }
    if (size < 0) return std::nullopt;
    // Data that does not shrink counts its plain length. 131072 bytes compressed to 50000 take 13
    // blocks, 53248 bytes.
    return std::min(roundedUp(size), roundedUp(static_cast<std::int64_t>(data.size())));
}

std::int64_t roomBeforeNext(std::uint64_t physical, std::uint64_t length, std::span<const std::uint64_t> sortedStarts) {
    const std::int64_t whole = roundedUp(static_cast<std::int64_t>(length));
    // upper_bound skips the extent's own start and any duplicates of it; the list must be sorted.
    // For an extent at 8192 of length 131072 and starts {8192, 20480}, the room is 12288.
    const auto next = std::upper_bound(sortedStarts.begin(), sortedStarts.end(), physical);
    if (next == sortedStarts.end()) return whole;
    return std::min<std::int64_t>(whole, static_cast<std::int64_t>(*next - physical));
}

bool readFileBlocks(int fd, const struct stat& st, const BlockSharing& sharing, FileBlocks& out) {
    out.bytes = 0;
    out.extents.clear();
    out.starts.clear();
    // One fiemap header with its extent array directly behind it, as the ioctl expects, aligned
    // for the struct it is read as.
    alignas(struct fiemap) std::array<char, sizeof(struct fiemap) + kExtentsPerCall * sizeof(struct fiemap_extent)>
        buffer;
    auto* map = reinterpret_cast<struct fiemap*>(buffer.data());
    std::int64_t apart = 0;  // what st_blocks counts that `bytes` leaves out
    std::uint64_t from = 0;
    // The first compressed extent, read to learn how well the file compresses.
    std::optional<std::size_t> sample;
    bool last = false;
    while (!last) {
        // Only the header needs clearing, as the kernel fills in the extents. Flags of zero also
        // mean no sync is asked for, so data not yet written out can still turn up below.
        std::fill(buffer.begin(), buffer.begin() + sizeof(struct fiemap), 0);
        map->fm_start = from;
        map->fm_length = FIEMAP_MAX_OFFSET - from;
        map->fm_extent_count = kExtentsPerCall;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0) return false;
        // An empty file, or one with only a hole left after `from`, ends here without any extent
        // marked as last.
        if (map->fm_mapped_extents == 0) break;
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const struct fiemap_extent& e = map->fm_extents[i];
            last = last || (e.fe_flags & FIEMAP_EXTENT_LAST);
            from = e.fe_logical + e.fe_length;
            if (e.fe_flags & FIEMAP_EXTENT_DATA_INLINE) {
                // Kept in the metadata: deleting it gives back nothing files can use.
                apart += static_cast<std::int64_t>(e.fe_length);
                continue;
            }
            // Data not written out yet has no place on the disk: it counts its length.
            if (e.fe_flags & (FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC)) continue;
            // Recorded before the shared and encoded tests, because any extent that follows a
            // compressed one limits its room. XFS skips this, having no compressed extents to
            // limit.
            if (sharing.compresses && e.fe_physical != 0) out.starts.push_back(e.fe_physical);
            const bool shared = e.fe_flags & FIEMAP_EXTENT_SHARED;
            const bool encoded = sharing.compresses && (e.fe_flags & FIEMAP_EXTENT_ENCODED);
            // A plain extent stays in `bytes` through st_blocks and needs no record of its own.
            if (!shared && !encoded) continue;
            FileExtent extent;
            extent.physical = e.fe_physical;
            extent.length = e.fe_length;
            extent.estimate = static_cast<std::int64_t>(e.fe_length);
            extent.shared = shared;
            extent.encoded = encoded;
            if (encoded && !sample) {
                // An index and not a pointer, since later push_backs may move the extents.
                sample = out.extents.size();
                extent.estimate = -1;
                // Read now, while the position is at hand.
                thread_local std::vector<char> data;
                data.resize(std::min<std::size_t>(e.fe_length, kCompressedPiece));
                ssize_t n;
                do {
                    // pread gives the data uncompressed and leaves the descriptor's offset alone.
                    // If it fails or reads nothing, the estimate stays -1 and the extent later
                    // counts its full length.
                    n = ::pread(fd, data.data(), data.size(), static_cast<off_t>(e.fe_logical));
                } while (n < 0 && errno == EINTR);
                auto [compression, level] = std::pair{sharing.compression, sharing.level};
                if (compression == Compression::unknown) std::tie(compression, level) = propertyCompression(fd);
                if (n > 0) {
                    if (const auto size = compressedSize(compression, level,
                                                         std::span<const char>(data.data(), static_cast<std::size_t>(n))))
                        extent.estimate = *size;
                }
            }
            apart += static_cast<std::int64_t>(e.fe_length);
            out.extents.push_back(extent);
        }
    }
    // Here st_blocks counts a compressed extent at its uncompressed length, so that length is what
    // comes off. Changes between the status and the walk could push the result below zero, hence
    // the floor.
    out.bytes = std::max<std::int64_t>(0, allocatedBytes(st) - apart);
    if (!sample) return true;
    // The file's other compressed extents compress as its first one did.
    const FileExtent& sampled = out.extents[*sample];
    // The sample covered at most kCompressedPiece bytes, so a longer extent is not divided by its
    // whole length. A sample of 131072 stored in 32768 gives 0.25, and another extent of 65536 is
    // then put at 16384.
    const double ratio = sampled.estimate < 0 ? -1.0
                                              : static_cast<double>(sampled.estimate) /
                                                    static_cast<double>(std::min<std::uint64_t>(sampled.length, kCompressedPiece));
    for (std::size_t i = 0; i < out.extents.size(); ++i) {
        FileExtent& extent = out.extents[i];
        if (!extent.encoded || i == *sample) continue;
        extent.estimate =
            ratio < 0 ? -1
                      : std::min(roundedUp(static_cast<std::int64_t>(ratio * static_cast<double>(extent.length) + 0.5)),
                                 roundedUp(static_cast<std::int64_t>(extent.length)));
    }
    return true;
}

std::optional<std::int64_t> btrfsMetadataRoom(int fd) {
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0 || static_cast<long>(fs.f_type) != kBtrfsMagic) return std::nullopt;
    constexpr std::size_t kSlots = 32;
    alignas(btrfs_ioctl_space_args) std::array<char, sizeof(btrfs_ioctl_space_args) + kSlots * sizeof(btrfs_ioctl_space_info)>
        buffer{};
    auto* args = reinterpret_cast<btrfs_ioctl_space_args*>(buffer.data());
    args->space_slots = kSlots;
    if (::ioctl(fd, BTRFS_IOC_SPACE_INFO, args) != 0) return std::nullopt;
    std::int64_t room = 0;
    // Bounded by the slots in the buffer, so a larger count from the kernel cannot lead past its
    // end.
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(args->total_spaces, kSlots); ++i) {
        const btrfs_ioctl_space_info& space = args->spaces[i];
        if (space.flags & BTRFS_SPACE_INFO_GLOBAL_RSV) {
            room -= static_cast<std::int64_t>(space.total_bytes);
            continue;
        }
        // A file system that mixes data and metadata keeps nothing apart.
        if ((space.flags & BTRFS_BLOCK_GROUP_DATA) ||
            !(space.flags & (BTRFS_BLOCK_GROUP_METADATA | BTRFS_BLOCK_GROUP_SYSTEM)))
            continue;
        // Sizes come before replication, while the result is meant as room on the disk. A DUP
        // group of 1024 MiB with 600 used adds 424 * 2 = 848 MiB.
        std::int64_t copies = 1;
        if (space.flags & (BTRFS_BLOCK_GROUP_DUP | BTRFS_BLOCK_GROUP_RAID1 | BTRFS_BLOCK_GROUP_RAID10)) copies = 2;
        if (space.flags & BTRFS_BLOCK_GROUP_RAID1C3) copies = 3;
        if (space.flags & BTRFS_BLOCK_GROUP_RAID1C4) copies = 4;
        // The inner min keeps the unsigned subtraction from wrapping should used exceed total.
        room += static_cast<std::int64_t>(space.total_bytes - std::min(space.used_bytes, space.total_bytes)) * copies;
    }
    return std::max<std::int64_t>(0, room);
}

std::optional<Unlinking> freedByUnlinking(int dirFd, const char* name, const struct stat& st,
                                          const BlockSharing& sharing) {
    if (!sharing.readsExtents || !S_ISREG(st.st_mode)) return std::nullopt;
    // O_NONBLOCK and O_NOFOLLOW matter if the name has been replaced since `st` was taken: a FIFO
    // must not block the open, nor a link lead to another file.
    const Fd fd(openatNoAtime(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    struct stat now;
    // The descriptor must be the very file the caller looked at, or the bytes of a different one
    // would be reported. The fresh status is used from here on, so st_blocks fits the extents
    // read.
    if (::fstat(fd.get(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) return std::nullopt;
    thread_local FileBlocks blocks;
    if (!readFileBlocks(fd.get(), now, sharing, blocks)) return std::nullopt;
    // readFileBlocks leaves the starts in file order, and roomBeforeNext searches by disk address.
    std::sort(blocks.starts.begin(), blocks.starts.end());
    Unlinking out;
    out.freed = blocks.bytes;
    for (const FileExtent& extent : blocks.extents) {
        if (extent.shared) {
            out.shared.push_back(extent.physical);  // another reference keeps it
            continue;
        }
        // An estimate of 16384 with the next extent 12288 bytes further on counts 12288.
        out.freed += storedBytes(extent, roomBeforeNext(extent.physical, extent.length, blocks.starts));
    }
    return out;
}

void finishDeferredFrees(int fd, const BlockSharing& sharing) {
    // Only XFS gets past this line, and its caller's thread then sleeps for 10 ms.
    if (!sharing.readsExtents || sharing.btrfs) return;
    // The ioctl that waits for it is root's; statfs only hurries it on.
    struct statfs fs;
    ::fstatfs(fd, &fs);
    ::usleep(10'000);
}

}  // namespace velmora::platform
