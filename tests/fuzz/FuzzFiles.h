#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mw::fuzz {

// The bytes libFuzzer hands a target, as text.
inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A folder of scratch files for this process, removed with its content when the process
// ends normally: File("input") names a file in it.
std::string ScratchFile(std::string_view name);

// Empties the scratch folder.
void ClearScratch();

// Replaces the file's content; throws std::runtime_error when it cannot be written.
void WriteFile(const std::string& path, std::string_view data);

}  // namespace mw::fuzz
