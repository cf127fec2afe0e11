// The tunnel's 256x256 texture, which the tunnel takes from the heap and
// gives back and the picture reader fills: declared here, below both, so
// that the reader knows the buffer and nothing of the effect.
#pragma once
#include <cstdint>

constexpr uint32_t kTunnelTextureBytes = 65536;

// Byte (row r, column c) is at r*256 + c; every index wraps at 65536. Null
// while the tunnel is not running.
inline uint8_t* TunnelTexture = nullptr;
