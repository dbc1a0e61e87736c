// The eyedropper's average on any frame bytes, size, stride and point: it
// never reads outside the frame, and a colour it reports lies in 0..1.
#include "grade/grade_sampling.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// Header: width, height (1 byte each), stride padding (1 byte), x, y (8 bytes each).
	constexpr size_t kHeader = 3 + 2 * sizeof(double);
	if (size < kHeader)
		return 0;
	const int width = data[0] % 40;
	const int height = data[1] % 40;
	const int stride = width * 4 + data[2] % 8;
	double x = 0, y = 0;
	std::memcpy(&x, data + 3, sizeof x);
	std::memcpy(&y, data + 3 + sizeof x, sizeof y);
	// Exactly the bytes the frame needs, so that a read past them is caught.
	std::vector<uint8_t> frame(size_t(stride) * size_t(height));
	const size_t pixelBytes = size - kHeader;
	for (size_t i = 0; pixelBytes && i < frame.size(); ++i)
		frame[i] = data[kHeader + i % pixelBytes];
	float rgb[3] = {-1.f, -1.f, -1.f};
	const bool ok =
		gradeSampling::averageAt(frame.empty() ? nullptr : frame.data(), width, height, stride, x, y, rgb);
	if (ok)
		for (float c : rgb)
			FUZZ_CHECK(std::isfinite(c) && c >= 0.f && c <= 1.0001f, "colour %f out of range", double(c));
	else
		FUZZ_CHECK(rgb[0] == -1.f, "a refused sample wrote its colour");
	FUZZ_CHECK(gradeSampling::pixelIndex(x, width) >= 0 && gradeSampling::pixelIndex(x, width) < std::max(width, 1),
		   "pixel index out of the frame");
	return 0;
}
