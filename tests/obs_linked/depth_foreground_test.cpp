// The foreground cache the matting filters' renders feed: read back only for
// a depth filter that asks for this matting filter's frames, at most every
// 80 ms and once per video frame, small, tagged with the filter's parent.
#include "core/host/obs_compat.h"
#include "core/host/obs_holders.h"
#include "depth/depth08_foreground.h"
#include "depth/depth08_runtime.h"
#include "depth/depth_services.h"
#include "tests/support/obs_harness.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

class DepthForeground : public ::testing::Test {
protected:
	void SetUp() override
	{
		testenv::registerSolidSource();
		// No runtime file: the worker never starts a process.
		depth08_runtime_configure_for_tests(Depth08Timing{},
						    QStringLiteral("/nonexistent/depth08-runtime.json"));
		rt = depth08_runtime();
		ASSERT_TRUE(rt);
		parent.reset(obs_source_create_private("r417_test_solid", "camera", nullptr));
		matte.reset(obs_source_create_private("color_filter", "matte", nullptr));
		ASSERT_TRUE(parent && matte);
		obs_source_filter_add(parent.get(), matte.get());
		loose.reset(obs_source_create_private("color_filter", "loose matte", nullptr));
		std::vector<uint8_t> pixels(size_t(kW) * kH * 4);
		for (size_t i = 0; i < pixels.size(); i += 4) {
			pixels[i] = 200;
			pixels[i + 1] = 100;
			pixels[i + 2] = 50;
			pixels[i + 3] = 255;
		}
		const uint8_t *planes[] = {pixels.data()};
		obs_enter_graphics();
		texture = gs_texture_create(kW, kH, GS_RGBA, 1, planes, 0);
		obs_leave_graphics();
		ASSERT_TRUE(texture);
	}
	void TearDown() override
	{
		shutdownDepthRuntime();
		obs_enter_graphics();
		gs_texture_destroy(texture);
		obs_leave_graphics();
		if (parent && matte)
			obs_source_filter_remove(parent.get(), matte.get());
	}

	// A depth filter that uses the matting filter's frames for its focus.
	std::shared_ptr<Slot> wantFramesOf(obs_source_t *filter, bool autoFocus = true)
	{
		auto slot = std::make_shared<Slot>();
		slot->id = "depth-" + std::to_string(++slots);
		slot->active = true;
		slot->matte_uuid = compat::sourceUuid(filter);
		slot->lens = QJsonObject{{"auto_focus", autoFocus}};
		depth08_runtime_add_slot(slot);
		return slot;
	}
	void capture(obs_source_t *filter)
	{
		obs_enter_graphics();
		captureFocusMatte(filter, texture, kW, kH);
		obs_leave_graphics();
	}
	std::map<std::string, DepthFrame08> cache()
	{
		std::lock_guard<std::mutex> lock(rt->mutex);
		return rt->foregrounds;
	}
	void ageEntry(const std::string &key, double stamp, uint64_t frameTime)
	{
		std::lock_guard<std::mutex> lock(rt->mutex);
		rt->foregrounds[key].stamp = stamp;
		rt->foregrounds[key].frame_time = frameTime;
	}

	static constexpr uint32_t kW = 640, kH = 360;
	std::shared_ptr<DepthRuntime08> rt;
	r417::SourceRef parent, matte, loose;
	gs_texture_t *texture = nullptr;
	int slots = 0;
};

} // namespace

TEST_F(DepthForeground, NothingIsReadBackUnlessAnActiveAutoFocusFilterNamesTheMatte)
{
	const uint64_t before = depth08_foreground_readbacks();
	wantFramesOf(loose.get());                     // another matting filter
	wantFramesOf(matte.get(), false);              // manual focus
	wantFramesOf(matte.get())->breath_only = true; // follows the zoom only
	auto inactive = wantFramesOf(matte.get());
	inactive->active = false;
	capture(matte.get());
	EXPECT_EQ(depth08_foreground_readbacks(), before);
	EXPECT_TRUE(cache().empty());
}

TEST_F(DepthForeground, StoresASmallFrameTaggedWithTheParentOrItself)
{
	wantFramesOf(matte.get());
	wantFramesOf(loose.get());
	capture(matte.get());
	capture(loose.get());
	const auto frames = cache();
	ASSERT_EQ(frames.size(), 2u);
	const DepthFrame08 &f = frames.at(compat::sourceUuid(matte.get()));
	EXPECT_EQ(f.origin, compat::sourceUuid(parent.get()));
	EXPECT_EQ(f.width, 320);
	EXPECT_EQ(f.height, 180);
	ASSERT_EQ(f.data.size(), 320 * 180 * 4);
	EXPECT_EQ(uint8_t(f.data[0]), 200);
	EXPECT_EQ(uint8_t(f.data[f.data.size() - 3]), 100);
	EXPECT_GT(f.stamp, 0.0);
	// A matting filter without a parent is its own origin.
	EXPECT_EQ(frames.at(compat::sourceUuid(loose.get())).origin, compat::sourceUuid(loose.get()));
}

TEST_F(DepthForeground, AFreshEntryOrTheSameVideoFrameIsNotReadAgain)
{
	wantFramesOf(matte.get());
	const std::string key = compat::sourceUuid(matte.get());
	capture(matte.get());
	EXPECT_GE(depth08_foreground_readbacks(), 1u);

	// Younger than 80 ms (retried when the machine stalls between the lines).
	bool fresh = false;
	for (int attempt = 0; attempt < 20 && !fresh; ++attempt) {
		const double now = depth08_now_ms();
		ageEntry(key, now, 0);
		const uint64_t count = depth08_foreground_readbacks();
		capture(matte.get());
		if (depth08_now_ms() - now >= 40.0)
			continue;
		fresh = true;
		EXPECT_EQ(depth08_foreground_readbacks(), count);
	}
	EXPECT_TRUE(fresh);

	// Old, but cached from this very video frame of the same parent. The
	// frame time moves on with every tick: retry until one call fits a frame.
	bool checked = false;
	for (int attempt = 0; attempt < 20 && !checked; ++attempt) {
		const uint64_t frameTime = obs_get_video_frame_time();
		ageEntry(key, depth08_now_ms() - 1000.0, frameTime);
		const uint64_t count = depth08_foreground_readbacks();
		capture(matte.get());
		if (obs_get_video_frame_time() != frameTime)
			continue;
		checked = true;
		EXPECT_EQ(depth08_foreground_readbacks(), count);
	}
	EXPECT_TRUE(checked);

	// Old and from another frame: read again.
	ageEntry(key, depth08_now_ms() - 1000.0, 1);
	const uint64_t before = depth08_foreground_readbacks();
	capture(matte.get());
	EXPECT_EQ(depth08_foreground_readbacks(), before + 1);
}

TEST_F(DepthForeground, AStoreIntoAFullCacheEmptiesItFirst)
{
	wantFramesOf(matte.get());
	const std::string key = compat::sourceUuid(matte.get());
	{
		std::lock_guard<std::mutex> lock(rt->mutex);
		rt->foregrounds[key].stamp = 1; // old entry of this filter among five
		for (int i = 0; i < 4; ++i)
			rt->foregrounds["other-" + std::to_string(i)].stamp = 1;
	}
	capture(matte.get());
	const auto frames = cache();
	ASSERT_EQ(frames.size(), 1u);
	EXPECT_EQ(frames.begin()->first, key);
	EXPECT_EQ(frames.begin()->second.width, 320);
}

TEST_F(DepthForeground, AfterShutdownNothingIsCaptured)
{
	wantFramesOf(matte.get());
	shutdownDepthRuntime();
	const uint64_t before = depth08_foreground_readbacks();
	capture(matte.get());
	EXPECT_EQ(depth08_foreground_readbacks(), before);
	EXPECT_FALSE(depth08_runtime());
}
