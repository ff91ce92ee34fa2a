/*
 * Decodes containers, a big-endian 16-bit frame count followed by run-length records, and stores
 * finished files. A single reader runs through the records: a frame begins where decoding the one
 * before left readPos, and the last must end exactly at the end of the data. readContainerFile
 * joins the file read and the decoding and puts the path in front of the decoder's message.
 * writeFileAtomically works on its own and goes through a temporary file.
 */
#include "ContainerFile.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/ByteReader.h"

namespace assets {

bool readFileBytes(const std::string& path, std::vector<std::uint8_t>& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

bool decodeContainerBytes(const std::vector<std::uint8_t>& bytes, DecodedContainer& out,
                          std::string& error) {
    // Drops earlier contents first. After a failure `out` still holds the size and the frames
    // decoded before the fault.
    out = DecodedContainer{};
    out.size = bytes.size();
    if (bytes.size() < 2) {
        error =
            "truncated header: " + std::to_string(bytes.size()) + " bytes, the frame count needs 2";
        return false;
    }
    zavelle::engine::ByteReader reader;
    if (!reader.borrow(bytes.data(), bytes.size())) {
        error = "file too large";
        return false;
    }
    // A count of 0 is accepted if nothing follows it.
    const std::uint32_t count = reader.readU16BE();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = reader.readPos;
        const std::string where = "frame " + std::to_string(i) + " at byte " + std::to_string(at);
        // Has to come before the checks below, which read at `at` and subtract it from the size.
        if (at >= bytes.size()) {
            error = where + ": missing (the header announces " + std::to_string(count) +
                    " frames, the file ends after " + std::to_string(i) + ")";
            return false;
        }
        // The eighth byte compared is the literal's own terminating zero.
        if (bytes.size() - at < 8 || std::memcmp(bytes.data() + at, "hgf/rle", 8) != 0) {
            error = where + ": bad magic (expected \"hgf/rle\" and a zero byte)";
            return false;
        }
        // The header has 13 bytes: 8 of magic, 2 each for width and height, and the escape byte at
        // offset 12. The fields are only peeked at here; the reader still stands at the record's
        // start when decodeFrame gets it.
        if (bytes.size() - at < 13) {
            error = where + ": truncated record header";
            return false;
        }
        DecodedFrame frame;
        frame.offset = at;
        frame.escape = bytes[at + 12];
        frame.image = std::make_unique<zavelle::engine::Image>();
        if (!frame.image->decodeFrame(reader)) {
            const unsigned w = bytes[at + 8] << 8 | bytes[at + 9];
            const unsigned h = bytes[at + 10] << 8 | bytes[at + 11];
            error = where + ": run-length data ends before its " + std::to_string(w) + " x " +
                    std::to_string(h) + " pixels";
            return false;
        }
        frame.image->buildMasks();
        frame.image->buildSpans();
        out.frames.push_back(std::move(frame));
    }
    if (reader.readPos != bytes.size()) {
        error = std::to_string(bytes.size() - reader.readPos) +
                " trailing bytes after the last frame at byte " + std::to_string(reader.readPos);
        return false;
    }
    return true;
}

bool readContainerFile(const std::string& path, DecodedContainer& out, std::string& error) {
    std::vector<std::uint8_t> bytes;
    if (!readFileBytes(path, bytes, error)) return false;
    if (!decodeContainerBytes(bytes, out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         std::string& error) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream outFile(temporary, std::ios::binary | std::ios::trunc);
        if (!outFile) {
            error = "cannot create " + temporary;
            return false;
        }
        outFile.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        // Closed explicitly so that errors from the last flush are seen before the rename, and
        // because Windows does not rename a file that is still open this way.
        outFile.close();
        if (!outFile) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            error = "cannot write " + temporary;
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        // Reusing `ec` is harmless, as the message does not depend on it, and this overload of
        // remove reports a failure without throwing.
        std::filesystem::remove(temporary, ec);
        error = "cannot replace " + path;
        return false;
    }
    return true;
}

}  // namespace assets
