// The lookup table of one grade on the GPU: a 33 x 33 x 33 table built on a
// thread of its own from the newest grade, uploaded and bound on the graphics
// thread, which never waits for a build.
//
// Usage (one worker per grade in use):
//   grade08_lut_worker *w = grade08_lut_worker_create();     // create callback; null on failure
//   grade08_lut_worker_update(w, settings);                   // update callback, any thread
//   grade08_lut_worker_update_params(w, &params);             //   or with a record of its own
//   grade08_lut_bind(w, effect);                              // graphics thread, before each draw:
//                                                             //   "grade08_active" and "grade08_lut"
//   gs_texture_t *t; bool on = grade08_lut_acquire(w, &t);    //   or the texture without an effect
//   grade08_lut_worker_destroy(w);                            // destroy callback, no draw in flight
// A null worker is accepted everywhere: it binds an inactive grade.
//
// Table layout: lattice indices r, g, b in 0..32 stand for the colour
// (r/32, g/32, b/32); g outermost, then b, then r innermost, four floats
// (graded R, G, B, 1) per lattice point. The texture is 1089 x 33 GS_RGBA32F:
// texel (33 b + r, g), 33 slices of 33 x 33 side by side, one per blue step.
//
// An identity grade builds nothing: the thread starts with the first grade that
// changes colours. A change between identity and non-identity starts a new epoch;
// a table of an earlier epoch is never reported as active. When the thread cannot
// start, each accepted grade is built on the updating thread and a warning is logged.
// A build that runs out of memory on the thread is logged once for its generation
// and retried every 0.5 s.
//
// Builds go through a grade08_lut_builder (deduplicated lattice, a cache of the
// stages' inputs between builds, vector tone curves, the module's helper
// threads); its tables equal grade08_lut_build_plain's bit for bit. The cache is
// dropped when the grade becomes an identity.
#pragma once

#include "core/grade/engine/grade08_params.h"

#include <obs.h>

#include <pthread.h>

#include <cstddef>
#include <cstdint>

constexpr int GRADE08_LUT_SIZE = 33;
constexpr size_t GRADE08_LUT_POINTS = 33 * 33 * 33;
constexpr size_t GRADE08_LUT_FLOATS = GRADE08_LUT_POINTS * 4;
constexpr uint32_t GRADE08_LUT_TEXTURE_WIDTH = 33 * 33;
constexpr uint32_t GRADE08_LUT_TEXTURE_HEIGHT = 33;
constexpr uint32_t GRADE08_LUT_ROW_BYTES = GRADE08_LUT_TEXTURE_WIDTH * 16;

struct grade08_lut_worker;
class grade08_lut_pool;

// Fills `table` (GRADE08_LUT_FLOATS floats) with the full grade of every lattice
// colour through one evaluator prepared from `p`. False (table untouched) when an
// argument is null or the evaluator cannot be allocated. This is the reference:
// each lattice colour through grade08_grade_color_prepared.
bool grade08_lut_build_plain(const grade08_params *p, float *table);
// The same table, bit for bit, built faster on the calling thread (a
// grade08_lut_builder without cache or helpers). False when an argument is null
// or memory runs out.
bool grade08_lut_build(const grade08_params *p, float *table);

grade08_lut_worker *grade08_lut_worker_create();
// Reads the grade keys ("grade08_*") and schedules a build when the record changed.
void grade08_lut_worker_update(grade08_lut_worker *w, obs_data_t *settings);
// The same with a record already read (for grades kept under other keys).
void grade08_lut_worker_update_params(grade08_lut_worker *w, const grade08_params *p);
// Graphics thread, inside the graphics context: uploads a newly finished table
// (try-lock; a busy worker keeps the last state) and reports whether the texture
// holds the current grade. `texture` (optional) gets the worker's texture, null
// without a worker; it stays owned by the worker.
bool grade08_lut_acquire(grade08_lut_worker *w, gs_texture_t **texture);
// acquire, then "grade08_active" (bool) and "grade08_lut" (texture), each where the
// effect has it.
void grade08_lut_bind(grade08_lut_worker *w, gs_effect_t *effect);
// Stops and joins the thread (a build in flight finishes and is discarded),
// destroys the texture inside the graphics context and frees the worker.
void grade08_lut_worker_destroy(grade08_lut_worker *w);

struct grade08_lut_worker_stats {
	uint64_t requested = 0; // generation of the newest accepted record
	uint64_t built = 0;     // generation of the newest published table
	uint64_t uploaded = 0;  // generation of the table in the texture
	uint64_t epoch = 0;
	uint64_t builds = 0;      // tables built (thread and fallback)
	uint64_t sync_builds = 0; // of which on the updating thread
	uint64_t texture_creates = 0;
	bool active = false;
	bool started = false;   // the builder thread runs
	bool pending = false;   // a finished table waits for upload
	size_t cache_bytes = 0; // the builder's cache after its last build or release
};
grade08_lut_worker_stats grade08_lut_worker_get_stats(grade08_lut_worker *w);

// Seams for tests and benchmarks: how the thread starts, a call on the building
// thread before each build (false: the build fails as if out of memory), a call
// when a table is published (with the worker's lock held: it must not call the
// worker), and the texture functions (the host's when null).
struct grade08_lut_hooks {
	int (*thread_create)(pthread_t *thread, void *(*start)(void *), void *arg) = nullptr;
	bool (*before_build)(void *context) = nullptr;
	void (*published)(void *context, uint64_t generation) = nullptr;
	void *context = nullptr;
	gs_texture_t *(*texture_create)() = nullptr;
	void (*texture_upload)(gs_texture_t *texture, const float *table) = nullptr;
	void (*texture_destroy)(gs_texture_t *texture) = nullptr;
	grade08_lut_pool *pool = nullptr; // helper threads; null: the module's pool
};
// As create, with hooks (copied); null hooks = the defaults.
grade08_lut_worker *grade08_lut_worker_create_with(const grade08_lut_hooks *hooks);
