#pragma once
// 16-bit big-endian values, the width of every number in the program's binary files.
#include <QIODevice>
#include <cstdint>

// Bits 8 to 15, then bits 0 to 7 of the value.
inline void WriteBE16(uint8_t* out, int value) {
    out[0] = static_cast<uint8_t>((value >> 8) & 0xFF);
    out[1] = static_cast<uint8_t>(value & 0xFF);
}

// b0 * 256 + b1: 0 to 65535, never negative.
inline int ReadBE16(const uint8_t* in) {
    return in[0] * 256 + in[1];
}

// The same value read back as a signed 16-bit number (-32768 to 32767).
inline int ReadSignedBE16(const uint8_t* in) {
    return static_cast<int16_t>(static_cast<uint16_t>(ReadBE16(in)));
}

// Writes one value on the stream; false when the device took fewer than two bytes.
inline bool WriteBE16(QIODevice& out, int value) {
    uint8_t bytes[2];
    WriteBE16(bytes, value);
    return out.write(reinterpret_cast<const char*>(bytes), 2) == 2;
}

// Reads one value from the stream: 0 to 65535, or -1 when two bytes could not be read.
inline int ReadBE16(QIODevice& in) {
    uint8_t bytes[2];
    if (in.read(reinterpret_cast<char*>(bytes), 2) != 2) return -1;
    return ReadBE16(bytes);
}
