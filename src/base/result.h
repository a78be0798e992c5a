// The result codes that cross the DDI.

#pragma once

#include <cstdint>

namespace TORVA {

using HRESULT = int32_t;

inline constexpr HRESULT S_OK = 0;
// Not negative, so Succeeded accepts it, while RequireOk turns it into E_FAIL.
inline constexpr HRESULT S_FALSE = 1;
// The literal is above the range of int32_t; the cast keeps its 32 bits and makes the code
// negative, as for the ones below.
inline constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000A);
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT DXGI_ERROR_NOT_FOUND = static_cast<HRESULT>(0x887A0002);
inline constexpr HRESULT DXGI_ERROR_MORE_DATA = static_cast<HRESULT>(0x887A0003);
inline constexpr HRESULT DXGI_ERROR_UNSUPPORTED = static_cast<HRESULT>(0x887A0004);
inline constexpr HRESULT DXGI_ERROR_CACHE_CORRUPT = static_cast<HRESULT>(0x887A0033);
inline constexpr HRESULT DXGI_ERROR_CACHE_FULL = static_cast<HRESULT>(0x887A0034);
inline constexpr HRESULT DXGI_ERROR_CACHE_HASH_COLLISION = static_cast<HRESULT>(0x887A0035);
inline constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086A);

// The top bit decides: 0x80004005 reads as -2147467259 and has failed, whereas 0 and 1 have not.
// Failed and Succeeded are therefore exact opposites.
constexpr bool Failed(HRESULT result) { return result < 0; }
constexpr bool Succeeded(HRESULT result) { return result >= 0; }

}  // namespace TORVA
