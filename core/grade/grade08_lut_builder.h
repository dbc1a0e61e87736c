// Builds 33 x 33 x 33 lookup tables fast and exactly: every table equals, bit for
// bit, the one that grade08_lut_build_plain makes of the same record (35,937
// calls of grade08_grade_color_prepared).
//
// - Lattice colours that are equal after the per-channel basic steps (exposure,
//   white balance, contrast; clipping makes many equal) are graded once and
//   copied to each of their lattice points.
// - Between builds it keeps the inputs of each later stage (cross curves, web,
//   grids, tone curves) and, per channel, the value after the master and the
//   channel curve; a build restarts at the first stage whose parameters changed
//   and recomputes only the channels whose curves changed. At most 12 bytes per
//   distinct colour for each of five stages (2.2 MB without any equal colours).
// - The tone curves go through four colours at a time with AVX2 when the CPU has it.
// - With a pool, the colours are handed out to its helpers in chunks of 256.
//
// One builder belongs to one thread at a time (a worker's builder thread); it
// takes no lock of its own.
#pragma once

#include "core/grade/engine/grade08_params.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct grade08_evaluator;
class grade08_lut_pool;

// The stages a build can restart at, in order. `none`: nothing that reaches the
// table changed, only the last step (soft clip and copy) ran.
enum class grade08_lut_stage : int {
	basic = 0, // the whole build: the lattice's basic steps changed
	hsl,       // stage A from the saturation step on
	cross,
	web,
	grid,
	curves,
	none,
};

struct grade08_lut_builder_options {
	grade08_lut_pool *pool = nullptr; // null: the calling thread alone
	bool vector = true;               // AVX2 tone curves when the CPU has them
	bool cache = true;                // keep the stages' inputs for the next build
};

class grade08_lut_builder {
public:
	static constexpr size_t kChunk = 256;

	explicit grade08_lut_builder(const grade08_lut_builder_options &options = {});
	~grade08_lut_builder();
	grade08_lut_builder(const grade08_lut_builder &) = delete;
	grade08_lut_builder &operator=(const grade08_lut_builder &) = delete;

	// Fills `table` (GRADE08_LUT_FLOATS floats). False when memory runs out (the
	// cache is dropped and the table may be partly written).
	bool build(const grade08_params &p, float *table);
	// Drops the cache; the next build is a whole one.
	void release();

	// Of the last build:
	grade08_lut_stage restart() const { return restart_; }
	uint8_t curves_rebuilt() const { return curves_rebuilt_; } // bit c: channel c's curves ran
	size_t distinct_colours() const { return count_; }
	// Memory kept between builds (the stage buffers).
	size_t cache_bytes() const;

private:
	struct pass; // one build's work over the distinct colours
	bool prepare(const grade08_params &p);
	grade08_lut_stage firstChanged(uint8_t *curves) const;
	void dedupe();
	bool allocate();
	void fillIdentity(float *table) const;

	grade08_lut_builder_options options_;
	struct evaluator_free {
		void operator()(grade08_evaluator *e) const;
	};
	std::unique_ptr<grade08_evaluator, evaluator_free> current_;
	std::unique_ptr<grade08_evaluator, evaluator_free> previous_;
	bool cached_ = false; // previous_ and the buffers belong to the last build

	// Per channel: the distinct values after the basic steps, and the value index of
	// each lattice input k / 32. Distinct colour id = (g * nb + b) * nr + r in value
	// indices, the table's order.
	float value_[3][33] = {};
	uint8_t index_[3][33] = {};
	int distinct_[3] = {};
	size_t count_ = 0;

	// Per stage, the output of that stage for every distinct colour, one plane per
	// channel (plane c at c * count_); kept only while the stage is active.
	enum buffer { kOutA, kOutB, kOutWeb, kOutGrid, kOutCurves, kBuffers };
	std::vector<float> buffer_[kBuffers];

	grade08_lut_stage restart_ = grade08_lut_stage::basic;
	uint8_t curves_rebuilt_ = 0;
};
