# The LZMA SDK C decoder, from the cache that scripts/setup.sh fills. Never
# committed: the build takes it from outside the work tree.
set(ZX_LZMA_DIR "${ZX_THIRD_PARTY}/lzma-sdk/C")
if(NOT EXISTS "${ZX_LZMA_DIR}/7zDec.c")
  message(FATAL_ERROR "LZMA SDK not found in ${ZX_LZMA_DIR}: run scripts/setup.sh first")
endif()
file(READ "${ZX_THIRD_PARTY}/lzma-sdk/VERSION" ZX_LZMA_VERSION)
string(STRIP "${ZX_LZMA_VERSION}" ZX_LZMA_VERSION)
message(STATUS "LZMA SDK ${ZX_LZMA_VERSION} from ${ZX_LZMA_DIR}")

# 7zDec.c is left out on purpose: the archive library supplies its own
# SzAr_DecodeFolder (streaming output, AES) derived from it.
set(_zx_lzma_sources
  7zArcIn.c 7zStream.c 7zBuf.c 7zCrc.c 7zCrcOpt.c CpuArch.c LzmaDec.c Lzma2Dec.c
  Bcj2.c Bra.c Bra86.c BraIA64.c Delta.c Ppmd7.c Ppmd7Dec.c 7zAlloc.c
  SwapBytes.c Aes.c AesOpt.c Sha256.c Sha256Opt.c Lzma2DecMt.c MtDec.c Threads.c Alloc.c)
list(TRANSFORM _zx_lzma_sources PREPEND "${ZX_LZMA_DIR}/")
add_library(zx_lzma STATIC ${_zx_lzma_sources})
target_include_directories(zx_lzma SYSTEM PUBLIC "${ZX_LZMA_DIR}")
target_compile_definitions(zx_lzma PUBLIC Z7_PPMD_SUPPORT Z7_EXTRACT_ONLY)
target_compile_options(zx_lzma PRIVATE -w)
if(ZX_SANITIZE)
  # The SDK reads unaligned words on purpose.
  target_compile_options(zx_lzma PRIVATE -fno-sanitize=alignment)
endif()
if(NOT ZX_WINDOWS)
  find_package(Threads REQUIRED)
  target_link_libraries(zx_lzma PUBLIC Threads::Threads)
endif()
set_target_properties(zx_lzma PROPERTIES POSITION_INDEPENDENT_CODE ON)

# 7-Zip's C++ decoders for the methods the C SDK lacks: Deflate, Deflate64 and
# BZip2 (GNU LGPL 2.1 or later, see CPP/License.txt in the cache). Built as
# 7-Zip builds them, with its thread support: the BZip2 decoder's class
# layout depends on it.
set(ZX_7ZIP_CPP_DIR "${ZX_THIRD_PARTY}/lzma-sdk/CPP")
if(NOT EXISTS "${ZX_7ZIP_CPP_DIR}/7zip/Compress/DeflateDecoder.cpp")
  message(FATAL_ERROR "7-Zip C++ decoders not found in ${ZX_7ZIP_CPP_DIR}: run scripts/setup.sh first")
endif()
set(_zx_7zip_sources
  7zip/Compress/DeflateDecoder.cpp 7zip/Compress/LzOutWindow.cpp 7zip/Compress/BitlDecoder.cpp
  7zip/Compress/BZip2Decoder.cpp 7zip/Compress/BZip2Crc.cpp
  7zip/Common/InBuffer.cpp 7zip/Common/OutBuffer.cpp 7zip/Common/StreamUtils.cpp
  Windows/Synchronization.cpp Common/MyWindows.cpp)
list(TRANSFORM _zx_7zip_sources PREPEND "${ZX_7ZIP_CPP_DIR}/")
add_library(zx_7zip_coders STATIC ${_zx_7zip_sources})
target_include_directories(zx_7zip_coders SYSTEM PUBLIC "${ZX_7ZIP_CPP_DIR}")
target_link_libraries(zx_7zip_coders PUBLIC zx_lzma)
if(ZX_WINDOWS)
  # IID_IUnknown
  target_link_libraries(zx_7zip_coders PUBLIC uuid)
endif()
target_compile_options(zx_7zip_coders PRIVATE -w)
if(ZX_WINDOWS)
  # The decoders' COM-style interfaces need the OLE part of windows.h.
  target_compile_options(zx_7zip_coders PRIVATE -UWIN32_LEAN_AND_MEAN)
endif()
if(ZX_SANITIZE)
  target_compile_options(zx_7zip_coders PRIVATE -fno-sanitize=alignment)
endif()
set_target_properties(zx_7zip_coders PROPERTIES POSITION_INDEPENDENT_CODE ON)
