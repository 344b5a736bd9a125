// What a file's blocks really hold on the file systems that share or
// compress them: btrfs (reflinks, snapshots, compression, files kept inline
// in its metadata) and XFS (reflinks). There st_blocks counts every shared
// block again in every file that refers to it, and a compressed block as
// long as it was before compression. FS_IOC_FIEMAP, which any user may ask
// of a file they can open, tells each extent apart: shared (some other
// reference exists, never how many), encoded (compressed; its length is the
// uncompressed one), inline, or not yet written out. On every other file
// system nothing here runs: a walk decides once, from its root.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace velmora::platform {

enum class Compression { unknown, zlib, lzo, zstd };

// How the files of one file system are measured, decided once from one of
// its folders.
struct BlockSharing {
    bool readsExtents = false;  // btrfs, XFS: extents are read per file
    bool compresses = false;    // btrfs: extents may be encoded
    bool btrfs = false;
    // The file system, the same number for all its subvolumes (whose files
    // each have an st_dev of their own): where a physical address means one place.
    std::uint64_t volume = 0;
    // What the mount compresses new data with (compress= or compress-force=).
    Compression compression = Compression::unknown;
    int level = 0;
};

// Nothing to read (readsExtents false) on a file system that neither
// shares nor compresses blocks, or where it cannot be told.
BlockSharing blockSharingOf(int fd);

// The compression named by a btrfs mount's options ("compress=zstd:1",
// "compress-force=lzo"), with its level (the file system's default where
// none is given); unknown where the options name none.
std::pair<Compression, int> mountCompression(std::string_view superOptions);

// One extent of a file that other files may share, or that is stored compressed.
struct FileExtent {
    std::uint64_t physical = 0;
    std::uint64_t length = 0;  // as the file holds it: before compression
    // What a compressed extent is thought to take on disk, before it is
    // held against where the next extent starts; -1 where no estimate
    // could be made. For any other extent, its length.
    std::int64_t estimate = 0;
    bool shared = false;
    bool encoded = false;
};

// What one file's blocks hold.
struct FileBlocks {
    // What it takes besides `extents`: the blocks it alone holds, as
    // st_blocks counts them (inline data, which gives no space back, left out).
    std::int64_t bytes = 0;
    std::vector<FileExtent> extents;    // shared or compressed ones, in file order
    std::vector<std::uint64_t> starts;  // where its other extents start on the disk
};

// Reads the extents of the open regular file `fd` (status `st`) into `out`
// (cleared first). False where the file system would not say: the file
// then counts its st_blocks, as everywhere else.
bool readFileBlocks(int fd, const struct stat& st, const BlockSharing& sharing, FileBlocks& out);

// What `data` takes on a btrfs disk compressed as it compresses it (whole
// 4 KiB blocks); nothing where this program cannot compress that way.
std::optional<std::int64_t> compressedSize(Compression compression, int level, std::span<const char> data);

// What an encoded extent at `physical` surely takes no more than: the space
// to the next extent start among `sortedStarts` (an extent's bytes lie from
// its start on), and never more than its length rounded to whole blocks.
std::int64_t roomBeforeNext(std::uint64_t physical, std::uint64_t length, std::span<const std::uint64_t> sortedStarts);

// What an encoded extent is counted as: its estimate held against the room
// before the next extent; its length where no estimate could be made.
inline std::int64_t storedBytes(const FileExtent& extent, std::int64_t room) {
    if (!extent.encoded) return static_cast<std::int64_t>(extent.length);
    if (extent.estimate < 0) return static_cast<std::int64_t>(extent.length);
    return std::min(extent.estimate, room);
}

// What unlinking a file frees by the same rule, read just before: the
// blocks it alone holds, its compressed extents as stored; a shared extent
// frees nothing while another reference to it remains. Nothing where the
// file system would not say.
struct Unlinking {
    std::int64_t freed = 0;
    std::vector<std::uint64_t> shared;  // where its shared extents start
};
std::optional<Unlinking> freedByUnlinking(int dirFd, const char* name, const struct stat& st,
                                          const BlockSharing& sharing);

// XFS lets go of a deleted file's blocks a moment later, in the background:
// until then other files still show them shared and the space is not free.
// This asks it to hurry (statfs does) and gives it a moment. Nothing to do
// elsewhere.
void finishDeferredFrees(int fd, const BlockSharing& sharing);

// On btrfs, the free room in the space it keeps for information about files
// (metadata and system block groups, on the disk, less its global reserve,
// which statfs already counts as used): part of what statfs tells apart as
// f_bfree − f_bavail. Nothing elsewhere, or where btrfs would not say.
std::optional<std::int64_t> btrfsMetadataRoom(int fd);

}  // namespace velmora::platform
