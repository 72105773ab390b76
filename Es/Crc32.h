// CRC-32 with polynomial 0x04C11DB7, most significant bit first (not
// reflected), initial register 0xFFFFFFFF, result complemented.
// Crc32("123456789") == 0xFC891918.
#pragma once

#include <cstddef>
#include <cstdint>

class PageBuffer;

// CRC of a whole buffer.
uint32_t Crc32(const void* data, size_t size);

// Raw register update: start from 0xFFFFFFFF, feed blocks in order, the CRC
// is ~state. Lets callers keep the register inside their own structures.
uint32_t Crc32Update(uint32_t state, const void* data, size_t size);

// The register after two parts in turn, from the register after the first
// (fed as usual) and the second's fed from 0 over its `secondSize` bytes:
// the parts of one file may be summed on separate threads.
uint32_t Crc32Concat(uint32_t firstState, uint32_t secondFromZero, uint64_t secondSize);

// CRC of data arriving in blocks; any split gives the same value.
class Crc32Stream {
 public:
  void Update(const void* data, size_t size) { m_state = Crc32Update(m_state, data, size); }
  uint32_t Value() const { return ~m_state; }
  void Reset() { m_state = 0xFFFFFFFFu; }

 private:
  uint32_t m_state = 0xFFFFFFFFu;
};

// CRC of a whole file, read through the platform's file functions (in
// `buffer` when one is given, so a caller summing many files reuses it).
// False when the file cannot be opened or a read fails, with the reason in
// Platform::LastError(); *crc then holds the CRC of what was read.
bool ReadFileCrc32(const char* path, uint32_t* crc, PageBuffer* buffer = nullptr);

// Implementation choice, for tests and benchmarks. Auto picks the fastest
// one the processor supports. ClMul folds with 128-bit carry-less multiply;
// ClMul512 folds four 128-bit lanes at a time with AVX-512, ClMul256 two
// with AVX2 (for processors with 256-bit carry-less multiply only).
enum class Crc32Impl { Auto, Portable, ClMul, ClMul512, ClMul256 };

// Forces an implementation for the whole process; false (and nothing
// changes) when this processor or build cannot run it.
bool Crc32SetImpl(Crc32Impl impl);

// The implementation in use; never Auto.
Crc32Impl Crc32ActiveImpl();
