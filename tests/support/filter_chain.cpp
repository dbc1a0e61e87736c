/*
 * Builds a solid source with one filter on it and lets a test drive the pair: change settings,
 * render frames on the graphics thread, then read counters and status. A Chain owns one reference
 * to each of the two. The readers check with EXPECT_TRUE, which records a failure and carries on,
 * so a failed read still returns a value.
 */
#include "tests/support/filter_chain.h"

#include "core/filter/matting_filter_access.h"
#include "core/filter/matting_registry.h"
#include "core/host/obs_holders.h"
#include "tests/support/linked_module.h"
#include "tests/support/test_clips.h"

#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace testenv {

obs_source_t *makeSolid(uint32_t abgr, uint32_t w, uint32_t h)
{
	registerSolidSource();
	r417::DataRef s(obs_data_create());
	obs_data_set_int(s.get(), "color", abgr);
	obs_data_set_int(s.get(), "width", w);
	obs_data_set_int(s.get(), "height", h);
	return obs_source_create("r417_test_solid", "solid", s.get(), nullptr);
}

// The temporary DataRef lives until the delegated constructor returns, which keeps the settings
// valid throughout.
Chain::Chain(uint32_t abgr, const std::string &json, uint32_t width, uint32_t height, const char *id)
	: Chain(abgr, r417::DataRef(obs_data_create_from_json(json.c_str())).get(), width, height, id)
{
}

Chain::Chain(uint32_t abgr, obs_data_t *settings, uint32_t width, uint32_t height, const char *id) : w(width), h(height)
{
	EXPECT_TRUE(registerLinkedFilters());
	source = makeSolid(abgr, w, h);
	filter = obs_source_create_private(id, "matte", settings);
	obs_source_filter_add(source, filter);
}

Chain::~Chain()
{
	// Detaches the filter while both references still keep their objects alive.
	obs_source_filter_remove(source, filter);
	obs_source_release(filter);
	obs_source_release(source);
}

Image Chain::render() const
{
	Image image;
	runGraphicsTask([&] { image = testenv::render(source, w, h); });
	return image;
}

bool Chain::renderUntil(const std::function<bool()> &pred) const
{
	for (int i = 0; i < 150; ++i) {
		render();
		if (pred())
			return true;
		// A predicate that never holds costs 150 renders plus 150 × 20 ms = 3 s of sleep.
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return false;
}

void Chain::update(const std::string &json) const
{
	update(r417::DataRef(obs_data_create_from_json(json.c_str())).get());
}

void Chain::update(obs_data_t *settings) const
{
	// Merges into the current settings, so keys left out keep their values. The host applies the
	// change on a later video tick; without the wait a test could render with the old values.
	obs_source_update(filter, settings);
	waitTicks(2);
}

r417::composition08_stats Chain::stats() const
{
	r417::composition08_stats s;
	EXPECT_TRUE(r417::direct_filter_composition_stats(filter, &s));
	return s;
}

r417::MattingFilterStats Chain::filterStats() const
{
	r417::MattingFilterStats s;
	EXPECT_TRUE(r417::mattingFilterStats(filter, &s));
	return s;
}

std::string Chain::status() const
{
	// This text comes back as it is if the call writes nothing.
	char text[256] = "unset";
	EXPECT_TRUE(direct_filter_background_media_status(filter, nullptr, nullptr, nullptr, text, sizeof(text)));
	return text;
}

std::string writeImage(const TempDir &dir, const char *name, int w, int h, QColor colour)
{
	QImage image(w, h, QImage::Format_RGBA8888);
	image.fill(colour);
	const std::string path = dir.file(name);
	EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
	return path;
}

} // namespace testenv
