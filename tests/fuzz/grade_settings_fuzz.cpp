// The grade reader (grade08_params_read) on any stored settings: whatever it
// reads writes back and reads again byte for byte, also through the host's JSON
// text, and the grade it describes evaluates to finite colours.
#include "core/grade/engine/grade08_evaluator.h"
#include "core/grade/engine/grade08_params.h"
#include "core/grade/grade08_settings.h"
#include "tests/fuzz/fuzz_support.h"

#include <cmath>
#include <cstring>
#include <memory>

using r417::DataRef;

namespace {

// Fills the whole record with one byte value before reading, so a byte the reader skips, padding
// included, keeps that value instead of something arbitrary.
std::unique_ptr<grade08_params> readFrom(obs_data_t *settings, unsigned char fill)
{
	auto p = std::make_unique<grade08_params>();
	std::memset(p.get(), fill, sizeof(*p));
	grade08_params_read(settings, p.get());
	return p;
}

// Returns the offset of the first differing byte, or sizeof(grade08_params) when the records
// match. Raw bytes are stricter than field values: 0.0f and -0.0f count as different.
size_t firstDifference(const grade08_params &a, const grade08_params &b)
{
	const auto *x = reinterpret_cast<const unsigned char *>(&a);
	const auto *y = reinterpret_cast<const unsigned char *>(&b);
	size_t i = 0;
	while (i < sizeof(a) && x[i] == y[i])
		++i;
	return i;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	DataRef settings = fuzz::settingsFromInput(data, size);
	if (!settings)
		return 0;
	grade08_params_defaults(settings.get());
	const auto read = readFrom(settings.get(), 0x5A);
	// 0x5A and 0xA5 differ in every bit, so a byte left unwritten differs between the two reads.
	// If byte 12 were skipped, the result would be 12 instead of the record size.
	FUZZ_CHECK(firstDifference(*read, *readFrom(settings.get(), 0xA5)) == sizeof(grade08_params),
		   "the reader leaves bytes unwritten");

	DataRef written(obs_data_create());
	grade08_params_defaults(written.get());
	grade08_params_write(written.get(), read.get());
	const size_t again = firstDifference(*read, *readFrom(written.get(), 0x5A));
	FUZZ_CHECK(again == sizeof(grade08_params), "write then read differs at byte %zu", again);
	// The JSON text carries only values that were set, not defaults, so the defaults are installed
	// again before this object is read.
	DataRef reparsed(obs_data_create_from_json(obs_data_get_json(written.get())));
	FUZZ_CHECK(reparsed, "the host refuses the written grade's text");
	grade08_params_defaults(reparsed.get());
	const size_t text = firstDifference(*read, *readFrom(reparsed.get(), 0x5A));
	FUZZ_CHECK(text == sizeof(grade08_params), "write, JSON text, read differs at byte %zu", text);

	grade08_params_is_identity(read.get());
	// The deleter frees the evaluator on return.
	std::unique_ptr<grade08_evaluator, void (*)(grade08_evaluator *)> e(grade08_evaluator_create(read.get()),
									    grade08_evaluator_free);
	FUZZ_CHECK(e, "no evaluator");
	// Black, white and two strong colours. Only finiteness is required, so results outside 0..1
	// pass.
	const float colours[][3] = {{0.f, 0.f, 0.f}, {1.f, 1.f, 1.f}, {0.8f, 0.2f, 0.1f}, {0.1f, 0.6f, 0.9f}};
	for (const auto &in : colours) {
		float out[3] = {};
		grade08_grade_color_prepared(e.get(), in, out);
		for (float v : out)
			FUZZ_CHECK(std::isfinite(v), "graded (%g, %g, %g) is not finite", in[0], in[1], in[2]);
	}
	return 0;
}
