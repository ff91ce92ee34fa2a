#pragma once
// Reads a container file strictly: every fault (truncation, bad magic, trailing bytes) is
// reported with the frame and byte offset where it was found.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Image.h"

namespace assets {

struct DecodedFrame {
    std::size_t offset = 0;  // of the record in the file
    std::uint8_t escape = 0;
    std::unique_ptr<zavelle::engine::Image> image;  // with coverage masks and run table built
};

struct DecodedContainer {
    std::vector<DecodedFrame> frames;
    std::size_t size = 0;
};

// False with a one-line `error` naming the fault.
bool decodeContainerBytes(const std::vector<std::uint8_t>& bytes, DecodedContainer& out,
                          std::string& error);
bool readFileBytes(const std::string& path, std::vector<std::uint8_t>& out, std::string& error);
bool readContainerFile(const std::string& path, DecodedContainer& out, std::string& error);
// Atomically replaces `path` (a temporary file beside it, then a rename).
bool writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         std::string& error);

}  // namespace assets
