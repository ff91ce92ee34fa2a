/*
 * Gives bounds-checked reads over one blob, either borrowed in place or owned after a file load.
 * Both ways of loading end in take(), which sets the fields and rewinds; a failed load returns
 * before it and leaves the previous blob readable. The reads share readPos, which they keep at or
 * below dataSize.
 */
#include "engine/ByteReader.h"

#include <cstring>
#include <fstream>
#include <limits>

#include "platform/Resources.h"
#include "platform/Services.h"

namespace zavelle::engine {

void ByteReader::take(const std::uint8_t* bytes, std::uint32_t size, bool isBorrowed,
                      std::unique_ptr<std::uint8_t[]> owned) {
    // Frees any file buffer held before, so data dangles until the next line replaces it.
    owned_ = std::move(owned);
    data = bytes;
    dataSize = size;
    borrowed = isBorrowed;
    rewind();
}

bool ByteReader::borrow(const std::uint8_t* bytes, std::size_t size) {
    if (size > std::numeric_limits<std::uint32_t>::max() || (bytes == nullptr && size != 0))
        return false;
    take(bytes, static_cast<std::uint32_t>(size), true, nullptr);
    return true;
}

bool ByteReader::load(int resourceId) {
    platform::Resources* resources = platform::services().resources;
    platform::ResourceBlob blob;
    if (resources && resources->find(platform::ResourceType::RCDATA, resourceId, blob))
        return borrow(blob.data, blob.size);
    return load(std::to_string(resourceId));
}

bool ByteReader::load(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size <= 0 ||
        static_cast<unsigned long long>(size) > std::numeric_limits<std::uint32_t>::max())
        return false;
    // Uninitialised storage, as make_unique_for_overwrite gives (not in every libc++ yet).
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[static_cast<std::size_t>(size)]);
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(buffer.get()), size)) return false;
    // Fetched first because buffer is empty once moved from, and the order in which arguments are
    // initialised is not fixed.
    const std::uint8_t* bytes = buffer.get();
    take(bytes, static_cast<std::uint32_t>(size), false, std::move(buffer));
    return true;
}

void ByteReader::rewind() {
    readPos = 0;
    atEnd = dataSize == 0;
}

std::uint8_t ByteReader::readU8() {
    if (readPos >= dataSize) {
        atEnd = true;
        return 0;
    }
    // Taking the last byte leaves atEnd false; a further read raises it.
    return data[readPos++];
}

std::uint16_t ByteReader::readU16BE() {
    // A lone last byte is dropped: with dataSize 5 and readPos 4, the result is 0 and readPos
    // becomes 5.
    if (dataSize - readPos < 2) {
        readPos = dataSize;
        atEnd = true;
        return 0;
    }
    const std::uint16_t value =
        static_cast<std::uint16_t>((data[readPos] << 8) | data[readPos + 1]);
    readPos += 2;
    return value;
}

void ByteReader::skip(std::uint32_t n) {
    // Landing exactly on the end already sets atEnd, unlike a read: at 4 of 10, skip(6) does.
    if (n >= dataSize - readPos) {
        readPos = dataSize;
        atEnd = true;
        return;
    }
    readPos += n;
}

bool ByteReader::matchString(const char* text) {
    const std::size_t length = std::strlen(text) + 1;  // with its terminator
    if (data == nullptr || length > remaining()) return false;
    // A mismatch leaves readPos alone, so another text can be tried at the same place.
    if (std::memcmp(data + readPos, text, length) != 0) return false;
    readPos += static_cast<std::uint32_t>(length);
    return true;
}

const std::uint8_t* ByteReader::here() const { return data ? data + readPos : nullptr; }

}  // namespace zavelle::engine
