/*
 * Copies the mask object of the settings into fixed-size float arrays, one shape after another,
 * and skips as a whole each shape that fails a check. An accepted shape takes the next free slot,
 * so the slots in use have no gaps and keep the order of the list.
 */
#include "core/regions/grade_mask_shapes.h"

#include "core/host/obs_holders.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace r417 {
namespace {

float unitValue(obs_data_t *data, const char *key)
{
	const double v = obs_data_get_double(data, key);
	// A NaN would pass through min and max unchanged, so it is tested for first. 1.7 gives 1 and
	// -0.2 gives 0, but infinity gives 0, not 1.
	return std::isfinite(v) ? float(std::min(std::max(v, 0.0), 1.0)) : 0.0f;
}

bool hasItem(obs_data_t *data, const char *key)
{
	obs_data_item_t *item = obs_data_item_byname(data, key);
	const bool present = item != nullptr;
	obs_data_item_release(&item);
	return present;
}

// The shape's "type" when it is the whole number 0, 1 or 2; -1 otherwise.
int shapeType(obs_data_t *shape)
{
	obs_data_item_t *item = obs_data_item_byname(shape, "type");
	int type = -1;
	if (item && obs_data_item_gettype(item) == OBS_DATA_NUMBER) {
		const double v = obs_data_item_get_double(item);
		if (v == 0.0 || v == 1.0 || v == 2.0)
			type = int(v);
	}
	obs_data_item_release(&item);
	return type;
}

} // namespace

void grade08_mask_read(obs_data_t *settings, grade08_mask_arrays *arrays)
{
	if (!arrays)
		return;
	std::memset(arrays, 0, sizeof(*arrays));
	DataRef mask(settings ? obs_data_get_obj(settings, "grade08_mask") : nullptr);
	if (!mask || !obs_data_get_bool(mask.get(), "enabled"))
		return;
	arrays->invert = obs_data_get_bool(mask.get(), "invert");
	DataArrayRef shapes(obs_data_get_array(mask.get(), "shapes"));
	const size_t total = shapes ? obs_data_array_count(shapes.get()) : 0;
	for (size_t i = 0; i < total && arrays->count < kMaskShapeCount; ++i) {
		DataRef shape(obs_data_array_item(shapes.get(), i));
		if (!shape)
			continue;
		// A missing "enabled" would read as false, so its presence is asked first: a shape without
		// the key counts as enabled.
		if (hasItem(shape.get(), "enabled") && !obs_data_get_bool(shape.get(), "enabled"))
			continue;
		if (hasItem(shape.get(), "nodes"))
			continue;
		const int type = shapeType(shape.get());
		if (type < 0)
			continue;
		DataArrayRef points(obs_data_get_array(shape.get(), "points"));
		const size_t n = points ? obs_data_array_count(points.get()) : 0;
		// A shape with more than 32 points is left out, not cut short.
		if (n < (type == 2 ? 3u : 2u) || n > size_t(kMaskShapePoints))
			continue;
		// Claimed only after the last check, so a rejected shape does not use up one of the 8
		// slots.
		const int slot = arrays->count++;
		for (size_t j = 0; j < n; ++j) {
			DataRef point(obs_data_array_item(points.get(), j));
			// An unreadable point stays in its place as (0, 0), which keeps the later points at
			// their index and n true.
			arrays->points[slot][j][0] = point ? unitValue(point.get(), "x") : 0.0f;
			arrays->points[slot][j][1] = point ? unitValue(point.get(), "y") : 0.0f;
		}
		arrays->meta[slot][0] = float(type);
		arrays->meta[slot][1] = float(n);
		arrays->meta[slot][2] = unitValue(shape.get(), "feather");
	}
}

} // namespace r417
