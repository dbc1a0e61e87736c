// Image headers on any bytes: the size readers stay within what they are
// given and report a size only with both sides positive.
#include "core/host/image_header.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size == 0)
		return 0;
	// The first byte picks the name's suffix.
	static const char *const kSuffixes[] = {"tga", "webp", "tif", "psd", "png", ""};
	const char *suffix = kSuffixes[data[0] % (sizeof(kSuffixes) / sizeof(kSuffixes[0]))];
	const uint8_t *bytes = data + 1;
	const size_t count = size - 1;
	const r417::ByteReader read = [&](uint64_t offset, size_t length, uint8_t *out) -> size_t {
		if (offset >= count)
			return 0;
		const size_t n = std::min(length, size_t(count - offset));
		std::memcpy(out, bytes + offset, n);
		return n;
	};
	uint32_t w = 7, h = 7;
	const bool ok = r417::imageHeaderSize(read, suffix, &w, &h);
	FUZZ_CHECK(ok ? (w > 0 && h > 0) : (w == 0 && h == 0), "size %ux%u with result %d", w, h, int(ok));
	return 0;
}
