#pragma once
// One blob of bytes (a resource used in place, or a file read into memory) and the
// bounded reads the container decoder makes over it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zavelle::engine {

class ByteReader {
  public:
    ByteReader() = default;
    ~ByteReader() = default;
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;

    // RCDATA resource `resourceId`, else the file named by its decimal text.
    bool load(int resourceId);
    // The file `fileName` (must exist and be non-empty).
    bool load(const std::string& fileName);
    // Reads `bytes` in place (not copied; must outlive the reader). False when too large.
    bool borrow(const std::uint8_t* bytes, std::size_t size);

    void rewind();
    std::uint16_t readU16BE();  // 0 and atEnd past the end
    std::uint8_t readU8();      // 0 and atEnd past the end
    void skip(std::uint32_t n);
    // True (and advances past the terminator) when the zero-terminated text at the read
    // position equals `text`; never reads outside the blob.
    bool matchString(const char* text);
    const std::uint8_t* here() const;  // null when there is no data
    std::uint32_t remaining() const { return dataSize - readPos; }

    bool atEnd = true;
    bool borrowed = false;
    std::uint32_t readPos = 0;
    std::uint32_t dataSize = 0;
    const std::uint8_t* data = nullptr;

  private:
    void take(const std::uint8_t* bytes, std::uint32_t size, bool isBorrowed,
              std::unique_ptr<std::uint8_t[]> owned);
    std::unique_ptr<std::uint8_t[]> owned_;
};

}  // namespace zavelle::engine
