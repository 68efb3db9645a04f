#pragma once
// RFC 4648 Base64, standard alphabet, padding required; strict decoding with the
// decoder's fixed texts ("Invalid symbol <b>, offset <i>.", "Invalid last symbol <b>,
// offset <i>.", "Invalid padding", "Invalid input length: <n>").
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trv::base64 {

std::string encode(std::span<const std::uint8_t> bytes);
std::string encode(std::string_view bytes);
std::expected<std::vector<std::uint8_t>, std::string> decode(std::string_view text);

}  // namespace trv::base64
