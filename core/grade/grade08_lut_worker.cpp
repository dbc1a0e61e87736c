/*
 * Turns the newest accepted grade into a float table on a builder thread and passes it to the
 * graphics thread for upload. An update stores the record under the mutex, raises `requested` and
 * signals; builderMain copies the record out, builds with the lock released and leaves the result
 * in `table`, where grade08_lut_acquire collects it under a try-lock. A build is due while `built`
 * differs from `requested` and the grade is active, an upload while `built` is above `uploaded`.
 * `epoch` marks switches to and from identity, so that a table begun before a switch is dropped.
 */
#include "core/grade/grade08_lut_worker.h"

#include "core/grade/engine/grade08_evaluator.h"
#include "core/grade/grade08_lut_builder.h"
#include "core/grade/grade08_lut_pool.h"
#include "core/grade/grade08_settings.h"
#include "core/host/module_log.h"
#include "core/host/worker_retry.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <new>

// The mutex guards the record, the table, the counters and the flags. `building` and `builder` are
// used by the builder thread with the lock released, which works because one thread at a time
// builds.
struct grade08_lut_worker {
	pthread_mutex_t mutex;
	pthread_cond_t cond;
	pthread_t thread;
	grade08_params params;
	float *table = nullptr;
	uint64_t requested = 0;
	uint64_t built = 0;
	uint64_t uploaded = 0;
	// Changes with every switch between identity and a grade; read without the
	// lock by a draw that finds the lock taken.
	std::atomic<uint64_t> epoch{0};
	uint64_t uploaded_epoch = 0; // graphics thread only
	bool has_params = false;
	bool active = false;
	bool valid = false; // graphics thread only
	bool started = false;
	bool stop = false;
	gs_texture_t *texture = nullptr; // graphics thread only

	// Builder thread: a failed allocation is retried no earlier than retry_at.
	uint64_t failed_generation = 0;
	uint64_t logged_generation = 0;
	int64_t retry_at = 0; // on the workers' clock

	uint64_t builds = 0;
	uint64_t sync_builds = 0;
	uint64_t texture_creates = 0;
	grade08_lut_hooks hooks;
	// Lets a build read its record without the lock while updates overwrite `params`.
	grade08_params building; // builder thread's copy
	// The builder thread's (the updating thread's while the thread has not
	// started): its cache lives from one build to the next.
	grade08_lut_builder *builder = nullptr;
	// Copy of the builder's own figure that can be read under the lock; non-zero tells the idle
	// thread that there is a cache to release.
	size_t cache_bytes = 0;
};

namespace {

// Nulls the caller's pointer as well, so a freed table can be neither uploaded nor freed a second
// time.
void freeTable(float *&table)
{
	delete[] table;
	table = nullptr;
}

// Builds into a new table with the worker's builder; null when memory runs out.
float *buildTable(grade08_lut_worker *w, const grade08_params *p)
{
	// 33 * 33 * 33 * 4 = 143748 floats, about 575 kB; the caller owns the result.
	float *table = new (std::nothrow) float[GRADE08_LUT_FLOATS];
	if (table && !w->builder->build(*p, table))
		freeTable(table);
	return table;
}

gs_texture_t *hostTextureCreate()
{
	return gs_texture_create(GRADE08_LUT_TEXTURE_WIDTH, GRADE08_LUT_TEXTURE_HEIGHT, GS_RGBA32F, 1, nullptr,
				 GS_DYNAMIC);
}

void hostTextureUpload(gs_texture_t *texture, const float *table)
{
	// The rows are packed: 1089 texels of 16 bytes give a pitch of 17424 bytes, and each row holds
	// one green step.
	gs_texture_set_image(texture, reinterpret_cast<const uint8_t *>(table), GRADE08_LUT_ROW_BYTES, false);
}

void hostTextureDestroy(gs_texture_t *texture)
{
	gs_texture_destroy(texture);
}

int hostThreadCreate(pthread_t *thread, void *(*start)(void *), void *arg)
{
	return pthread_create(thread, nullptr, start, arg);
}

void *builderMain(void *arg)
{
	auto *w = static_cast<grade08_lut_worker *>(arg);
	pthread_mutex_lock(&w->mutex);
	while (!w->stop) {
		// A newer request makes the two generations differ, so a changed grade is built at once
		// instead of sitting out the delay of the failed one.
		const bool waiting_retry = w->failed_generation == w->requested && r417::workerNowNs() < w->retry_at;
		if (!w->active || w->built == w->requested || waiting_retry) {
			if (!w->active && w->cache_bytes) {
				// An identity grade needs no table: the cache goes until the next
				// grade, released outside the lock (only this thread builds).
				w->cache_bytes = 0;
				pthread_mutex_unlock(&w->mutex);
				w->builder->release();
				pthread_mutex_lock(&w->mutex);
				// The lock was open during the release, so a stop or a new grade may have arrived
				// with nobody waiting for its signal; the state has to be tested again before any
				// wait.
				continue;
			}
			if (waiting_retry) {
				const timespec until = r417::workerTimespec(w->retry_at);
				pthread_cond_timedwait(&w->cond, &w->mutex, &until);
			} else {
				pthread_cond_wait(&w->cond, &w->mutex);
			}
			continue;
		}
		std::memcpy(&w->building, &w->params, sizeof(w->params));
		// Generation and epoch are taken under the same lock as the record, so the finished table
		// can be compared with whatever has changed by then.
		const uint64_t generation = w->requested;
		const uint64_t epoch = w->epoch.load();
		pthread_mutex_unlock(&w->mutex);

		const bool go = !w->hooks.before_build || w->hooks.before_build(w->hooks.context);
		float *table = go ? buildTable(w, &w->building) : nullptr;
		const size_t cache_bytes = w->builder->cache_bytes();

		pthread_mutex_lock(&w->mutex);
		w->cache_bytes = cache_bytes;
		if (!table) {
			// Marks the generation that was tried, not the newest one: a request that came in
			// during the build is not held back.
			w->failed_generation = generation;
			w->retry_at = r417::workerNowNs() + r417::kWorkerRetryDelayNs;
			if (w->logged_generation != generation) {
				w->logged_generation = generation;
				r417_log_grade(LOG_WARNING, "LUT build out of memory; retrying");
			}
			continue;
		}
		++w->builds;
		// The epoch must match, but the generation may be behind. If build 5 ends when `requested`
		// is already 8, table 5 is published and the next pass builds 8, skipping 6 and 7.
		if (!w->stop && w->active && w->epoch == epoch && generation > w->built) {
			freeTable(w->table);
			w->table = table;
			w->built = generation;
			if (w->hooks.published)
				w->hooks.published(w->hooks.context, generation);
		} else {
			freeTable(table);
		}
	}
	pthread_mutex_unlock(&w->mutex);
	return nullptr;
}

} // namespace

bool grade08_lut_build_plain(const grade08_params *p, float *table)
{
	if (!p || !table)
		return false;
	grade08_evaluator *e = grade08_evaluator_create(p);
	if (!e)
		return false;
	size_t t = 0;
	// A point starts at t = 4 * (1089 g + 33 b + r); r 1, g 0, b 2 starts at 268. The loop order
	// must stay in step with the texture layout.
	for (int g = 0; g < GRADE08_LUT_SIZE; ++g)
		for (int b = 0; b < GRADE08_LUT_SIZE; ++b)
			for (int r = 0; r < GRADE08_LUT_SIZE; ++r) {
				// Indices end at 32, so dividing by 32 reaches exactly 1.0; index 16 gives 0.5.
				const float in[3] = {float(r) / 32.f, float(g) / 32.f, float(b) / 32.f};
				grade08_grade_color_prepared(e, in, &table[t]);
				table[t + 3] = 1.f;
				t += 4;
			}
	grade08_evaluator_free(e);
	return true;
}

grade08_lut_worker *grade08_lut_worker_create_with(const grade08_lut_hooks *hooks)
{
	auto *w = new (std::nothrow) grade08_lut_worker;
	if (!w)
		return nullptr;
	std::memset(&w->params, 0, sizeof(w->params));
	if (hooks)
		w->hooks = *hooks;
	grade08_lut_builder_options options;
	options.pool = w->hooks.pool ? w->hooks.pool : &grade08_lut_pool::shared();
	w->builder = new (std::nothrow) grade08_lut_builder(options);
	if (!w->builder) {
		delete w;
		return nullptr;
	}
	if (pthread_mutex_init(&w->mutex, nullptr) != 0) {
		delete w->builder;
		delete w;
		return nullptr;
	}
	// The timed wait takes its deadline from r417::workerTimespec, so the condition is set up by
	// the helper that goes with that clock.
	if (r417::workerCondInit(&w->cond) != 0) {
		pthread_mutex_destroy(&w->mutex);
		delete w->builder;
		delete w;
		return nullptr;
	}
	return w;
}

grade08_lut_worker *grade08_lut_worker_create()
{
	return grade08_lut_worker_create_with(nullptr);
}

void grade08_lut_worker_update(grade08_lut_worker *w, obs_data_t *settings)
{
	if (!w || !settings)
		return;
	auto *p = new (std::nothrow) grade08_params;
	// Without memory for the record the update is skipped and the previous grade stays in force.
	if (!p)
		return;
	grade08_params_read(settings, p);
	grade08_lut_worker_update_params(w, p);
	delete p;
}

void grade08_lut_worker_update_params(grade08_lut_worker *w, const grade08_params *p)
{
	if (!w || !p)
		return;
	const bool identity = grade08_params_is_identity(p);
	pthread_mutex_lock(&w->mutex);
	// Records are compared byte by byte; an equal one starts no new generation. The first record
	// is accepted even when it is an identity.
	if (w->stop || (w->has_params && std::memcmp(&w->params, p, sizeof(*p)) == 0)) {
		pthread_mutex_unlock(&w->mutex);
		return;
	}
	// True only on a switch, since `active` still holds the previous state. A table waiting for
	// upload belongs to the old epoch and goes; one still being built is dropped by builderMain's
	// epoch test.
	if (!identity != w->active) {
		++w->epoch;
		freeTable(w->table);
		if (identity && w->started) {
			pthread_cond_signal(&w->cond); // the thread drops its cache
		} else if (identity) {
			// With no thread running, the builder belongs to the updating caller and can be
			// released here.
			w->builder->release();
			w->cache_bytes = 0;
		}
	}
	std::memcpy(&w->params, p, sizeof(*p));
	++w->requested;
	w->active = !identity;
	w->has_params = true;
	if (w->active) {
		if (!w->started) {
			auto create = w->hooks.thread_create ? w->hooks.thread_create : hostThreadCreate;
			// The new thread blocks on the mutex held here until this update is complete. After a
			// failed start the next accepted non-identity grade tries again.
			w->started = create(&w->thread, builderMain, w) == 0;
		}
		if (!w->started) {
			r417_log_grade(LOG_WARNING, "LUT worker unavailable; using synchronous fallback");
			freeTable(w->table);
			const bool go = !w->hooks.before_build || w->hooks.before_build(w->hooks.context);
			// Runs with the lock held, so draws fail their try-lock meanwhile. If it fails, no
			// thread is there to retry: the next attempt comes with the next changed record.
			w->table = go ? buildTable(w, &w->params) : nullptr;
			w->cache_bytes = w->builder->cache_bytes();
			if (w->table) {
				++w->builds;
				++w->sync_builds;
				w->built = w->requested;
				if (w->hooks.published)
					w->hooks.published(w->hooks.context, w->built);
			}
		} else {
			pthread_cond_signal(&w->cond);
		}
	}
	pthread_mutex_unlock(&w->mutex);
}

bool grade08_lut_acquire(grade08_lut_worker *w, gs_texture_t **texture)
{
	if (texture)
		*texture = nullptr;
	if (!w)
		return false;
	if (pthread_mutex_trylock(&w->mutex) == 0) {
		// After a switch the texture still holds the old epoch's table, so it counts as invalid
		// until a table of the new epoch is uploaded.
		if (!w->active || w->uploaded_epoch != w->epoch)
			w->valid = false;
		if (w->active && w->table && w->built > w->uploaded) {
			if (!w->texture) {
				// If creation fails, the table stays pending and the next call tries again.
				w->texture = w->hooks.texture_create ? w->hooks.texture_create() : hostTextureCreate();
				if (w->texture)
					++w->texture_creates;
			}
			if (w->texture) {
				(w->hooks.texture_upload ? w->hooks.texture_upload : hostTextureUpload)(w->texture,
													w->table);
				freeTable(w->table);
				w->uploaded = w->built;
				w->uploaded_epoch = w->epoch;
				w->valid = true;
			}
		}
		pthread_mutex_unlock(&w->mutex);
	} else if (w->uploaded_epoch != w->epoch.load()) {
		// The builder holds the lock: the table of another epoch (a grade
		// switched to identity, or back) is not shown meanwhile.
		w->valid = false;
	}
	if (texture)
		*texture = w->texture;
	// The texture is handed out even when the result is false, so callers must go by the result
	// and not by a non-null texture.
	return w->valid;
}

void grade08_lut_bind(grade08_lut_worker *w, gs_effect_t *effect)
{
	gs_texture_t *texture = nullptr;
	// Comes before the effect test, so a finished table is uploaded even when `effect` is null.
	const bool valid = grade08_lut_acquire(w, &texture);
	if (!effect)
		return;
	if (gs_eparam_t *active = gs_effect_get_param_by_name(effect, "grade08_active"))
		gs_effect_set_bool(active, valid);
	if (gs_eparam_t *lut = gs_effect_get_param_by_name(effect, "grade08_lut"))
		gs_effect_set_texture(lut, texture);
}

void grade08_lut_worker_destroy(grade08_lut_worker *w)
{
	if (!w)
		return;
	pthread_mutex_lock(&w->mutex);
	w->stop = true;
	pthread_cond_signal(&w->cond);
	const bool started = w->started;
	pthread_mutex_unlock(&w->mutex);
	// The thread uses the builder, the mutex and the hooks until it ends, so the join must precede
	// everything freed below.
	if (started)
		pthread_join(w->thread, nullptr);
	// The hook is called without entering the graphics context; only the host's path enters it.
	if (w->texture && w->hooks.texture_destroy) {
		w->hooks.texture_destroy(w->texture);
	} else if (w->texture) {
		obs_enter_graphics();
		hostTextureDestroy(w->texture);
		obs_leave_graphics();
	}
	w->texture = nullptr;
	freeTable(w->table);
	delete w->builder;
	pthread_cond_destroy(&w->cond);
	pthread_mutex_destroy(&w->mutex);
	delete w;
}

grade08_lut_worker_stats grade08_lut_worker_get_stats(grade08_lut_worker *w)
{
	grade08_lut_worker_stats s;
	if (!w)
		return s;
	// A blocking lock, unlike the one in grade08_lut_acquire: it can wait for a whole synchronous
	// build.
	pthread_mutex_lock(&w->mutex);
	s.requested = w->requested;
	s.built = w->built;
	s.uploaded = w->uploaded;
	s.epoch = w->epoch;
	s.builds = w->builds;
	s.sync_builds = w->sync_builds;
	s.texture_creates = w->texture_creates;
	s.active = w->active;
	s.started = w->started;
	s.pending = w->table != nullptr;
	s.cache_bytes = w->cache_bytes;
	pthread_mutex_unlock(&w->mutex);
	return s;
}
