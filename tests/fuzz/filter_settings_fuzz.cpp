// The matting filter's stored settings as update reads them: the matting keys
// (readMattingSettings), the background's kind and file key of the composition
// (composition08_asset_key) and a scene background's file (scene_bg08_path_from),
// and the snapshot with defaults that editors read (source_settings_copy).
// Every value lands in its range, the names of the enums exist, and the
// snapshot holds every stored key with its type.
#include "core/composition/composition08.h"
#include "core/filter/matting_settings.h"
#include "core/host/source_settings_txn.h"
#include "core/scene_background/scene_bg08_context.h"
#include "tests/fuzz/fuzz_support.h"

#include <cmath>
#include <cstring>

using namespace r417;

namespace {

bool within(float v, float lo, float hi)
{
	return std::isfinite(v) && v >= lo && v <= hi;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	DataRef settings = fuzz::settingsFromInput(data, size);
	if (!settings)
		return 0;
	mattingKeyDefaults(settings.get());
	composition08_defaults(settings.get());
	const MattingSettings s = readMattingSettings(settings.get());
	FUZZ_CHECK(within(s.low, 0.f, 0.999f) && within(s.high, 0.001f, 1.f) && s.low < s.high, "low %g high %g", s.low,
		   s.high);
	FUZZ_CHECK(within(s.gain, 0.25f, 2.f) && within(s.saturation, 0.f, 2.f), "gain %g saturation %g", s.gain,
		   s.saturation);
	FUZZ_CHECK(within(s.similarity, 0.f, 1.f) && within(s.softness, 0.001f, 0.5f), "similarity %g softness %g",
		   s.similarity, s.softness);
	FUZZ_CHECK(within(s.despill, 0.f, 2.f) && within(s.edge_adjust, -1.f, 1.f), "despill %g edge %g", s.despill,
		   s.edge_adjust);
	FUZZ_CHECK(s.background_mode >= 0 && s.background_mode <= 2, "background mode %d", int(s.background_mode));
	for (float c : s.key_rgba)
		FUZZ_CHECK(within(c, 0.f, 1.f), "key colour channel %g", c);
	FUZZ_CHECK(clean_plate_status_name(s.picker_status) && picker_status_name(s.picker_status), "no enum name");
	FUZZ_CHECK(s.plate_path.size() < size + 1, "plate path longer than the input");

	const int64_t stored = obs_data_get_int(settings.get(), "background08_kind");
	const int kind = stored >= 0 && stored <= 3 ? int(stored) : 0;
	const std::string key = composition08_asset_key(kind, obs_data_get_string(settings.get(), "background08_file"));
	FUZZ_CHECK(key.size() <= 4095, "asset key of %zu characters", key.size());
	FUZZ_CHECK(key.compare(0, 2, std::to_string(kind) + ":") == 0, "asset key %s", key.substr(0, 40).c_str());

	for (int k = 0; k < 4; ++k)
		FUZZ_CHECK(scene_bg08_path_from(k, settings.get()).size() < size + 1,
			   "background path longer than the input");

	DataRef snapshot(source_settings_copy(settings.get(), true));
	for (obs_data_item_t *item = obs_data_first(settings.get()); item; obs_data_item_next(&item)) {
		const char *name = obs_data_item_get_name(item);
		obs_data_item_t *copied = obs_data_item_byname(snapshot.get(), name);
		const bool same = copied && obs_data_item_gettype(copied) == obs_data_item_gettype(item);
		obs_data_item_release(&copied);
		FUZZ_CHECK(same, "snapshot lost or retyped '%s'", name);
	}
	return 0;
}
