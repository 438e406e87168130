// The Linux release package: the program's executable compressed with gzip (RFC 1952, as
// `gzip -9` writes it), unpacked with zlib.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace tessaray::platform::updater {

// Larger than any executable of ours; an unpacked package beyond it is refused.
inline constexpr std::uint64_t max_unpacked_bytes = 1ull << 30;

// Unpacks `package` into the open file `out_fd`; answers the unpacked size. The cause is
// "not a gzip file", "the package is damaged: ..." or the system's message.
std::expected<std::uint64_t, std::string> unpack_package(const std::filesystem::path& package, int out_fd);

}  // namespace tessaray::platform::updater
