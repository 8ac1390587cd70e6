/*
 * Encodes bytes as standard padded base64 and builds a content-security hash source from them. The
 * hash comes from GLib's SHA-256 checksum, whose 32-byte digest is base64-encoded and wrapped as
 * 'sha256-…'.
 */
#include "digest.hpp"

#include <glib.h>

#include <array>

namespace brevino::embed {

std::string base64(std::span<const std::uint8_t> bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // The padded output length is (n+2)/3*4; for example, 5 bytes give 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Each full three-byte group is packed into 24 bits, and the four 6-bit slices, highest first,
  // index the alphabet.
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int s : {18, 12, 6, 0}) out += kAlphabet[(v >> s) & 63];
  }
  // One leftover byte gives two characters plus "==". Two leftover bytes give three characters
  // plus "=".
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string csp_sha256_source(std::span<const std::uint8_t> bytes) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, bytes.data(), static_cast<gssize>(bytes.size()));
  std::array<std::uint8_t, 32> digest{};
  // The buffer size goes in through len. A 32-byte digest encodes as 44 characters, and the quotes
  // and prefix bring the whole source to 53.
  gsize len = digest.size();
  g_checksum_get_digest(sum, digest.data(), &len);
  g_checksum_free(sum);
  return "'sha256-" + base64(digest) + "'";
}

}  // namespace brevino::embed
