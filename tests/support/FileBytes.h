#pragma once
// A file's bytes as they stand, read and written whole, for tests that look at files.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zavelle::testing {

// Empty when the file cannot be read.
inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes the folders up to the file as needed.
inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace zavelle::testing
