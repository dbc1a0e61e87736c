// A test source with one of the module's filters on it, for the tiers that
// register the filter types from the linked code (obs_linked): rendering as the
// host does, updates that wait for the deferred update, the composition's
// status and counters. Also small image files for plates and backgrounds.
#pragma once

#include "core/composition/composition08.h"
#include "core/filter/matting_filter.h"

#include <obs.h>

#include <QColor>

#include <cstdint>
#include <functional>
#include <string>

#include "tests/support/obs_harness.h"

namespace testenv {

class TempDir;

// "r417_test_solid" of one colour (0xAABBGGRR).
obs_source_t *makeSolid(uint32_t abgr, uint32_t w, uint32_t h);

struct Chain {
	obs_source_t *source = nullptr;
	obs_source_t *filter = nullptr;
	uint32_t w, h;
	Chain(uint32_t abgr, const std::string &json, uint32_t width = 64, uint32_t height = 36,
	      const char *id = r417::kMattingFilterId);
	Chain(uint32_t abgr, obs_data_t *settings, uint32_t width, uint32_t height, const char *id);
	~Chain();
	Chain(const Chain &) = delete;
	Chain &operator=(const Chain &) = delete;

	// On the graphics thread, as the host renders.
	Image render() const;
	// Renders until pred holds (about 150 frames at most).
	bool renderUntil(const std::function<bool()> &pred) const;
	void update(const std::string &json) const;
	void update(obs_data_t *settings) const;
	r417::composition08_stats stats() const;
	r417::MattingFilterStats filterStats() const;
	std::string status() const; // the background media's status message
};

// A PNG of one colour; returns its path.
std::string writeImage(const TempDir &dir, const char *name, int w, int h, QColor colour);

} // namespace testenv
