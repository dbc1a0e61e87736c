/*
 * Fills a colour lookup table and redoes as little as the change since the last build allows.
 * build prepares an evaluator for the new record, compares it with the previous one to find the
 * restart stage, groups equal lattice values, sizes the stage buffers and runs a pass over the
 * distinct colours, on the pool or on the calling thread. Each stage reads the output of the
 * nearest active stage before it. After a finished pass the two evaluators swap, so the new one
 * becomes the base of the next comparison. The value indices and count_ stay valid across builds
 * until the basic lattice changes or release runs.
 */
#include "core/grade/grade08_lut_builder.h"

#include "core/grade/engine/grade08_evaluator.h"
#include "core/grade/engine/grade08_tone_vector.h"
#include "core/grade/grade08_lut_pool.h"
#include "core/grade/grade08_lut_worker.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace {

constexpr int kSize = GRADE08_LUT_SIZE;

// Compares bytes, not values: 0 and -0 differ, and a NaN equals the same NaN. A needless
// difference costs only a recomputation.
template<typename T> bool same(const T &a, const T &b)
{
	return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The bytes of two records from field offset `from` up to `to`.
bool sameRange(const grade08_params &a, const grade08_params &b, size_t from, size_t to)
{
	return std::memcmp(reinterpret_cast<const char *>(&a) + from, reinterpret_cast<const char *>(&b) + from,
			   to - from) == 0;
}

bool sameNodes(const grade08_mesh_node (&a)[GRADE08_MESH_NODES], const grade08_mesh_node (&b)[GRADE08_MESH_NODES])
{
	for (int i = 0; i < GRADE08_MESH_NODES; ++i)
		if (!same(a[i].x, b[i].x) || !same(a[i].y, b[i].y) || !same(a[i].radius, b[i].radius) ||
		    !same(a[i].luma, b[i].luma))
			return false;
	return true;
}

bool sameNodes(const grade08_grid_node (&a)[GRADE08_CL_NODES], const grade08_grid_node (&b)[GRADE08_CL_NODES])
{
	for (int i = 0; i < GRADE08_CL_NODES; ++i)
		if (!same(a[i].x, b[i].x) || !same(a[i].y, b[i].y))
			return false;
	return true;
}

} // namespace

void grade08_lut_builder::evaluator_free::operator()(grade08_evaluator *e) const
{
	grade08_evaluator_free(e);
}

// One build's pass over the distinct colours: the stages from the restart on,
// then the soft clip and the copy into every lattice point of each colour.
struct grade08_lut_builder::pass {
	const grade08_lut_builder *builder;
	const grade08_evaluator *e;
	float *table;
	grade08_lut_stage restart;
	uint8_t curves; // channels whose tone curves run
	bool vector;
	// Lattice indices of each channel grouped by value index: order[c][start[c][v] ..].
	uint8_t order[3][kSize];
	uint8_t start[3][kSize + 1];
	// Each stage's output, and the input of the later ones.
	float *afterA, *afterB, *afterWeb, *afterGrid, *afterCurves;
	const float *webIn, *gridIn, *toneIn, *last;

	static void run(void *context, size_t begin, size_t end) { static_cast<pass *>(context)->chunk(begin, end); }

	// Value indices of a distinct colour.
	void split(size_t id, int *r, int *g, int *b) const
	{
		// Red runs fastest, then blue, then green. With 20 red and 30 blue values, id 1234 gives r
		// = 14 and rest = 61, hence b = 1 and g = 2.
		const int nr = builder->distinct_[0], nb = builder->distinct_[2];
		const int rest = static_cast<int>(id / static_cast<size_t>(nr));
		*r = static_cast<int>(id % static_cast<size_t>(nr));
		*b = rest % nb;
		*g = rest / nb;
	}

	void load(const float *planes, size_t id, float c[3]) const
	{
		const size_t n = builder->count_;
		c[0] = planes[id];
		c[1] = planes[n + id];
		c[2] = planes[2 * n + id];
	}

	void store(float *planes, size_t id, const float c[3]) const
	{
		const size_t n = builder->count_;
		planes[id] = c[0];
		planes[n + id] = c[1];
		planes[2 * n + id] = c[2];
	}

	using stage_fn = void (*)(const grade08_evaluator *e, float rgb[3]);
	void stage(bool active, grade08_lut_stage s, stage_fn fn, const float *in, float *out, size_t begin,
		   size_t end) const
	{
		// When the restart lies after s, the buffer still holds this stage's output from the last
		// build and is left alone.
		if (!active || restart > s)
			return;
		for (size_t id = begin; id < end; ++id) {
			float c[3];
			load(in, id, c);
			fn(e, c);
			store(out, id, c);
		}
	}

	void chunk(size_t begin, size_t end) const
	{
		const size_t n = builder->count_;
		// Both the basic and the hsl restart begin here, because the basic values are read from
		// value_ and not from a buffer.
		if (restart <= grade08_lut_stage::hsl) {
			for (size_t id = begin; id < end; ++id) {
				int r, g, bi;
				split(id, &r, &g, &bi);
				const float basic[3] = {builder->value_[0][r], builder->value_[1][g],
							builder->value_[2][bi]};
				float c[3];
				grade08_prepared::stageAFromBasic(e, basic, c);
				store(afterA, id, c);
			}
		}
		stage(e->cross_active, grade08_lut_stage::cross, grade08_prepared::stageB, afterA, afterB, begin, end);
		stage(e->web_active, grade08_lut_stage::web, grade08_prepared::stageWeb, webIn, afterWeb, begin, end);
		stage(e->grid_active, grade08_lut_stage::grid, grade08_prepared::stageGrid, gridIn, afterGrid, begin,
		      end);
		// A channel whose bit is clear keeps its plane from the last build. Each plane is count_
		// floats long, hence the offset c * n + begin.
		if (e->tone_active)
			for (int c = 0; c < 3; ++c)
				if (curves & (1u << c))
					grade08_tone_vector::applyCurves(e, c, toneIn + c * n + begin,
									 afterCurves + c * n + begin, end - begin,
									 vector);

		// This part runs in every build. The buffers hold values from before the soft clip, so a
		// change to the clip alone needs no earlier stage.
		for (size_t id = begin; id < end; ++id) {
			float c[3];
			load(last, id, c);
			if (e->tone_active)
				for (int k = 0; k < 3; ++k)
					c[k] = grade08_math::softClip(e->clip[k], c[k]);
			int r, g, bi;
			split(id, &r, &g, &bi);
			// Each lattice point belongs to exactly one distinct colour, so chunks on different
			// threads write different texels and need no lock.
			for (int gi = start[1][g]; gi < start[1][g + 1]; ++gi)
				for (int bj = start[2][bi]; bj < start[2][bi + 1]; ++bj) {
					// The table's order is green, blue, red: g = 1, b = 2, r = 3 is texel (1 * 33
					// + 2) * 33 + 3 = 1158, which starts at float 4632.
					const size_t row = (size_t(order[1][gi]) * kSize + order[2][bj]) * kSize;
					for (int ri = start[0][r]; ri < start[0][r + 1]; ++ri) {
						float *texel = table + (row + order[0][ri]) * 4;
						texel[0] = c[0];
						texel[1] = c[1];
						texel[2] = c[2];
						texel[3] = 1.f;
					}
				}
		}
	}
};

grade08_lut_builder::grade08_lut_builder(const grade08_lut_builder_options &options) : options_(options) {}

grade08_lut_builder::~grade08_lut_builder() = default;

size_t grade08_lut_builder::cache_bytes() const
{
	size_t bytes = 0;
	// Counts capacity, since a vector that shrinks keeps its memory. The two evaluators are not
	// included.
	for (const std::vector<float> &b : buffer_)
		bytes += b.capacity() * sizeof(float);
	return bytes;
}

void grade08_lut_builder::release()
{
	// Swapping with an empty vector gives the memory back; clear() would keep the capacity.
	for (std::vector<float> &b : buffer_)
		std::vector<float>().swap(b);
	current_.reset();
	previous_.reset();
	cached_ = false;
	count_ = 0;
}

bool grade08_lut_builder::prepare(const grade08_params &p)
{
	// After the swap in build, current_ is the evaluator of the build before last, or null on the
	// second build, so at most two are allocated and then reused.
	if (!current_)
		current_.reset(new (std::nothrow) grade08_evaluator);
	if (!current_)
		return false;
	grade08_evaluator_prepare(current_.get(), &p);
	return true;
}

grade08_lut_stage grade08_lut_builder::firstChanged(uint8_t *curves) const
{
	*curves = 0x7;
	// The tests follow the order of the stages and the first difference decides, since a restart
	// recomputes everything after it. Until the curve tests are reached, all three channel bits
	// stay set.
	if (!cached_ || !previous_)
		return grade08_lut_stage::basic;
	const grade08_evaluator &a = *current_, &b = *previous_;
	const grade08_params &p = a.params, &q = b.params;
	// Compares the computed lattice, not the parameters, so settings that lead to the same basic
	// values do not force a whole build.
	if (!same(a.basic_lattice, b.basic_lattice))
		return grade08_lut_stage::basic;
	// The range covers every field declared from hue up to curve, so moving or adding fields in
	// grade08_params changes what is compared here.
	if (!same(a.gains.saturation, b.gains.saturation) || a.hsl_active != b.hsl_active ||
	    a.hsl_custom_active != b.hsl_custom_active ||
	    (a.hsl_active && (p.hsl_enabled != q.hsl_enabled ||
			      !sameRange(p, q, offsetof(grade08_params, hue), offsetof(grade08_params, curve)))))
		return grade08_lut_stage::hsl;
	if (a.cross_active != b.cross_active || (a.cross_active && !same(p.secondary, q.secondary)))
		return grade08_lut_stage::cross;
	// Counts, models and nodes; the editor's link flags and the nodes' locks do
	// not reach the colours.
	const bool sameWeb = p.mesh_hue == q.mesh_hue && p.mesh_sat == q.mesh_sat && p.mesh_model == q.mesh_model &&
			     p.mesh_space == q.mesh_space && sameNodes(p.mesh, q.mesh);
	if (a.web_active != b.web_active || (a.web_active && !sameWeb))
		return grade08_lut_stage::web;
	const bool sameGrid = p.cl_cols == q.cl_cols && p.cl_rows == q.cl_rows && same(p.cl_angle, q.cl_angle) &&
			      sameNodes(p.cl_grid[0], q.cl_grid[0]) && sameNodes(p.cl_grid[1], q.cl_grid[1]);
	if (a.grid_active != b.grid_active || (a.grid_active && !sameGrid))
		return grade08_lut_stage::grid;
	if (a.tone_active != b.tone_active)
		return grade08_lut_stage::curves;
	*curves = 0;
	if (!a.tone_active)
		return grade08_lut_stage::none;
	// The master curve feeds all three channels, so a change to it sets every bit. If only
	// curve[2] changed, just bit 1 is set and *curves is 2.
	const bool master = !same(p.curve[0], q.curve[0]) || !same(p.curve_intensity[0], q.curve_intensity[0]);
	for (int c = 0; c < 3; ++c)
		if (master || !same(p.curve[c + 1], q.curve[c + 1]) ||
		    !same(p.curve_intensity[c + 1], q.curve_intensity[c + 1]))
			*curves |= static_cast<uint8_t>(1u << c);
	return *curves ? grade08_lut_stage::curves : grade08_lut_stage::none;
}

void grade08_lut_builder::dedupe()
{
	// If the last three red inputs clip to one value, red has 31 distinct values; with 33 each for
	// green and blue, count_ is 31 * 33 * 33 = 33759 instead of 35937.
	count_ = 1;
	for (int c = 0; c < 3; ++c) {
		int n = 0;
		for (int k = 0; k < kSize; ++k) {
			const float v = current_->basic_lattice[c][k];
			int i = 0;
			while (i < n && std::memcmp(&value_[c][i], &v, sizeof(float)) != 0)
				++i;
			if (i == n)
				value_[c][n++] = v;
			index_[c][k] = static_cast<uint8_t>(i);
		}
		distinct_[c] = n;
		count_ *= static_cast<size_t>(n);
	}
}

bool grade08_lut_builder::allocate()
{
	const grade08_evaluator &e = *current_;
	const bool active[kBuffers] = {true, e.cross_active != 0, e.web_active != 0, e.grid_active != 0,
				       e.tone_active != 0};
	try {
		// A buffer that already has the right size is not touched, because a later restart reads
		// its contents. count_ changes only along with a basic restart, which refills every active
		// buffer.
		for (int k = 0; k < kBuffers; ++k) {
			if (!active[k])
				std::vector<float>().swap(buffer_[k]);
			else if (buffer_[k].size() != 3 * count_)
				buffer_[k].resize(3 * count_);
		}
	} catch (const std::bad_alloc &) {
		return false;
	}
	return true;
}

void grade08_lut_builder::fillIdentity(float *table) const
{
	size_t t = 0;
	for (int g = 0; g < kSize; ++g)
		for (int b = 0; b < kSize; ++b)
			for (int r = 0; r < kSize; ++r) {
				table[t] = float(r) / 32.f;
				table[t + 1] = float(g) / 32.f;
				table[t + 2] = float(b) / 32.f;
				table[t + 3] = 1.f;
				t += 4;
			}
}

bool grade08_lut_builder::build(const grade08_params &p, float *table)
{
	if (!table || !prepare(p)) {
		// Dropping the cache on failure keeps the next build from comparing against a
		// half-finished state.
		release();
		return false;
	}
	if (current_->bypass) {
		fillIdentity(table);
		release();
		restart_ = grade08_lut_stage::basic;
		curves_rebuilt_ = 0;
		return true;
	}
	uint8_t curves = 0x7;
	restart_ = firstChanged(&curves);
	// On any later restart the basic lattice is unchanged, so the value tables of the earlier
	// build still fit.
	if (restart_ == grade08_lut_stage::basic)
		dedupe();
	if (!allocate()) {
		release();
		return false;
	}
	if (restart_ < grade08_lut_stage::curves)
		curves = 0x7;
	curves_rebuilt_ = current_->tone_active ? curves : 0;

	const grade08_evaluator &e = *current_;
	pass job{};
	job.builder = this;
	job.e = current_.get();
	job.table = table;
	job.restart = restart_;
	job.curves = curves_rebuilt_;
	job.vector = options_.vector;
	job.afterA = buffer_[kOutA].data();
	job.afterB = buffer_[kOutB].data();
	job.afterWeb = buffer_[kOutWeb].data();
	job.afterGrid = buffer_[kOutGrid].data();
	job.afterCurves = buffer_[kOutCurves].data();
	// Each input skips the inactive stages. With cross and grid off and web on, webIn is afterA,
	// and gridIn and toneIn are both afterWeb.
	job.webIn = e.cross_active ? job.afterB : job.afterA;
	job.gridIn = e.web_active ? job.afterWeb : job.webIn;
	job.toneIn = e.grid_active ? job.afterGrid : job.gridIn;
	job.last = e.tone_active ? job.afterCurves : job.toneIn;
	// Collects the lattice indices by value. If indices 0, 1 and 2 share value 0 and index 3 has
	// value 1, order begins 0, 1, 2, 3 and start begins 0, 3, 4.
	for (int c = 0; c < 3; ++c) {
		int at = 0;
		for (int v = 0; v < distinct_[c]; ++v) {
			job.start[c][v] = static_cast<uint8_t>(at);
			for (int k = 0; k < kSize; ++k)
				if (index_[c][k] == v)
					job.order[c][at++] = static_cast<uint8_t>(k);
		}
		job.start[c][distinct_[c]] = static_cast<uint8_t>(at);
	}

	if (options_.pool) {
		// job lives on this stack frame, which works because run returns only after every chunk is
		// finished.
		options_.pool->run(count_, kChunk, pass::run, &job);
	} else {
		for (size_t begin = 0; begin < count_; begin += kChunk)
			job.chunk(begin, begin + kChunk < count_ ? begin + kChunk : count_);
	}

	// Done only once the table is complete. With caching off, cached_ stays false and the next
	// build is a whole one.
	std::swap(current_, previous_);
	cached_ = options_.cache;
	return true;
}

bool grade08_lut_build(const grade08_params *p, float *table)
{
	if (!p || !table)
		return false;
	grade08_lut_builder_options options;
	options.cache = false;
	grade08_lut_builder builder(options);
	return builder.build(*p, table);
}
